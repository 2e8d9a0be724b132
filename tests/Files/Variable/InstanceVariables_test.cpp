/*
 * Checks the built-in variables of an instance by writing and reading them by name on one live
 * CInstance. Write and Get turn a name into its row id and go through Variable_SetValue_Direct and
 * Variable_GetValue_Direct; the tests compare what comes back with the instance's own fields and
 * flags. The depth list, the display hooks and the current room are program-wide, so the tests
 * that change them empty them or put them back themselves.
 */
#include "Files/Code/Code_Value.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_CollisionTree.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Physics/Physics_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Variable/Variable_DisplayHooks.h"
#include "VariableTestSupport.h"
#include "support/InstanceGame.h"
#include "support/TestSprites.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
class InstanceVariables : public BuiltInTable {
protected:
    void SetUp() override
    {
        // The table has to be filled first, since Id looks names up in it.
        BuiltInTable::SetUp();
        ObjectEntry plain;
        plain.name = "plain";
        game.objects = {plain};
        // 16 x 8 with its origin at (4, 2) and three frames, after an empty slot.
        SpriteEntry sprite = SquareSpriteEntry();
        sprite.height = 8;
        sprite.xOrigin = 4;
        sprite.yOrigin = 2;
        sprite.frames = {std::nullopt, std::nullopt, std::nullopt};
        game.sprites = {std::nullopt, sprite};
        ASSERT_TRUE(game.Load());
        // Made last, from object 0 of the loaded game. If Load fails, the assertion leaves SetUp
        // early, instance stays null and the delete in TearDown does nothing.
        instance = new CInstance(10, 20, 100001, 0, true);
    }
    void TearDown() override
    {
        delete instance;
        BuiltInTable::TearDown();
    }

    bool Write(const char* name, double value, int32_t index = INT32_MIN)
    {
        RValue v = Num(value);
        return Variable_SetValue_Direct(instance, Id(name), index, &v);
    }
    // For variables that read as plain numbers. out starts as KIND_UNSET, so a getter that returns
    // true without storing anything fails the kind check.
    double Get(const char* name, int32_t index = INT32_MIN)
    {
        RValue out = Unset();
        EXPECT_TRUE(Variable_GetValue_Direct(instance, Id(name), index, &out, false, false)) << name;
        EXPECT_EQ(out.kind & KIND_MASK, uint32_t(KIND_NUMBER)) << name;
        return out.val;
    }

    InstanceGame game;
    CInstance* instance = nullptr;
};

struct RoundTrip {
    const char* name;
    int32_t index;
    double write;
    double read;
};
} // namespace

TEST_F(InstanceVariables, WritesReadBackWithTheirConversions)
{
    // direction wraps into one turn (400 gives 40, -90 gives 270) while gravity_direction keeps
    // 400. An alarm drops its fraction, mask_index rounds halves to the even number (2.5 gives 2,
    // 3.5 gives 4), and path_position stops at 1. For visible -1 counts as true, for timeline_loop
    // as false. layer reads -1 although the field takes the 5.
    const RoundTrip cases[] = {
        {"x", INT32_MIN, 12.5, 12.5},
        {"y", INT32_MIN, -3, -3},
        {"xprevious", INT32_MIN, 1.25, 1.25},
        {"yprevious", INT32_MIN, 2, 2},
        {"xstart", INT32_MIN, 7, 7},
        {"ystart", INT32_MIN, 8, 8},
        {"friction", INT32_MIN, 0.5, 0.5},
        {"gravity", INT32_MIN, 0.25, 0.25},
        {"gravity_direction", INT32_MIN, 400, 400},
        {"direction", INT32_MIN, 400, 40},
        {"direction", INT32_MIN, -90, 270},
        {"alarm", 3, 7.9, 7},
        {"alarm", 12, 5, 5},
        {"visible", INT32_MIN, -1, 1},
        {"visible", INT32_MIN, 0.4, 0},
        {"persistent", INT32_MIN, 2, 1},
        {"depth", INT32_MIN, -100, -100},
        {"image_index", INT32_MIN, 17.5, 17.5},
        {"image_xscale", INT32_MIN, 2, 2},
        {"image_yscale", INT32_MIN, -1, -1},
        {"image_angle", INT32_MIN, 45, 45},
        {"image_alpha", INT32_MIN, 0.5, 0.5},
        {"image_blend", INT32_MIN, 255, 255},
        {"image_speed", INT32_MIN, 0.25, 0.25},
        {"mask_index", INT32_MIN, 2.5, 2},
        {"mask_index", INT32_MIN, 3.5, 4},
        {"path_position", INT32_MIN, 1.5, 1},
        {"path_positionprevious", INT32_MIN, 0.25, 0.25},
        {"path_speed", INT32_MIN, 4, 4},
        {"path_scale", INT32_MIN, 2, 2},
        {"path_orientation", INT32_MIN, 90, 90},
        {"path_endaction", INT32_MIN, 1.6, 2},
        {"timeline_index", INT32_MIN, 3.2, 3},
        {"timeline_position", INT32_MIN, 12, 12},
        {"timeline_speed", INT32_MIN, 2, 2},
        {"timeline_running", INT32_MIN, 0.5, 0},
        {"timeline_running", INT32_MIN, 1.5, 1},
        {"timeline_loop", INT32_MIN, -1, 0},
        {"drawn_by_sequence", INT32_MIN, 0, 0},
        {"drawn_by_sequence", INT32_MIN, 0.6, 1},
        {"layer", INT32_MIN, 5, -1},
    };
    // The rows share one instance, so order matters: the row for alarm 12 leaves the 5 that the
    // checks after the loop read.
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " <- " + std::to_string(c.write));
        ASSERT_TRUE(Write(c.name, c.write, c.index));
        EXPECT_DOUBLE_EQ(Get(c.name, c.index), c.read);
    }
    // Alarm indices outside 0..11 and no index all mean alarm 0.
    EXPECT_EQ(instance->GetAlarm(0), 5);
    EXPECT_EQ(Get("alarm"), 5);
    EXPECT_EQ(Get("alarm", -4), 5);
    EXPECT_EQ(instance->m_layer, 5);
}

TEST_F(InstanceVariables, MotionFollowsFromEitherForm)
{
    ASSERT_TRUE(Write("hspeed", 3));
    ASSERT_TRUE(Write("vspeed", -4));
    // y grows downwards, so a vspeed of -4 points up and the angle is positive: the arctangent of
    // 4/3 is 53.1301 degrees. The speed is the root of 9 + 16.
    EXPECT_FLOAT_EQ(Get("speed"), 5);
    EXPECT_NEAR(Get("direction"), 53.1301, 0.0001);
    ASSERT_TRUE(Write("speed", 2));
    ASSERT_TRUE(Write("direction", 450));
    EXPECT_EQ(Get("direction"), 90);
    // 450 wraps to 90, straight up, so the whole speed of 2 becomes vspeed -2. The comparison is
    // exact, so the tiny remainder a computed cosine of 90 degrees can leave would fail here.
    EXPECT_EQ(Get("hspeed"), 0);
    EXPECT_EQ(Get("vspeed"), -2);
    ASSERT_TRUE(Write("x", 30));
    EXPECT_NE(instance->m_instanceFlags & INSTANCE_BBOX_DIRTY, 0u);
    EXPECT_EQ(instance->m_y, 20.0f);
}

TEST_F(InstanceVariables, ImageSingleSwitchesAnimation)
{
    instance->m_imageIndex = 1;
    EXPECT_EQ(Get("image_single"), -1);
    // A negative value sets the speed to 1 and keeps the current frame; the 2 written below
    // freezes the image on that frame by setting the speed to 0.
    ASSERT_TRUE(Write("image_single", -3));
    EXPECT_EQ(instance->m_imageSpeed, 1.0f);
    EXPECT_EQ(instance->m_imageIndex, 1.0f);
    ASSERT_TRUE(Write("image_single", 2));
    EXPECT_EQ(instance->m_imageSpeed, 0.0f);
    EXPECT_EQ(Get("image_single"), 2);
    EXPECT_EQ(Get("image_index"), 2);
}

TEST_F(InstanceVariables, PathAndTimelineRecordIsMadeOnWrite)
{
    // Reads answer with defaults while the record is missing and must not create it, which the
    // null check after them proves.
    EXPECT_EQ(Get("path_index"), -1);
    EXPECT_EQ(Get("path_speed"), 0);
    EXPECT_EQ(Get("path_endaction"), 0);
    EXPECT_EQ(Get("timeline_index"), -1);
    EXPECT_EQ(Get("timeline_speed"), -1);
    EXPECT_EQ(Get("timeline_position"), -1);
    EXPECT_EQ(instance->m_pPathAndTimeline, nullptr);
    ASSERT_TRUE(Write("path_speed", 3));
    ASSERT_NE(instance->m_pPathAndTimeline, nullptr);
    // This read -1 before, and only path_speed was written since: the new record brings its own
    // default.
    EXPECT_EQ(Get("timeline_speed"), 1);
}

TEST_F(InstanceVariables, DepthChangeQueuesTheInstanceOnce)
{
    // Emptied first so that the counts hold, and again at the end so that the list keeps no
    // pointer to the instance TearDown deletes.
    PointerList_Free(&g_DepthChanges);
    // Writing the depth it already has queues nothing; the two real changes, to 5 and 6, share one
    // entry.
    ASSERT_TRUE(Write("depth", instance->m_depth));
    EXPECT_EQ(g_DepthChanges.count, 0);
    ASSERT_TRUE(Write("depth", 5));
    ASSERT_TRUE(Write("depth", 6));
    EXPECT_EQ(g_DepthChanges.count, 1);
    EXPECT_TRUE(PointerList_Contains(&g_DepthChanges, instance));
    PointerList_Free(&g_DepthChanges);
}

TEST_F(InstanceVariables, SolidLeavesAndReentersTheTree)
{
    instance->m_instanceFlags |= INSTANCE_IN_TREE;
    EXPECT_EQ(Get("in_collision_tree"), 1);
    ASSERT_TRUE(Write("solid", 0));
    EXPECT_EQ(instance->m_instanceFlags & (INSTANCE_SOLID | INSTANCE_IN_TREE), 0u);
    EXPECT_EQ(Get("in_collision_tree"), 0);
    // Turning solid on again links the instance into this list and marks its box dirty. It is
    // cleared first so that the link checked below comes from this write.
    CollisionList_Clear(&g_CollisionPending);
    ASSERT_TRUE(Write("solid", -1));
    EXPECT_EQ(Get("solid"), 1);
    EXPECT_NE(instance->m_instanceFlags & INSTANCE_BBOX_DIRTY, 0u);
    EXPECT_EQ(instance->m_pendingLink.owner, &g_CollisionPending);
}

TEST_F(InstanceVariables, SpriteSizesScaleAndVanishWithoutSprite)
{
    EXPECT_EQ(Get("sprite_width"), 0);
    EXPECT_EQ(Get("image_number"), 0);
    ASSERT_TRUE(Write("sprite_index", 0));
    EXPECT_EQ(Get("sprite_width"), 0);
    EXPECT_EQ(Get("image_number"), 0);
    const int32_t index = 1;
    ASSERT_TRUE(Write("sprite_index", index));
    ASSERT_TRUE(Write("image_xscale", 2));
    ASSERT_TRUE(Write("image_yscale", 0.5));
    EXPECT_EQ(Get("sprite_index"), index);
    // Sizes and offsets are the sprite's times the scale: 16 * 2 = 32, 8 * 0.5 = 4, and the origin
    // (4, 2) becomes (8, 1). The frame count is not scaled, and empty frames count.
    EXPECT_EQ(Get("sprite_width"), 32);
    EXPECT_EQ(Get("sprite_height"), 4);
    EXPECT_EQ(Get("sprite_xoffset"), 8);
    EXPECT_EQ(Get("sprite_yoffset"), 1);
    EXPECT_EQ(Get("image_number"), 3);
    EXPECT_EQ(instance->m_instanceFlags & INSTANCE_SIMPLE_DRAW, 0u);
}

TEST_F(InstanceVariables, IdIsAReferenceAndStructsGetMinusOne)
{
    RValue out = Unset();
    ASSERT_TRUE(Variable_GetValue_Direct(instance, Id("id"), INT32_MIN, &out, false, false));
    EXPECT_EQ(out.kind & KIND_MASK, uint32_t(KIND_REF));
    // The id sits in the low bits of the reference. Read as a double this pattern is a NaN, so the
    // raw 64 bits are compared.
    EXPECT_EQ(static_cast<uint64_t>(out.v64), 0x7FF8000000000000ull | 100001u);
    KKObjectBase* structure = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    structure->m_pClassName = "Object";
    // A struct is passed where an instance is expected, so the getter must tell them apart before
    // it uses CInstance fields. ReadNumber gives -12345.5 for a non-number, so -1 is a real
    // answer.
    EXPECT_EQ(ReadNumber("id", reinterpret_cast<CInstance*>(structure)), -1);
    KKObjectBase::FreeObject(structure, false);
    EXPECT_EQ(Get("object_index"), 0);
    EXPECT_EQ(Get("managed"), 0);
    EXPECT_EQ(Get("async_load"), -1);
    EXPECT_EQ(Get("event_data"), -1);
    EXPECT_EQ(Get("iap_data"), -1);
    EXPECT_EQ(Get("webgl_enabled"), 1);
    RValue sequence = Unset();
    ASSERT_TRUE(Variable_GetValue_Direct(instance, Id("sequence_instance"), INT32_MIN, &sequence, false, false));
    EXPECT_EQ(sequence.kind & KIND_MASK, uint32_t(KIND_UNDEFINED));
}

TEST_F(InstanceVariables, DisplayLevelsComeFromTheDisplayHook)
{
    // A copy of all the hooks, put back at the end. The checks between are non-fatal, so the
    // restore runs even when one fails.
    const VariableDisplayHooks installed = g_VariableDisplayHooks;
    g_VariableDisplayHooks.multisampleMask = [] { return int32_t{0b1010}; };
    EXPECT_EQ(Get("display_aa"), 10);
    g_VariableDisplayHooks.multisampleMask = nullptr;
    EXPECT_EQ(Get("display_aa"), 0);
    g_VariableDisplayHooks = installed;
}

TEST_F(InstanceVariables, ReadOnlyWritesFailWithTheirName)
{
    for (const char* name : {"id", "object_index", "in_collision_tree", "managed", "bbox_left", "image_number",
                             "sprite_width", "path_index", "async_load", "in_sequence", "phy_mass"}) {
        SCOPED_TRACE(name);
        // A new log for each name, so the count of 1 covers that write alone; the fatal size check
        // guards the [0] after it.
        ErrorLog log;
        EXPECT_FALSE(Write(name, 1));
        ASSERT_EQ(ErrorLog::Texts().size(), 1u);
        EXPECT_EQ(ErrorLog::Texts()[0], std::string("unable to set built in variable ") + name + "\n");
    }
    EXPECT_EQ(instance->m_id, 100001);
}

TEST_F(InstanceVariables, WrongKindsRaiseConversionErrors)
{
    ErrorLog log;
    RValue text = Str("abc");
    Variable_SetValue_Direct(instance, Id("image_blend"), INT32_MIN, &text);
    Variable_SetValue_Direct(instance, Id("x"), INT32_MIN, &text);
    RValue_Free(&text);
    EXPECT_EQ(ErrorLog::Texts().size(), 2u);
}

TEST_F(InstanceVariables, PhysicsVariablesWithoutABody)
{
    Physics_InstallHooks();
    RValue out = Unset();
    ASSERT_TRUE(Variable_GetValue_Direct(instance, Id("phy_rotation"), INT32_MIN, &out, false, false));
    EXPECT_EQ(out.kind & KIND_MASK, uint32_t(KIND_UNDEFINED));
    ASSERT_TRUE(Variable_GetValue_Direct(instance, Id("phy_position_x"), INT32_MIN, &out, false, false));
    EXPECT_EQ(out.kind & KIND_MASK, uint32_t(KIND_UNDEFINED));
    {
        ErrorLog log;
        EXPECT_FALSE(Write("phy_rotation", 90));
        EXPECT_FALSE(Write("phy_position_x", 5));
        // Contact values need an index. With none given, the message shows INT32_MIN as
        // -2147483648.
        EXPECT_FALSE(Variable_GetValue_Direct(instance, Id("phy_collision_x"), INT32_MIN, &out, false, false));
        EXPECT_FALSE(Variable_GetValue_Direct(instance, Id("phy_col_normal_y"), -2, &out, false, false));
        const std::vector<std::string> expected = {
            "Can not set the physics property for object \"plain\", as physics have not been enabled for this "
            "object.",
            "Can not set any physics properties as physics has not been in this room.",
            "Invalid index passed to phy_collision_x -2147483648", "Invalid index passed to phy_col_normal_y -2"};
        EXPECT_EQ(ErrorLog::Texts(), expected);
    }
    // Without a room: world setters do nothing and succeed; contact getters give undefined.
    CRoom* room = Run_CurrentRoom;
    // phy_collision_x is again read without an index, yet now gives undefined and no error: the
    // missing room decides before the index does.
    Run_CurrentRoom = nullptr;
    ErrorLog log;
    EXPECT_TRUE(Write("phy_speed_x", 5));
    out = Unset();
    EXPECT_TRUE(Variable_GetValue_Direct(instance, Id("phy_collision_x"), INT32_MIN, &out, false, false));
    EXPECT_EQ(out.kind & KIND_MASK, uint32_t(KIND_UNDEFINED));
    EXPECT_TRUE(ErrorLog::Texts().empty());
    Run_CurrentRoom = room;
}
