/*
 * Exercises the playback arithmetic of sequences: bringing a head position back into range,
 * choosing the keyframe under it and blending sprite frames between keys. It also covers state
 * kept as tags, parameter numbers derived from track names, and the hash and equality of key
 * paths. The position and key functions are fed tables of plain numbers, while the track tests
 * build small tracks and stores through the shared fixture.
 */
#include "Files/TimeLine/Sequence_ActiveKey.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_Instance.h"
#include "Files/TimeLine/Sequence_ParameterTrack.h"
#include "Files/TimeLine/Sequence_Parameters.h"
#include "Files/TimeLine/Sequence_Tags.h"
#include "Files/TimeLine/Sequence_Wrap.h"
#include "SequenceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// In ping-pong mode the head folds back at each end: 10.5 over a length of 10 becomes 20 - 10.5 =
// 9.5 and the direction flips, while 21 has passed two ends, so it lands on 1 with the direction
// unchanged. Loop mode adds or subtracts the length, and a head exactly at the length becomes 0.
// In once mode only the end being played towards finishes, so starting at 60 backwards does not.
TEST(SequenceWrap, LoopModesClampWrapOrReflectTheHead)
{
    struct Case {
        const char* what;
        int32_t loopmode;
        float length, head, direction;
        float expectHead, expectDirection;
        bool expectFinished, expectWrapped;
    } cases[] = {
        {"once, inside", 0, 60, 30, 1, 30, 1, false, false},
        {"once, reaches the end forwards", 0, 60, 60.5f, 1, 60, 1, true, true},
        {"once, at the end backwards", 0, 60, 60, -1, 60, -1, false, false},
        {"once, reaches 0 backwards", 0, 60, -0.5f, -1, 0, -1, true, true},
        {"once, exactly 0 forwards", 0, 60, 0, 1, 0, 1, false, false},
        {"loop, past the end", 1, 10, 10.5f, 1, 0.5f, 1, false, true},
        {"loop, exactly at the length", 1, 10, 10, 1, 0, 1, false, true},
        {"loop, below 0", 1, 10, -0.5f, -1, 9.5f, -1, false, true},
        {"loop, inside", 1, 10, 9.5f, 1, 9.5f, 1, false, false},
        {"ping-pong, bounces at the end", 2, 10, 10.5f, 1, 9.5f, -1, false, true},
        {"ping-pong, bounces at 0", 2, 10, -0.5f, -1, 0.5f, 1, false, true},
        {"ping-pong, two lengths on", 2, 10, 21, 1, 1, 1, false, true},
        {"unknown mode", 7, 10, 15, 1, 15, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float head = c.head;
        float direction = c.direction;
        // Starts as the opposite of what most rows expect, which shows that finished is written
        // even when the head needs no change. An unknown mode also clears it but leaves the head
        // beyond the length.
        bool finished = true;
        bool wrapped = false;
        Sequence_WrapPosition(c.loopmode, c.length, head, direction, finished, wrapped);
        EXPECT_FLOAT_EQ(head, c.expectHead);
        EXPECT_EQ(direction, c.expectDirection);
        EXPECT_EQ(finished, c.expectFinished);
        EXPECT_EQ(wrapped, c.expectWrapped);
    }
}

TEST(SequenceWrap, WrappedIsOnlyEverSetAndANullSequenceChangesNothing)
{
    float head = 5;
    float direction = 1;
    bool finished = true;
    bool wrapped = true;
    // The head is inside the range, so nothing wraps, yet the earlier true survives. Callers can
    // gather wraps over several calls but must clear the flag themselves.
    Sequence_WrapPosition(1, 10, head, direction, finished, wrapped);
    EXPECT_TRUE(wrapped);
    EXPECT_FALSE(finished);

    // A head of 50 would be out of range for the length used above, so an unchanged value shows
    // that the null sequence returns before any wrapping.
    head = 50;
    finished = true;
    CSequence_WrapHeadPosition(nullptr, head, direction, finished, wrapped);
    EXPECT_EQ(head, 50);
    EXPECT_TRUE(finished);
}

TEST(SequenceWrap, FarOrUndefinedHeadsAreReflectedWithoutOverflow)
{
    // 3.0e30 over a length of 10 is about 3e29 lengths, more than a 64-bit integer can hold, and
    // C++ leaves converting such a float to an integer undefined. Only the direction is checked
    // here, as it must stay exactly 1 or -1.
    for (float head :
         {3.0e30f, -3.0e30f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(head);
        float direction = 1;
        bool finished = false;
        bool wrapped = false;
        Sequence_WrapPosition(2, 10, head, direction, finished, wrapped);
        EXPECT_TRUE(direction == 1.0f || direction == -1.0f);
    }
}

TEST_F(SequenceGameTest, TheActiveKeyIsTheOneWhoseSpanHoldsTheHead)
{
    // Each entry is a start frame, a length and a stretch flag. The second key has length 0 but is
    // stretched, so it lasts until the next key at 20; the third has length 0 and no stretch, so
    // it is never active.
    auto* store = MakeStore<CGraphicTrackKey>({{0, 5}, {10, 0, true}, {20, 0, false}, {50, 10}});
    struct Case {
        float head;
        // A span includes its start and excludes its end: the key at 0 with length 5 holds 4.9 but
        // not 5. The exception is a key ending exactly at the sequence length, so 60 still gives
        // key 3.
        int32_t expected;
    } cases[] = {
        {0, 0},   {4.9f, 0}, {5, -1},    {9.9f, -1}, {10, 1},     {19.9f, 1},
        {20, -1}, {50, 3},   {59.9f, 3}, {60, 3},    {60.5f, -1}, {-1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        EXPECT_EQ(KeyframeStore_FindActiveKey(store, c.head, 60), c.expected);
    }
    EXPECT_EQ(KeyframeStore_FindActiveKey(store, 60, 70), -1) << "the end case holds only at the length";
    EXPECT_EQ(KeyframeStore_FindActiveKey(MakeStore<CGraphicTrackKey>({}), 0, 60), -1);
    // The key type is spelled out because it cannot be deduced from a null pointer.
    EXPECT_EQ(KeyframeStore_FindActiveKey<CGraphicTrackKey*>(nullptr, 0, 60), -1);

    auto* stretched = MakeStore<CGraphicTrackKey>({{0, 1}, {30, 1, true}});
    EXPECT_EQ(KeyframeStore_FindActiveKey(stretched, 1000, 60), 1) << "a stretched last key has no end";
}

TEST_F(SequenceGameTest, SpriteFramesInterpolateBetweenTheirKeys)
{
    auto* track = MakeTrack<CSequenceSpriteFramesTrack>(SEQUENCE_TRACK_SPRITEFRAMES);
    auto* store = new CKeyFrameStore<CSpriteFramesTrackKey*>();
    const float frames[][2] = {{0, 2}, {4, 1}, {8, 1}};
    const int32_t images[] = {3, 5, 9};
    for (int32_t i = 0; i < 3; ++i) {
        auto* key = new CSpriteFramesTrackKey();
        key->imageIndex = images[i];
        store->AddKeyframe(frames[i][0], frames[i][1], false, false, OnePayload(key));
    }
    track->keyframeStore = store;
    // The blend runs over the distance between key starts, not over the key's length: at 1 it is 3
    // + (5 - 3) * 1/4 = 3.5, and at 4.5 it is 5 + (9 - 5) * 0.5/4 = 5.5. A position in a gap gives
    // -1, as at 2, where the first key has ended and the next starts at 4.
    struct Case {
        float position, expected;
    } cases[] = {
        {0, 3}, {1, 3.5f}, {4, 5}, {4.5f, 5.5f}, {8, 9}, {8.5f, 9.5f}, {2, -1}, {9, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_FLOAT_EQ(SpriteFramesTrack_FrameAt(track, c.position), c.expected);
    }
    EXPECT_EQ(SpriteFramesTrack_FrameAt(MakeTrack<CSequenceSpriteFramesTrack>(SEQUENCE_TRACK_SPRITEFRAMES), 0), -1);
}

TEST_F(SequenceGameTest, TagSettersAddAndRemoveTheirTagsOnce)
{
    auto* track = MakeTrack<CSequenceGraphicTrack>(SEQUENCE_TRACK_GRAPHIC);
    // Enabled and visible are the absence of a tag, so a track without a tag table has both.
    EXPECT_TRUE(track->IsEnabled());
    EXPECT_TRUE(track->IsVisible());
    EXPECT_EQ(track->tags, nullptr);
    track->SetVisible(true);
    EXPECT_EQ(track->tags, nullptr) << "nothing to change";
    track->SetEnabled(false);
    track->SetVisible(false);
    ASSERT_NE(track->tags, nullptr);
    EXPECT_EQ(track->tags->Capacity(), 8);
    EXPECT_FALSE(track->IsEnabled());
    EXPECT_FALSE(track->IsVisible());
    TrackTag* disable = track->FindTag(TRACK_TAG_DISABLE);
    track->SetEnabled(false);
    EXPECT_EQ(track->FindTag(TRACK_TAG_DISABLE), disable) << "an existing tag stays";
    // Enabling removes just the disable tag; the invisible tag stays, so one tag is left.
    track->SetEnabled(true);
    EXPECT_TRUE(track->IsEnabled());
    EXPECT_FALSE(track->IsVisible());
    EXPECT_EQ(track->tags->Count(), 1);
}

TEST_F(SequenceGameTest, ATrackNameGivesItsBuiltInParameter)
{
    struct Case {
        const char* name;
        int32_t expected;
    } cases[] = {
        {"gain", 5},      {"image_angle", 8}, {"rotation", 8},   {"image_blend", 10},      {"blend_add", 9},
        {"position", 14}, {"frame_size", 20}, {"frameSize", 20}, {"paragraphSpacing", 23}, {"Position", 0},
        {"positions", 0}, {nullptr, 0},
    };
    auto* track = MakeTrack<CSequenceRealTrack>(SEQUENCE_TRACK_REAL);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
        // The track owns its name, so the old one is released before a new heap copy takes its
        // place.
        MemoryManager::Free(track->name);
        track->name = c.name != nullptr ? KKStrDup(c.name) : nullptr;
        // A value no row expects, so a result of 0 shows that the field was written for unknown,
        // wrongly cased and null names.
        track->subType = 99;
        track->SetBuiltinParameterFromName();
        EXPECT_EQ(track->subType, c.expected);
    }
}

TEST(SequenceKeyPath, TheHashRotatesEachPointerByItsPlaceAndEqualityComparesInOrder)
{
    // These are numbers dressed as pointers and must never be followed; hashing and comparing use
    // their values alone.
    auto object = [](uintptr_t value) { return reinterpret_cast<KKObjectBase*>(value); };
    KKObjectBase* forwards[] = {object(0x12345678), object(0x9ABCDEF0)};
    KKObjectBase* backwards[] = {object(0x9ABCDEF0), object(0x12345678)};
    const SequenceKeyPath two{2, forwards};
    const SequenceKeyPath reversed{2, backwards};
    const SequenceKeyPath one{1, forwards};
    const SequenceKeyPath none{0, nullptr};
    // Expected values worked out by hand: w << (31 - s) | w >> s with s = (i + 7) & 31, xored.
    EXPECT_EQ(SequenceKeyPath_Hash(&two), 0x00BED472u);
    // The second word, with s = 8, gives 0x789ABCDE, and 0x782468AC xor 0x789ABCDE = 0x00BED472.
    // Because s depends on the place, swapping the two pointers changes the hash.
    EXPECT_EQ(SequenceKeyPath_Hash(&reversed), 0xCD274DEBu);
    // With s = 7 the word 0x12345678 gives 0x78000000 | 0x002468AC.
    EXPECT_EQ(SequenceKeyPath_Hash(&one), 0x782468ACu);
    EXPECT_EQ(SequenceKeyPath_Hash(&none), 0u);
    SequenceKeyPath copy = SequenceKeyPath_Copy(forwards, 2);
    EXPECT_TRUE(SequenceKeyPath_Equals(&two, &copy));
    EXPECT_FALSE(SequenceKeyPath_Equals(&two, &reversed));
    EXPECT_FALSE(SequenceKeyPath_Equals(&two, &one));
    EXPECT_TRUE(SequenceKeyPath_Equals(&none, &none));
    // Only the copy may be freed, since the other paths point into arrays on the stack.
    SequenceKeyPath_Free(&copy);
    EXPECT_EQ(copy.count, 0);
}
