/*
 * Tests the collision and placement queries on two levels: the Command_ functions called directly,
 * and the script functions called by name through CallBuiltin. The fixture loads a small game,
 * then creates the object lists and the collision tree, so that a test has only to place instances
 * with Make before it asks. Instances stand at round coordinates and their squares are 16 units
 * wide, which lets the expected hits be worked out by hand. A query without a hit list answers
 * with an instance or null; given a list, it fills the list and answers null. The rollback and
 * compatibility switches are global state, so TearDown turns them off after each test.
 */
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_InstanceState_List.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_CollisionQuery.h"
#include "Files/Object/Object_CollisionTree.h"
#include "Files/Object/Object_Commands.h"
#include "Files/Room/Room_CreateInstance.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Rollback.h"
#include "Files/GameFile/GameFile_Options.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Data_Structures_List.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "support/BuiltinHarness.h"
#include "support/InstanceGame.h"
#include "support/TestSprites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {
// Builds a square sprite whose collisionKind is 1 for precise, 2 for an oriented box and 0 for a
// plain box. Precise wins when both flags are set. Only the precise kind gets a mask here.
SpriteEntry Sprite(bool precise, bool oriented)
{
    SpriteEntry sprite = SquareSpriteEntry();
    sprite.collisionKind = precise ? 1 : oriented ? 2 : 0;
    if (precise) { // solid only in its left half: two mask bytes a row, the first full
        // One mask of 16 rows with two bytes each, 32 bytes in all. The loop fills byte y * 2, the
        // first of its row, so columns 0 to 7 are solid and 8 to 15 stay empty. An instance at x
        // 300 is therefore solid at 303 and empty at 312.
        sprite.masks.assign(1, std::vector<uint8_t>(32, 0));
        for (int y = 0; y < 16; ++y)
            sprite.masks[0][static_cast<size_t>(y * 2)] = 0xFF;
    }
    return sprite;
}

// Objects: 0 "Block", 1 "Wall" (solid), 2 "Child" of Block, 3 "Half" (precise, left half solid),
// 4 "Turned" (oriented box), 5 "Loner" (never has instances).
class CollisionQueryTest : public testing::Test {
protected:
    void SetUp() override
    {
        RegisterGameFunctionsOnce();
        game = std::make_unique<InstanceGame>();
        // The order matters: the number given to NamedObject is an index into this list. Half
        // takes sprite 1, the precise one, and Turned takes sprite 2, the oriented one; the others
        // share the plain box at 0.
        game->sprites = {Sprite(false, false), Sprite(true, false), Sprite(false, true)};
        game->objects = {NamedObject("Block", 0), NamedObject("Wall", 0),   NamedObject("Child", 0),
                         NamedObject("Half", 1),  NamedObject("Turned", 2), NamedObject("Loner", 0)};
        game->objects[1]->solid = true;
        // A query for object 0 has to find instances of object 2 as well, and counts of Block
        // include Child.
        game->objects[2]->parent = 0;
        // The lists and the tree are built from the loaded game, so both steps follow Load.
        // Passing true also clears the marks on objects that an earlier query had put into the
        // tree.
        ASSERT_TRUE(game->Load());
        Create_Object_Lists();
        Collision_RebuildTree(true);
    }
    void TearDown() override
    {
        game.reset();
        Object_FreeLists();
        // Test bodies set these switches and leave them set, so they are turned off here even when
        // a test stops early at a failed assertion.
        g_Options.collisionCompatibility = false;
        Run_SetRollbackActive(false);
    }
    CInstance* Make(int32_t object, float x, float y) { return Command_CreateInstanceDepth(object, x, y, 0); }

    std::unique_ptr<InstanceGame> game;
};

// Collects run-time errors while it lives.
struct Errors {
    // The capture below holds pointers to these two vectors. Members are built in the order of
    // declaration and destroyed in reverse, so the vectors must stay above it to outlive it.
    std::vector<std::string> texts;
    std::vector<std::string> console;
    BuiltinCapture capture{&texts, &console};
};
} // namespace

// Runs a table of single queries against the same five instances, which stand 100 units apart so
// that a small shape can reach at most one of them. A row holds a query and the instance it must
// return, null meaning no hit.
TEST_F(CollisionQueryTest, ShapeQueriesAnswerTheirCases)
{
    CInstance* b1 = Make(0, 0, 0);
    CInstance* b2 = Make(0, 100, 0);
    CInstance* child = Make(2, 200, 0);
    CInstance* half = Make(3, 300, 0);
    CInstance* turned = Make(4, 400, 0);
    turned->SetImageAngle(45);
    // The box is recomputed at once, because the next line reads its edges. One unit inside the
    // top left corner lies within the upright box around the turned square but outside the square
    // itself, so a plain point query there must miss.
    turned->Compute_BoundingBox(true);
    const float cornerX = turned->m_bboxLeft + 1, cornerY = turned->m_bboxTop + 1;
    struct Case {
        const char* what;
        std::function<CInstance*()> query;
        CInstance* expected;
    };
    // The target is -3 for all instances, an object index, or an instance id. The expectations
    // follow from the positions: b2 covers 100 to 116, so the rectangle from 120 back to 95 hits
    // it in spite of its swapped corners, while a rectangle starting at x 16 merely touches the
    // right edge of b1 and misses. The rows on Half come in pairs: at x 312 the box answers and
    // the mask does not, and Command_InstancePosition sides with the mask.
    const Case cases[] = {
        {"point, all", [] { return Command_CollisionPoint(nullptr, 5, 5, -3, false, false, nullptr); }, b1},
        {"point, parent object finds the child",
         [] { return Command_CollisionPoint(nullptr, 205, 5, 0, false, false, nullptr); }, child},
        {"point, other object", [] { return Command_CollisionPoint(nullptr, 205, 5, 1, false, false, nullptr); },
         nullptr},
        {"point, instance id", [&] { return Command_CollisionPoint(nullptr, 5, 5, b1->m_id, false, false, nullptr); },
         b1},
        {"point, another id", [&] { return Command_CollisionPoint(nullptr, 5, 5, b2->m_id, false, false, nullptr); },
         nullptr},
        {"point, notme skips self", [&] { return Command_CollisionPoint(b1, 5, 5, -3, false, true, nullptr); },
         nullptr},
        {"point, notme with self's id",
         [&] { return Command_CollisionPoint(b1, 5, 5, b1->m_id, false, true, nullptr); }, nullptr},
        {"point, self without notme", [&] { return Command_CollisionPoint(b1, 5, 5, -3, false, false, nullptr); }, b1},
        {"rectangle, corners swapped",
         [] { return Command_CollisionRectangle(nullptr, 120, 20, 95, -5, 0, false, false, nullptr); }, b2},
        {"rectangle grazing an edge",
         [] { return Command_CollisionRectangle(nullptr, 16, 0, 20, 5, -3, false, false, nullptr); }, nullptr},
        {"line across", [] { return Command_CollisionLine(nullptr, 90, 8, 130, 8, -3, false, false, nullptr); }, b2},
        {"line passing by", [] { return Command_CollisionLine(nullptr, 90, 30, 130, 30, -3, false, false, nullptr); },
         nullptr},
        {"ellipse around", [] { return Command_CollisionEllipse(nullptr, 96, -4, 120, 20, -3, false, false, nullptr); },
         b2},
        {"instance position", [] { return Command_InstancePosition(108, 8, -3, nullptr); }, b2},
        {"precise point on the empty half",
         [] { return Command_CollisionPoint(nullptr, 312, 4, -3, true, false, nullptr); }, nullptr},
        {"box point on the empty half",
         [] { return Command_CollisionPoint(nullptr, 312, 4, -3, false, false, nullptr); }, half},
        {"precise point on the solid half",
         [] { return Command_CollisionPoint(nullptr, 303, 4, -3, true, false, nullptr); }, half},
        {"precise rectangle on the empty half",
         [] { return Command_CollisionRectangle(nullptr, 310, 2, 315, 12, -3, true, false, nullptr); }, nullptr},
        {"box rectangle on the empty half",
         [] { return Command_CollisionRectangle(nullptr, 310, 2, 315, 12, -3, false, false, nullptr); }, half},
        {"precise line on the empty half",
         [] { return Command_CollisionLine(nullptr, 310, 0, 314, 15, -3, true, false, nullptr); }, nullptr},
        {"precise ellipse on the solid half",
         [] { return Command_CollisionEllipse(nullptr, 296, 2, 306, 12, -3, true, false, nullptr); }, half},
        {"instance position tests precisely", [] { return Command_InstancePosition(312, 4, -3, nullptr); }, nullptr},
        {"corner of a turned box",
         [&] { return Command_CollisionPoint(nullptr, cornerX, cornerY, -3, false, false, nullptr); }, nullptr},
        {"centre of a turned box", [] { return Command_CollisionPoint(nullptr, 411, 0, -3, false, false, nullptr); },
         turned},
        {"object that does not exist",
         [] { return Command_CollisionRectangle(nullptr, -1000, -1000, 1000, 1000, 40, false, false, nullptr); },
         nullptr},
        {"negative target names nothing",
         [] { return Command_CollisionPoint(nullptr, 5, 5, -7, false, false, nullptr); }, nullptr},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since the comparison alone would show two pointers.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.query(), c.expected);
    }
    // Destroyed instances are skipped by every query.
    Command_Destroy(b2);
    // The point and the rectangle both lie on the place b2 held. CRoom::RemoveDestroyedInstances
    // has not been called, so the answer must be right before the room is tidied.
    EXPECT_EQ(Command_CollisionPoint(nullptr, 105, 5, -3, false, false, nullptr), nullptr);
    EXPECT_EQ(Command_CollisionRectangle(nullptr, 90, 0, 130, 10, -3, false, false, nullptr), nullptr);
    // Without a room nothing is found.
    Run_CurrentRoom = nullptr;
    EXPECT_EQ(Command_CollisionPoint(nullptr, 5, 5, -3, false, false, nullptr), nullptr);
    EXPECT_EQ(Command_InstanceNumber(-3), 0);
    Run_CurrentRoom = game->room;
}

// With a hit list the return value stays null even though there are hits. The squares start at 0,
// 4 and 8, so the point at x 10 lies in all three, and the fourth at 100 is out of reach. The
// object query must list them in order of creation, with the Child instance in its place between
// the two Blocks.
TEST_F(CollisionQueryTest, ListsCollectEveryHitInTheOrderFound)
{
    CInstance* first = Make(0, 0, 0);
    CInstance* second = Make(2, 4, 0);
    CInstance* third = Make(0, 8, 0);
    Make(0, 100, 0);
    CollisionHitList hits;
    EXPECT_EQ(Command_CollisionPoint(nullptr, 10, 5, 0, false, false, &hits), nullptr);
    EXPECT_EQ(hits, (CollisionHitList{first, second, third}));
    hits.clear();
    EXPECT_EQ(Command_CollisionRectangle(nullptr, 10, 0, 12, 10, -3, false, false, &hits), nullptr);
    // The order of hits for target -3 is not part of what is tested, so both lists are sorted by
    // address before they are compared.
    std::sort(hits.begin(), hits.end());
    CollisionHitList all{first, second, third};
    std::sort(all.begin(), all.end());
    EXPECT_EQ(hits, all);
    hits.clear();
    CInstance* mover = Make(5, 500, 500);
    // The mover stands at 500, 500 and is tested as if at 6, 0, where its square covers 6 to 22
    // and meets the same three instances.
    EXPECT_EQ(Command_InstancePlace(mover, 6, 0, 0, &hits), nullptr);
    std::sort(hits.begin(), hits.end());
    EXPECT_EQ(hits, all);
}

// A placement query tests self at another position and must leave no trace of that: position and
// box are compared for exact equality, not within a tolerance. At x 44 self covers 44 to 60 and
// meets the block at 40 to 56; at x 84 it covers 84 to 100 and meets the wall at 80 to 96.
TEST_F(CollisionQueryTest, PlacementQueriesPutSelfBackExactly)
{
    CInstance* self = Make(0, 0, 0);
    CInstance* block = Make(0, 40, 0);
    CInstance* wall = Make(1, 80, 0);
    self->Compute_BoundingBox(true);
    const float box[4] = {self->m_bboxLeft, self->m_bboxTop, self->m_bboxRight, self->m_bboxBottom};
    // The box as the bbox getters see it: recomputed when marked stale.
    const auto seenBox = [self] {
        if ((self->m_instanceFlags & INSTANCE_BBOX_DIRTY) != 0)
            self->Compute_BoundingBox(true);
        return std::vector<float>{self->m_bboxLeft, self->m_bboxTop, self->m_bboxRight, self->m_bboxBottom};
    };
    for (const int32_t target : {-3, 0, 1, block->m_id, 40}) {
        SCOPED_TRACE(target);
        // Target 1 names Wall, which is not at x 44, and 40 names no object, so both give null.
        // The other three targets reach the block. For -3 and 0 self would match as well, and must
        // not be returned.
        EXPECT_EQ(Command_InstancePlace(self, 44, 0, target, nullptr), target == 1 || target == 40 ? nullptr : block);
        EXPECT_EQ(Command_InstancePlace(self, 500, 0, target, nullptr), nullptr);
        EXPECT_EQ(self->m_x, 0.0f);
        EXPECT_EQ(self->m_y, 0.0f);
        EXPECT_EQ(seenBox(), std::vector<float>(box, box + 4));
    }
    // The same place gives different answers by target: at x 84 there is a Wall but no Block.
    EXPECT_TRUE(Command_PlaceMeeting(self, 84, 0, 1));
    EXPECT_FALSE(Command_PlaceMeeting(self, 84, 0, 0));
    // place_free sees only solid instances and never self; place_empty everything but self.
    EXPECT_TRUE(Command_PlaceFree(self, 44, 0));
    EXPECT_FALSE(Command_PlaceFree(self, 84, 0));
    EXPECT_TRUE(Command_PlaceFree(self, 0, 0));
    // The answer is true when the target has nothing there. This holds too for a target that can
    // match nothing, such as object 40, which does not exist, or object 5, which has no instances.
    EXPECT_FALSE(Command_PlaceEmpty(self, 44, 0, -3));
    EXPECT_TRUE(Command_PlaceEmpty(self, 0, 0, -3));
    EXPECT_TRUE(Command_PlaceEmpty(self, 44, 0, 1));
    EXPECT_FALSE(Command_PlaceEmpty(self, 84, 0, wall->m_id));
    EXPECT_TRUE(Command_PlaceEmpty(self, 44, 0, 40));
    EXPECT_TRUE(Command_PlaceEmpty(self, 44, 0, 5));
    EXPECT_EQ(self->m_x, 0.0f);
    // While a rollback game runs place_free walks the room.
    Run_SetRollbackActive(true);
    // The same two answers as before must come out of this other path, and self must again be back
    // at 0.
    EXPECT_FALSE(Command_PlaceFree(self, 84, 0));
    EXPECT_TRUE(Command_PlaceFree(self, 44, 0));
    EXPECT_EQ(self->m_x, 0.0f);
}

// Without a self the four queries answer as if nothing were hit: null, not meeting, empty and
// free. Each reports one error, so the text is expected exactly four times.
TEST_F(CollisionQueryTest, QueriesThatMoveSelfNeedAnInstance)
{
    Make(0, 0, 0);
    Errors errors;
    EXPECT_EQ(Command_InstancePlace(nullptr, 0, 0, -3, nullptr), nullptr);
    EXPECT_FALSE(Command_PlaceMeeting(nullptr, 0, 0, -3));
    EXPECT_TRUE(Command_PlaceEmpty(nullptr, 0, 0, -3));
    EXPECT_TRUE(Command_PlaceFree(nullptr, 0, 0));
    EXPECT_EQ(errors.texts, std::vector<std::string>(4, "current self is not an instance"));
}

// The positions are -10, 10 and 100, and the instance at 100 is a Child that also counts as a
// Block. Seen from x 9, right is 1 away and left is 19.
TEST_F(CollisionQueryTest, NearestFurthestAndNumber)
{
    CInstance* left = Make(0, -10, 0);
    CInstance* right = Make(0, 10, 0);
    CInstance* far = Make(2, 100, 0);
    EXPECT_EQ(Command_InstanceNearest(0, 0, 0), left); // a tie: the first in the list
    EXPECT_EQ(Command_InstanceNearest(9, 0, 0), right);
    EXPECT_EQ(Command_InstanceFurthest(0, 0, 0), far);
    EXPECT_EQ(Command_InstanceFurthest(0, 0, 2), far);
    // Nearest does not take an instance id as its target, although Command_InstanceNumber below
    // does.
    EXPECT_EQ(Command_InstanceNearest(0, 0, left->m_id), nullptr);
    EXPECT_EQ(Command_InstanceNearest(0, 0, 40), nullptr);
    EXPECT_EQ(Command_InstanceNumber(-3), 3);
    EXPECT_EQ(Command_InstanceNumber(0), 3);
    EXPECT_EQ(Command_InstanceNumber(2), 1);
    EXPECT_EQ(Command_InstanceNumber(far->m_id), 1);
    EXPECT_EQ(Command_InstanceNumber(40), 0);
    // right changes into Wall by the end of the step: counted for Wall, no longer for Block.
    right->m_pPreviousObject = right->m_pObject;
    // The change is set up by hand as it stands in the middle of a step: the new object, its
    // index, the flag and the entry in g_ChangedInstances. The count for Block then drops from 3
    // to 2, leaving left and far.
    right->m_pObject = Object_Data(1);
    right->m_objectIndex = 1;
    right->m_instanceFlags |= INSTANCE_OBJECT_CHANGED;
    PointerList_AddUnique(&g_ChangedInstances, right);
    EXPECT_EQ(Command_InstanceNumber(0), 2);
    EXPECT_EQ(Command_InstanceNumber(1), 1);
    Command_Destroy(far);
    // Only left remains for Block: right now counts for Wall, and a destroyed instance is no
    // longer counted, by object or by its own id.
    EXPECT_EQ(Command_InstanceNumber(0), 1);
    EXPECT_EQ(Command_InstanceNumber(far->m_id), 0);
}

// Checks what the script functions add to the commands: the kind of the result, -4 for no
// instance, optional arguments, and errors for missing ones. Self stands far away at 300, 300, so
// that it does not disturb the queries around the block at 0, 0.
TEST_F(CollisionQueryTest, ScriptFunctionsShapeTheirResults)
{
    CInstance* block = Make(0, 0, 0);
    CInstance* self = Make(5, 300, 300);
    const BuiltinCall hit = CallBuiltin("collision_point", {5, 5, -3, 0, 0}, self);
    ASSERT_EQ(hit.Kind(), static_cast<uint32_t>(KIND_REF));
    // The reference carries the instance id in its low bits below a fixed pattern. ListIds further
    // down gets the id back by casting to int32_t.
    EXPECT_EQ(hit.result.v64, static_cast<int64_t>(0x7FF8000000000000ull | static_cast<uint64_t>(block->m_id)));
    EXPECT_EQ(CallBuiltin("collision_point", {50, 5, -3, 0, 0}, self).Number(), -4.0);
    // A circle at x 20 with radius 5 reaches back to 15 and so overlaps the block, which ends at
    // 16. From x 22 it reaches only to 17 and misses.
    EXPECT_EQ(CallBuiltin("collision_circle", {20, 8, 5, 0, 0, 0}, self).Kind(), static_cast<uint32_t>(KIND_REF));
    EXPECT_EQ(CallBuiltin("collision_circle", {22, 8, 5, 0, 0, 0}, self).Number(), -4.0);
    EXPECT_EQ(CallBuiltin("instance_place", {4, 4, 0}, self).Kind(), static_cast<uint32_t>(KIND_REF));
    EXPECT_EQ(CallBuiltin("place_meeting", {4, 4, 0}, self).Number(), 1.0);
    EXPECT_EQ(CallBuiltin("place_meeting", {4, 4, -4}, self).Number(), 0.0);
    // Without a third argument the block is in the way. Restricted to Wall, the same place is
    // empty, and place_free agrees because the block is not solid.
    EXPECT_EQ(CallBuiltin("place_empty", {4, 4}, self).Number(), 0.0);
    EXPECT_EQ(CallBuiltin("place_empty", {4, 4, 1}, self).Number(), 1.0);
    EXPECT_EQ(CallBuiltin("place_free", {4, 4}, self).Number(), 1.0);
    EXPECT_EQ(CallBuiltin("position_empty", {4, 4}, self).Number(), 0.0);
    EXPECT_EQ(CallBuiltin("instance_number", {-1}, self).Number(), 1.0);
    EXPECT_EQ(CallBuiltin("instance_number", {0}, self).Number(), 1.0);
    const BuiltinCall meeting = CallBuiltin("position_meeting", {15.5, 5, 0}, self);
    EXPECT_EQ(meeting.Kind(), static_cast<uint32_t>(KIND_BOOL));
    EXPECT_EQ(meeting.Number(), 1.0);
    // With whole-pixel boxes (0..15) the tree is searched at the truncated point, the cover test
    // gets the point itself.
    g_Options.collisionCompatibility = true;
    // The box is recomputed so that it follows the option just changed. The point at 15.7 is then
    // searched at 15, inside the box, while 16.2 is searched at 16, past the last column.
    block->Compute_BoundingBox(true);
    EXPECT_EQ(CallBuiltin("position_meeting", {15.7, 5.2, 0}, self).Number(), 1.0);
    EXPECT_EQ(CallBuiltin("position_meeting", {16.2, 5.2, 0}, self).Number(), 0.0);
    // A short call (without a self here) reads the missing arguments as undefined, each reported by
    // its getter.
    const BuiltinCall shortCall = CallBuiltinWithCount("place_meeting", 1, {4, 4, 0});
    // Three arguments are supplied but the count says one, so arguments 2 and 3 are read as
    // missing. The errors are sorted because the order of the reports is not under test.
    std::vector<std::string> errors = shortCall.errors;
    std::sort(errors.begin(), errors.end());
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "current self is not an instance",
                          "place_meeting argument 2 incorrect type (undefined) expecting a Number (KKGF)",
                          "place_meeting argument 3 incorrect type (undefined) expecting a Number (KKGI32)"}));
}

namespace {
// The entries of a ds_list: instance references give the instance id, other entries -1.
std::vector<int64_t> ListIds(int32_t id)
{
    std::vector<int64_t> ids;
    const CDS_List* list = GetDsList(id);
    for (int32_t i = 0; i < list->Size(); ++i) {
        const RValue* entry = list->Get(i);
        ids.push_back(RValue_Kind(*entry) == KIND_REF ? static_cast<int32_t>(entry->v64) : -1);
    }
    return ids;
}
} // namespace

// The script call must append its hits behind what the list already holds and return the number of
// hits alone. The last argument asks for sorting by distance: from x 10 the positions 8, 4 and 0
// are 2, 6 and 10 away across, which gives c, b, a.
TEST_F(CollisionQueryTest, ListFormsFillTheGivenListAndCount)
{
    const int32_t a = Make(0, 0, 0)->m_id;
    const int32_t b = Make(2, 4, 0)->m_id;
    const int32_t c = Make(0, 8, 0)->m_id;
    Make(0, 100, 0);
    CInstance* self = Make(5, 500, 500);
    const int32_t listId = CreateDsList();
    const RValue kept{};
    struct Case {
        const char* name;
        std::vector<BuiltinArg> args; // the list id is put at listAt
        size_t listAt;
        std::vector<int64_t> ids;
    };
    // Rows with target -3 ask for sorting, because the unsorted order is fixed here only for
    // object targets. A target with no hit, such as object 5 at this point, gives 0 and leaves the
    // list as it was.
    const std::vector<Case> cases = {
        {"collision_point_list", {10, 5, 0, 0, 0, 0, 0}, 5, {a, b, c}},
        {"collision_point_list", {10, 5, 0, 0, 0, 0, 1}, 5, {c, b, a}},
        {"collision_point_list", {10, 5, 5, 0, 0, 0, 0}, 5, {}},
        {"collision_circle_list", {10, 5, 1, 0, 0, 0, 0, 1}, 6, {c, b, a}},
        {"collision_rectangle_list", {9, 4, 11, 6, -3, 0, 0, 0, 1}, 7, {c, b, a}},
        {"collision_ellipse_list", {9, 4, 11, 6, 0, 0, 0, 0, 1}, 7, {c, b, a}},
        {"collision_line_list", {10, 5, 10, 6, -3, 0, 0, 0, 1}, 7, {c, b, a}},
        {"instance_place_list", {7, 0, 0, 0, 1}, 3, {c, b, a}},
        {"instance_position_list", {10, 5, 0, 0, 0}, 3, {a, b, c}},
        {"instance_position_list", {10, 5, 0, 0, 1}, 3, {c, b, a}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        DestroyDsList(listId);
        // The id freed just above has to be handed out again, since the rest of the loop uses
        // listId for the new list.
        ASSERT_EQ(CreateDsList(), listId);
        GetDsList(listId)->Add(kept);
        std::vector<BuiltinArg> args = test.args;
        args[test.listAt] = listId;
        const BuiltinCall call = CallBuiltin(test.name, args, self);
        EXPECT_TRUE(call.errors.empty());
        EXPECT_EQ(call.Number(), static_cast<double>(test.ids.size()));
        // The entry added beforehand is not a reference, so ListIds shows it as -1. It must still
        // stand first, which proves the list was not cleared.
        std::vector<int64_t> expected{-1};
        expected.insert(expected.end(), test.ids.begin(), test.ids.end());
        EXPECT_EQ(ListIds(listId), expected);
    }
    DestroyDsList(listId);
}

// A refused call returns undefined rather than 0, so a script can tell it from a search without
// hits. The calls run without a self, yet instance_place_list is expected to report just the
// missing list: the list is looked up before self is needed.
TEST_F(CollisionQueryTest, ListFormsRefuseBadListsAndShortCalls)
{
    Make(0, 0, 0);
    // A short call reads the missing list id as undefined: its getter reports it first, then the
    // lookup of the list it read as 0 fails.
    struct Case {
        const char* name;
        int32_t argc;
        std::vector<BuiltinArg> args;
        std::vector<const char*> errors;
    };
    const std::vector<Case> cases = {
        {"collision_point_list", 7, {5, 5, -3, 0, 0, 99, 0}, {"Data structure with index does not exist."}},
        {"collision_line_list", 9, {0, 0, 5, 5, -3, 0, 0, -1, 0}, {"Data structure with index does not exist."}},
        {"instance_place_list", 5, {0, 0, -3, 99, 0}, {"Data structure with index does not exist."}},
        {"instance_position_list", 4, {5, 5, -3, 0, 0}, {"instance_position_list: illegal argument count"}},
        {"collision_circle_list",
         6,
         {5, 5, 1, -3, 0, 0},
         {"collision_circle_list argument 7 incorrect type (undefined)", "Data structure with index does not exist."}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const BuiltinCall call = CallBuiltinWithCount(test.name, test.argc, test.args);
        // This has to be an assertion that stops the test, because the loop below indexes the
        // reported errors by the expected count.
        ASSERT_EQ(call.errors.size(), test.errors.size());
        for (size_t i = 0; i < test.errors.size(); ++i)
            EXPECT_NE(call.errors[i].find(test.errors[i]), std::string::npos) << call.errors[i];
        EXPECT_EQ(call.Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
    }
}
