// The keyframe showing at a head, keyframe lengths and the loop-mode rule of the play head.

#include "Files/TimeLine/Sequence_ActiveKey.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/TimeLine/Sequence_Wrap.h"
#include "SequenceTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
using ActiveKeyTest = SequenceGameTest;

// Rows give keys as start, length and an optional stretch mark. The result is the index of the key
// showing at the head, or -1 for none.
TEST_F(ActiveKeyTest, TheKeyWhoseSpanHoldsTheHead)
{
    // A plain span includes its start and excludes its end, so {0, 5} holds 4.9 but not 5. A
    // stretching key ignores its stored length and runs up to the next key. The open end has one
    // exception, for the last key: {50, 10} in a length of 60 still answers at head 60, but not at
    // 60.5.
    const struct {
        const char* what;
        std::vector<KeyframeLayout> keys;
        float head;
        float length;
        int32_t expected;
    } cases[] = {
        {"empty store", {}, 0, 10, -1},
        {"inside the only key", {{0, 5}}, 4.9f, 10, 0},
        {"the span's end is outside", {{0, 5}}, 5, 10, -1},
        {"before the first key", {{2, 5}}, 1.9f, 10, -1},
        {"a gap between keys", {{0, 2}, {5, 2}, {9, 1}}, 3, 10, -1},
        {"the middle of three", {{0, 2}, {5, 2}, {9, 1}}, 6, 10, 1},
        {"the first of four", {{0, 2}, {4, 2}, {8, 2}, {12, 2}}, 1, 14, 0},
        {"the last of four", {{0, 2}, {4, 2}, {8, 2}, {12, 2}}, 13.5f, 14, 3},
        {"a stretching key runs to the next key", {{10, 1, true}, {20, 5}}, 19.9f, 30, 0},
        {"the next key takes over at its frame", {{10, 1, true}, {20, 5}}, 20, 30, 1},
        {"the last stretching key never ends", {{0, 1}, {10, 1, true}}, 500, 30, 1},
        {"the last key ending at the length holds at the length", {{50, 10}}, 60, 60, 0},
        {"the last key holds only exactly at the length", {{50, 10}}, 60.5f, 60, -1},
        {"the last key ending before the length", {{50, 5}}, 60, 60, -1},
        {"a key ending at the length that is not the last", {{0, 10}, {20, 5}}, 10, 10, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CKeyFrameStore<CGraphicTrackKey*>* store = MakeStore<CGraphicTrackKey>(c.keys);
        EXPECT_EQ(KeyframeStore_FindActiveKey(store, c.head, c.length), c.expected);
    }
    // The template argument is spelled out because a null pointer literal gives the compiler no
    // key type to deduce.
    EXPECT_EQ(KeyframeStore_FindActiveKey<CGraphicTrackKey*>(nullptr, 0, 10), -1);
}

TEST_F(ActiveKeyTest, KeyLengthsOfPlainAndStretchingKeys)
{
    CKeyFrameStore<CGraphicTrackKey*>* store = MakeStore<CGraphicTrackKey>({{0, 4}, {10, 3, true}, {20, 2, true}});
    // A stretching key's length is one less than the distance it covers: 20 - 10 - 1 = 9 for key
    // 1, and 30 - 20 - 1 = 9 for key 2, where the sequence length takes the place of a next key.
    // The stored 3 and 2 play no part. Indices -1 and 3 lie outside the store and give 0.
    const struct {
        int32_t index;
        float expected;
    } cases[] = {{0, 4}, {1, 9}, {2, 9}, {-1, 0}, {3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(KeyframeStore_KeyLength(store, c.index, 30), c.expected);
    }
}

TEST_F(ActiveKeyTest, SpansOfPlainAndStretchingKeysRunToTheNextKeyOrTheEnd)
{
    CKeyFrameStore<CGraphicTrackKey*>* store = MakeStore<CGraphicTrackKey>({{0, 4}, {10, 3, true}, {20, 2, true}});
    // The span is the whole distance, so the same stretching keys give 20 - 10 = 10 and 30 - 20 =
    // 10, one more than their key lengths. The plain key gives 4 either way.
    const struct {
        int32_t index;
        float expected;
    } cases[] = {{0, 4}, {1, 10}, {2, 10}, {-1, 0}, {3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(KeyframeStore_Span(store, c.index, 30), c.expected);
    }
    EXPECT_EQ(KeyframeStore_Span<CGraphicTrackKey*>(nullptr, 0, 30), 0);
}

TEST_F(ActiveKeyTest, TheFirstOccupiedChannelGivesTheKeyframesPayload)
{
    auto* store = new CKeyFrameStore<CGraphicTrackKey*>();
    // Channel 5 is the only one filled, so the lookup must find it without relying on channel 0.
    auto* map = new Keyframe<CGraphicTrackKey*>::ChannelMap(8);
    auto* key = new CGraphicTrackKey();
    key->channel = 5;
    map->Insert(5, key);
    ASSERT_TRUE(store->AddKeyframe(0, 1, false, false, map));
    EXPECT_EQ(Keyframe_FirstPayload(store->keyframes[0]), key);
    // Nothing is inserted into this map: a keyframe without a payload must give null.
    ASSERT_TRUE(store->AddKeyframe(2, 1, false, false, new Keyframe<CGraphicTrackKey*>::ChannelMap(1)));
    EXPECT_EQ(Keyframe_FirstPayload(store->keyframes[1]), nullptr);
}

TEST_F(ActiveKeyTest, TheLoopModeKeepsTheHeadInsideTheSequence)
{
    // Mode 0 clamps the head and finishes only if it was moving towards the end it passed. Mode 1
    // shifts by the length: 10.5 - 10 = 0.5. Mode 2 mirrors and turns round: 20 - 10.5 = 9.5 with
    // direction -1, while 20.5 is a full round trip on and comes back as 0.5, still moving
    // forwards.
    const struct {
        const char* what;
        int32_t loopMode;
        float head, direction;
        float expectedHead, expectedDirection;
        bool finished, wrapped;
    } cases[] = {
        {"once: inside", 0, 5, 1, 5, 1, false, false},
        {"once: the end moving forwards", 0, 10.5f, 1, 10, 1, true, true},
        {"once: the end moving backwards", 0, 10.5f, -1, 10, -1, false, false},
        {"once: the start moving backwards", 0, -0.5f, -1, 0, -1, true, true},
        {"once: exactly 0 moving forwards", 0, 0, 1, 0, 1, false, false},
        {"loop: past the end", 1, 10.5f, 1, 0.5f, 1, false, true},
        {"loop: exactly the length", 1, 10, 1, 0, 1, false, true},
        {"loop: before the start", 1, -0.5f, -1, 9.5f, -1, false, true},
        {"ping-pong: past the end", 2, 10.5f, 1, 9.5f, -1, false, true},
        {"ping-pong: before the start", 2, -0.5f, -1, 0.5f, 1, false, true},
        {"ping-pong: two lengths on", 2, 20.5f, 1, 0.5f, 1, false, true},
        {"other modes change nothing", 7, 30, 1, 30, 1, false, false},
    };
    CSequence* sequence = SequenceManager_CreateSequence(&g_SequenceManager);
    sequence->length = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sequence->loopmode = c.loopMode;
        float head = c.head, direction = c.direction;
        // Starting finished at true shows that the call writes it, since most rows expect false.
        bool finished = true, wrapped = false;
        CSequence_WrapHeadPosition(sequence, head, direction, finished, wrapped);
        EXPECT_FLOAT_EQ(head, c.expectedHead);
        EXPECT_EQ(direction, c.expectedDirection);
        EXPECT_EQ(finished, c.finished);
        EXPECT_EQ(wrapped, c.wrapped);
    }

    // An empty ping-pong sequence leaves the head where it is and cannot count its lengths.
    sequence->length = 0;
    sequence->loopmode = 2;
    // The direction starts at -1, so the 1 expected below must come from the call even though the
    // head stays put.
    float head = 1e30f, direction = -1;
    bool finished = false, wrapped = false;
    CSequence_WrapHeadPosition(sequence, head, direction, finished, wrapped);
    EXPECT_EQ(head, 1e30f);
    EXPECT_EQ(direction, 1);

    // Without a sequence there is no length or mode to apply, so the head must come back
    // untouched.
    head = 3;
    CSequence_WrapHeadPosition(nullptr, head, direction, finished, wrapped);
    EXPECT_EQ(head, 3);
}
} // namespace
