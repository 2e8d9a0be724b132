/*
 * Checks that an instance survives being written to a save record and read back, and that damaged
 * records are refused without touching the instance. One group of tests fills an instance,
 * serialises it and loads the bytes into a second one. The other cuts the bytes short or
 * overwrites single words, then looks at the result, the error text and the target's fields. The
 * byte offsets used for this depend on the record's word order, so a change to the format has to
 * be followed here. A loaded game is needed throughout, because a record names its object by
 * index.
 */
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Array.h"
#include "Files/Buffer/Buffer_Saved.h"
#include "Files/Code/Code_SlotNames.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_InstanceSave.h"
#include "support/InstanceGame.h"

#include "support/SavedBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
// A loaded game of two object types, so that records of object 1 load.
class InstanceSave : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(game.AddObjects({"A", "B"}).Load()); }

    InstanceGame game;
};

// An instance of object 1 with every saved field set to a distinct value and three variables.
void Fill(CInstance& i, bool withPath)
{
    i.m_id = 100123;
    i.m_spriteIndex = 4;
    // Steps of 1.25 give 2.75, 4.0 and so on up to 31.5, so two swapped fields would show. These
    // values are exact in a float, which allows comparing with plain equality.
    float v = 1.5f;
    for (float* f :
         {&i.m_imageIndex, &i.m_imageSpeed, &i.m_imageXScale, &i.m_imageYScale, &i.m_imageAngle,       &i.m_imageAlpha,
          &i.m_depth,      &i.m_x,          &i.m_y,           &i.m_xStart,      &i.m_yStart,           &i.m_xPrevious,
          &i.m_yPrevious,  &i.m_direction,  &i.m_speed,       &i.m_friction,    &i.m_gravityDirection, &i.m_gravity,
          &i.m_hspeed,     &i.m_vspeed,     &i.m_bboxLeft,    &i.m_bboxRight,   &i.m_bboxTop,          &i.m_bboxBottom})
        *f = (v += 1.25f);
    i.m_imageBlend = 0x123456;
    i.m_maskIndex = 3;
    // The dirty bit is cleared so that the box values set by hand count as current.
    i.m_instanceFlags = (i.m_instanceFlags | INSTANCE_PERSISTENT | INSTANCE_TIMELINE_LOOP) & ~INSTANCE_BBOX_DIRTY;
    for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a)
        i.m_alarms[a] = a * 3 - 1;
    i.m_layer = 42;
    if (withPath) {
        // The path and timeline block is created on demand; without this branch its pointer stays
        // null and the record takes its short form.
        i.PathAndTimeline()->pathIndex = 2;
        i.SetPathPosition(0.25f);
        i.SetPathPositionPrevious(0.5f);
        i.PathAndTimeline()->pathSpeed = 3.0f;
        i.PathAndTimeline()->pathScale = 2.0f;
        i.PathAndTimeline()->pathOrientation = 90.0f;
        i.PathAndTimeline()->pathEndAction = 1;
        i.PathAndTimeline()->pathStartX = 10.0f;
        i.PathAndTimeline()->pathStartY = 20.0f;
        i.PathAndTimeline()->timelineIndex = 1;
        i.PathAndTimeline()->timelinePrevious = 4.0f;
        i.PathAndTimeline()->timelinePosition = 5.0f;
        i.PathAndTimeline()->timelineSpeed = 0.5f;
    }
    i.AddReal("hp", 12.5, 0);
    i.AddString("name", "zed", 0);
    RValue* list = i.GetOrAddProperty("list");
    // The slot is emptied first and its kind set after the pointer, so it does not claim to hold
    // an array before there is one.
    RValue_SetUndefined(list);
    list->pArray = CreateArray();
    list->kind = KIND_ARRAY;
    // Writing item 1 of a new array makes its length 2 and leaves item 0 unset, so a gap is saved
    // too.
    list->pArray->ItemForWrite(1)->val = 7.0;
    RValue* count = i.GetOrAddProperty("count");
    count->v32 = -9;
    // Stored as a 32-bit integer, to show that loading keeps the kind and does not turn the number
    // into a real.
    count->kind = KIND_INT32;
}

// Words before the variable count of a record without path and timeline state.
constexpr size_t VARIABLE_COUNT_OFFSET = 45 * 4;
} // namespace

TEST_F(InstanceSave, RoundTripKeepsEveryField)
{
    CInstance saved(0, 0, 1, 1, false);
    Fill(saved, true);
    const std::vector<uint8_t> bytes = SavedBytesOf(saved);
    // Wraps the record in a buffer whose read position starts at 0.
    Bytes in(bytes);
    CInstance loaded;
    ASSERT_TRUE(loaded.Deserialise(&in.buffer, false)) << SaveRecord_Error();
    // The whole record was consumed, which matters when another one follows it in the same buffer.
    EXPECT_EQ(in.buffer.m_Position, static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(loaded.m_id, saved.m_id);
    // Taking the object's settings marks the box dirty; the saved box stays as loaded.
    constexpr uint32_t kept = ~(INSTANCE_ON_LAYER | INSTANCE_BBOX_DIRTY);
    EXPECT_EQ(loaded.m_instanceFlags & kept, saved.m_instanceFlags & kept);
    EXPECT_EQ(loaded.m_objectIndex, 1);
    // The record holds just the index; the pointer has to be looked up again in the loaded game.
    EXPECT_EQ(loaded.m_pObject, Object_Data(1));
    EXPECT_EQ(loaded.m_spriteIndex, 4);
    EXPECT_EQ(loaded.m_rememberedFrameCount, -1.0f);
    EXPECT_EQ(loaded.m_imageBlend, 0x123456u);
    EXPECT_EQ(loaded.m_maskIndex, 3);
    const CInstance* pair[2] = {&saved, &loaded};
    // Pointers to members let one loop compare the same field in both instances; a new saved float
    // belongs here and in Fill.
    for (float CInstance::*f : {&CInstance::m_imageIndex,
                                &CInstance::m_imageSpeed,
                                &CInstance::m_imageXScale,
                                &CInstance::m_imageYScale,
                                &CInstance::m_imageAngle,
                                &CInstance::m_imageAlpha,
                                &CInstance::m_depth,
                                &CInstance::m_x,
                                &CInstance::m_y,
                                &CInstance::m_xStart,
                                &CInstance::m_yStart,
                                &CInstance::m_xPrevious,
                                &CInstance::m_yPrevious,
                                &CInstance::m_direction,
                                &CInstance::m_speed,
                                &CInstance::m_friction,
                                &CInstance::m_gravityDirection,
                                &CInstance::m_gravity,
                                &CInstance::m_hspeed,
                                &CInstance::m_vspeed,
                                &CInstance::m_bboxLeft,
                                &CInstance::m_bboxRight,
                                &CInstance::m_bboxTop,
                                &CInstance::m_bboxBottom})
        EXPECT_EQ(pair[1]->*f, pair[0]->*f);
    for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a)
        EXPECT_EQ(loaded.m_alarms[a], saved.m_alarms[a]);
    EXPECT_EQ(loaded.m_layer, 42);
    // Stops the test here if the block is missing, since the lines below dereference it.
    ASSERT_NE(loaded.m_pPathAndTimeline, nullptr);
    const CPathAndTimeline& a = *saved.m_pPathAndTimeline;
    const CPathAndTimeline& b = *loaded.m_pPathAndTimeline;
    EXPECT_EQ(b.pathIndex, a.pathIndex);
    EXPECT_EQ(b.pathPosition, a.pathPosition);
    EXPECT_EQ(b.pathPositionPrevious, a.pathPositionPrevious);
    EXPECT_EQ(b.pathSpeed, a.pathSpeed);
    EXPECT_EQ(b.pathScale, a.pathScale);
    EXPECT_EQ(b.pathOrientation, a.pathOrientation);
    EXPECT_EQ(b.pathEndAction, a.pathEndAction);
    EXPECT_EQ(b.pathStartX, a.pathStartX);
    EXPECT_EQ(b.pathStartY, a.pathStartY);
    EXPECT_EQ(b.timelineIndex, a.timelineIndex);
    EXPECT_EQ(b.timelinePrevious, a.timelinePrevious);
    EXPECT_EQ(b.timelinePosition, a.timelinePosition);
    EXPECT_EQ(b.timelineSpeed, a.timelineSpeed);
    EXPECT_EQ(loaded.FindProperty("hp")->val, 12.5);
    EXPECT_STREQ(loaded.FindProperty("name")->pRefString->m_pText, "zed");
    const RValue* list = loaded.FindProperty("list");
    ASSERT_EQ(RValue_Kind(*list), KIND_ARRAY);
    ASSERT_EQ(list->pArray->GetLength(), 2);
    EXPECT_EQ(list->pArray->GetItem(1)->val, 7.0);
    // The kind is checked before the payload, as v32 has meaning just for this kind.
    EXPECT_EQ(RValue_Kind(*loaded.FindProperty("count")), KIND_INT32);
    EXPECT_EQ(loaded.FindProperty("count")->v32, -9);
    // The same record again once the box counts as clean: nothing was lost or added.
    loaded.m_instanceFlags &= ~INSTANCE_BBOX_DIRTY;
    // Comparing whole records also covers saved data that has no check of its own above, such as
    // the order of the variables.
    EXPECT_EQ(SavedBytesOf(loaded), bytes);
}

// The second argument of Deserialise asks for the instance to join its object's list, which a
// deactivated instance does not do even then. The layer bit belongs to the instance being loaded
// into: the fourth row saves it set and it stays clear, the fifth saves it clear and it stays set.
TEST_F(InstanceSave, ListMembershipAndLayerBitFollowTheRules)
{
    struct Case {
        uint32_t savedFlags;
        uint32_t currentOnLayer;
        bool add;
        int32_t listCount;
    } cases[] = {
        {0, 0, true, 1},
        {INSTANCE_DEACTIVATED, 0, true, 0},
        {0, 0, false, 0},
        {INSTANCE_ON_LAYER, 0, false, 0},
        {0, INSTANCE_ON_LAYER, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.savedFlags | c.currentOnLayer);
        CInstance saved(0, 0, 100001, 1, false);
        // Clears the bit first, so that the record carries it just when the row says so.
        saved.m_instanceFlags = (saved.m_instanceFlags & ~INSTANCE_ON_LAYER) | c.savedFlags;
        Bytes in(SavedBytesOf(saved));
        {
            CInstance loaded;
            loaded.m_instanceFlags = (loaded.m_instanceFlags & ~INSTANCE_ON_LAYER) | c.currentOnLayer;
            ASSERT_TRUE(loaded.Deserialise(&in.buffer, c.add));
            EXPECT_EQ(loaded.m_instanceFlags & INSTANCE_ON_LAYER, c.currentOnLayer);
            EXPECT_EQ(Object_Data(1)->m_instances.Count(), c.listCount);
            // The instance lives on the stack and the object's list outlasts it. Leaving the list
            // here avoids a dangling entry and lets the next row count from 0.
            loaded.RemoveFromLists();
        }
    }
}

TEST_F(InstanceSave, NoPathStateWritesOnlyTheMarker)
{
    CInstance saved(0, 0, 100001, 0, false);
    const std::vector<uint8_t> bytes = SavedBytesOf(saved);
    // 45 words come before the variable count and the count itself is one more, so 46 words or 184
    // bytes with no variables after it.
    ASSERT_EQ(bytes.size(), VARIABLE_COUNT_OFFSET + 4);
    // Starts at -1 so that the 0 checked below must have come from the record.
    int32_t marker = -1;
    // Word 43, byte 172, tells whether path and timeline state follows. Copying the bytes avoids
    // reading an integer through a byte pointer.
    std::memcpy(&marker, bytes.data() + 43 * 4, 4);
    EXPECT_EQ(marker, 0);
    Bytes in(bytes);
    CInstance loaded;
    ASSERT_TRUE(loaded.Deserialise(&in.buffer, false));
    EXPECT_EQ(loaded.m_pPathAndTimeline, nullptr);
}

TEST_F(InstanceSave, EveryTruncationIsRefusedAndChangesNothing)
{
    CInstance saved(0, 0, 0, 1, false);
    Fill(saved, true);
    const std::vector<uint8_t> bytes = SavedBytesOf(saved);
    // Tries each cut from an empty buffer to one byte short, so the end falls inside words and
    // strings as well as between fields.
    for (size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        Bytes in(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)));
        // These values differ from the saved ones (id 100123, object 1), so even a partly applied
        // record would be noticed.
        CInstance loaded(5.0f, 6.0f, 777, 0, false);
        EXPECT_FALSE(loaded.Deserialise(&in.buffer, true));
        EXPECT_NE(SaveRecord_Error().find("save data refused"), std::string::npos);
        // A refused read puts the position back to the start of the record.
        EXPECT_EQ(in.buffer.m_Position, 0);
        EXPECT_EQ(loaded.m_id, 777);
        EXPECT_EQ(loaded.m_x, 5.0f);
        EXPECT_EQ(loaded.m_objectIndex, 0);
        EXPECT_EQ(loaded.m_pPathAndTimeline, nullptr);
        EXPECT_EQ(loaded.FindSlot(Object_SlotIdForName("hp", false)), nullptr);
    }
}

TEST_F(InstanceSave, LyingFieldsAreRefused)
{
    CInstance saved(0, 0, 100001, 0, false);
    saved.AddReal("hp", 1.0, 0);
    const std::vector<uint8_t> good = SavedBytesOf(saved);
    // Each variable is a slot word, a kind word and then its value. With the count at byte 180,
    // the slot is at 184, the kind at 188 and the value at 192.
    const size_t slot = VARIABLE_COUNT_OFFSET + 4;
    const size_t kind = slot + 4;
    struct Case {
        const char* name;
        size_t offset;
        // Written as raw bits, which is why the depth rows give floats as hexadecimal patterns.
        int32_t value;
        const char* error;
    } cases[] = {
        {"huge variable count", VARIABLE_COUNT_OFFSET, 0x7FFFFFFF, "count larger than the record"},
        {"negative variable count", VARIABLE_COUNT_OFFSET, -1, "negative count"},
        {"unknown slot", slot, 99, "unknown variable slot"},
        {"negative slot", slot, -5, "unknown variable slot"},
        {"unknown object", 2 * 4, 5000, "unknown object"},
        // Depth, the 13th word: not a number, infinite, beyond every whole number.
        {"depth not a number", 12 * 4, 0x7FC00000, "range of whole numbers"},
        {"depth minus infinity", 12 * 4, static_cast<int32_t>(0xFF800000u), "range of whole numbers"},
        {"depth 1e10", 12 * 4, 0x501502F9, "range of whole numbers"},
        {"array longer than the record", kind, KIND_ARRAY, "runs past the end of the data"},
    };
    // Each row starts from the good record and damages it afresh, so an error can be traced to
    // that one change.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        PutS32(bytes, c.offset, c.value);
        // Turning the real into an array makes the word after the kind its length; 1000 items
        // cannot fit in the few bytes left.
        if (c.value == KIND_ARRAY)
            PutS32(bytes, kind + 4, 1000);
        Bytes in(bytes);
        CInstance loaded;
        EXPECT_FALSE(loaded.Deserialise(&in.buffer, false));
        EXPECT_NE(SaveRecord_Error().find(c.error), std::string::npos) << SaveRecord_Error();
        // The target still has its default id, so the refusal came before anything was stored.
        EXPECT_EQ(loaded.m_id, 0);
    }
}

TEST_F(InstanceSave, NestedArraysBeyondTheLimitAreRefused)
{
    CInstance saved(0, 0, 100001, 0, false);
    saved.AddReal("hp", 1.0, 0);
    std::vector<uint8_t> bytes = SavedBytesOf(saved);
    // Keeps the record up to the count and the slot word, 188 bytes, and drops the real so that a
    // nested value can be built in its place.
    bytes.resize(VARIABLE_COUNT_OFFSET + 8);
    // The bound is inclusive, so this writes one array more than the limit. Each level is a kind
    // word and a length of 1, whose single item is the next level.
    for (int32_t depth = 0; depth <= SAVED_VALUE_MAX_DEPTH; ++depth)
        for (int32_t word : {static_cast<int32_t>(KIND_ARRAY), 1})
            bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&word), reinterpret_cast<uint8_t*>(&word) + 4);
    // The innermost item is a complete value, so the record does not end early and the depth is
    // the reason for the refusal.
    int32_t undefinedKind = KIND_UNDEFINED;
    bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&undefinedKind),
                 reinterpret_cast<uint8_t*>(&undefinedKind) + 4);
    Bytes in(bytes);
    CInstance loaded;
    EXPECT_FALSE(loaded.Deserialise(&in.buffer, false));
    EXPECT_NE(SaveRecord_Error().find("nest deeper than"), std::string::npos) << SaveRecord_Error();
}
