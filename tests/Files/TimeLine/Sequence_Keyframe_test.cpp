/*
 * Tests the keyframe stores of sequence tracks without loading a game file. A table of steps goes
 * through the range search and pins the index pairs it returns for plain, looping and ping-pong
 * playback. The other tests cover sorted insertion, the change serials and the starting values of
 * new keys. The serial tests draw a serial first, make a change, and then ask the store whether
 * anything is newer than the serial drawn.
 */
#include "Files/TimeLine/AnimCurve_Class.h"
#include "Files/TimeLine/Sequence_KeyframeSearch.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "SequenceTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// One call of FindKeyframesInRange with the answer it must give. The braces of a keyframe give
// frame, length and stretch, so {5, 10} runs from 5 to 15.
struct RangeCase {
    const char* what;
    std::vector<KeyframeLayout> keyframes;
    int32_t loopMode;
    float rate;
    float length;
    float from;
    float to;
    float direction;
    bool includeEnd;
    // Tells the search that the step has passed the end or 0 when from and to alone do not show
    // it: going forward, 2 to 6 may be a plain step or one that went round.
    bool wrapped;
    bool found;
    // Indices into the sorted keyframes, slot 0 for the interval played first and slot 1 for the
    // one after a wrap or bounce; -1 means no keyframe. They follow playing order, so going
    // backward first is the larger index.
    int32_t first[2];
    int32_t last[2];
};

const RangeCase kRangeCases[] = {
    {"forward step finds the keyframe at its start only",
     {{10}, {20}},
     0,
     1,
     0,
     10,
     20,
     1,
     false,
     false,
     true,
     {0, -1},
     {0, -1}},
    {"the next forward step finds the one at its start",
     {{10}, {20}},
     0,
     1,
     0,
     20,
     30,
     1,
     false,
     false,
     true,
     {1, -1},
     {1, -1}},
    {"the include-end flag at the sequence end takes both",
     {{10}, {20}},
     0,
     1,
     20,
     10,
     20,
     1,
     true,
     false,
     true,
     {0, -1},
     {1, -1}},
    {"backward step finds the keyframe at its start, not its end",
     {{10}, {20}},
     0,
     1,
     0,
     20,
     10,
     -1,
     false,
     false,
     true,
     {1, -1},
     {1, -1}},
    {"backward step ending at 0 with the flag finds a keyframe at 0",
     {{0}, {10}},
     0,
     1,
     30,
     5,
     0,
     -1,
     true,
     false,
     true,
     {0, -1},
     {0, -1}},
    {"backward step ending at 0 without the flag does not",
     {{0}, {10}},
     0,
     1,
     30,
     5,
     0,
     -1,
     false,
     false,
     false,
     {-1, -1},
     {-1, -1}},
    {"a keyframe still running is found", {{5, 10}}, 0, 1, 30, 12, 13, 1, false, false, true, {0, -1}, {0, -1}},
    {"a keyframe ending exactly at lo is found going forward",
     {{5, 7}},
     0,
     1,
     30,
     12,
     13,
     1,
     false,
     false,
     true,
     {0, -1},
     {0, -1}},
    {"and not going backward, where lo is excluded",
     {{5, 7}},
     0,
     1,
     30,
     13,
     12,
     -1,
     false,
     false,
     false,
     {-1, -1},
     {-1, -1}},
    {"loop forward over the end splits at the end",
     {{0}, {1}, {28.5f}, {30}},
     1,
     1,
     30,
     28,
     2,
     1,
     false,
     false,
     true,
     {2, 0},
     {2, 1}},
    {"with the flag the first interval includes the end",
     {{0}, {1}, {28.5f}, {30}},
     1,
     1,
     30,
     28,
     2,
     1,
     true,
     false,
     true,
     {2, 0},
     {3, 1}},
    {"loop forward flagged wrapped splits even when from <= to",
     {{1}, {5}},
     1,
     1,
     30,
     2,
     6,
     1,
     false,
     true,
     true,
     {1, 0},
     {1, 1}},
    {"loop backward over 0 splits at 0", {{1}, {29}}, 1, 1, 30, 2, 28, -1, false, true, true, {0, 1}, {0, 1}},
    {"ping-pong step shorter than 99 % of a step is a bounce at 0",
     {{0}, {1}, {2}, {3}},
     2,
     1,
     30,
     3.0f,
     3.5f,
     1,
     false,
     false,
     true,
     {3, 0},
     {1, 3}},
    {"ping-pong full step is one interval",
     {{0}, {1}, {2}, {3}},
     2,
     1,
     30,
     3,
     4,
     1,
     false,
     false,
     true,
     {3, -1},
     {3, -1}},
    {"ping-pong backward bounce at the end",
     {{28}, {29.6f}},
     2,
     1,
     30,
     29.5f,
     29.2f,
     -1,
     false,
     false,
     true,
     {1, 1},
     {1, 1}},
    {"an empty store finds nothing", {}, 0, 1, 30, 0, 10, 1, false, false, false, {-1, -1}, {-1, -1}},
    {"an interval after the last keyframe", {{0, 1}}, 0, 1, 30, 5, 6, 1, false, false, false, {-1, -1}, {-1, -1}},
    {"an interval before the first keyframe", {{10}}, 0, 1, 30, 2, 3, 1, false, false, false, {-1, -1}, {-1, -1}},
    {"an interval ending at the first keyframe, end excluded",
     {{10}},
     0,
     1,
     30,
     2,
     10,
     1,
     false,
     false,
     false,
     {-1, -1},
     {-1, -1}},
    {"an unknown loop mode", {{0}}, 3, 1, 30, 0, 10, 1, false, false, false, {-1, -1}, {-1, -1}},
    {"a stretched last keyframe skips the end test",
     {{0, 10}, {10, -5, true}},
     0,
     1,
     30,
     7,
     8,
     1,
     false,
     false,
     true,
     {0, -1},
     {0, -1}},
    {"the same keyframe unstretched is rejected by it",
     {{0, 10}, {10, -5, false}},
     0,
     1,
     30,
     7,
     8,
     1,
     false,
     false,
     false,
     {-1, -1},
     {-1, -1}},
    {"many keyframes: the binary searches",
     {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}},
     0,
     1,
     30,
     2.5f,
     6,
     1,
     false,
     false,
     true,
     {3, -1},
     {5, -1}},
};
} // namespace

TEST_F(SequenceGameTest, FindKeyframesInRangeCoversTheLoopModes)
{
    for (const RangeCase& c : kRangeCases) {
        SCOPED_TRACE(c.what);
        auto* store = MakeStore<CGraphicTrackKey>(c.keyframes);
        // 7 is neither -1 nor an expected index, so a slot the search leaves unwritten fails the
        // test. Both slots have to be set to -1 even when nothing is found or the loop mode is
        // unknown.
        int32_t first[2] = {7, 7};
        int32_t last[2] = {7, 7};
        EXPECT_EQ(store->FindKeyframesInRange(c.loopMode, c.rate, c.length, c.from, c.to, c.direction, first, last,
                                              c.includeEnd, c.wrapped),
                  c.found);
        EXPECT_EQ(first[0], c.first[0]);
        EXPECT_EQ(first[1], c.first[1]);
        EXPECT_EQ(last[0], c.last[0]);
        EXPECT_EQ(last[1], c.last[1]);
    }
}

TEST_F(SequenceGameTest, AddKeyframeKeepsFramesSortedAndRefusesADuplicate)
{
    auto* store = MakeStore<CBoolTrackKey>({{0}, {10}});
    // Two keyframes fill the store exactly, so the next insertion has to grow it; the capacity
    // then doubles to 4.
    EXPECT_EQ(store->capacity, 2);
    const int32_t serial = store->changeSerial;
    auto* key = new CBoolTrackKey();
    auto* map = OnePayload(key, 3);
    EXPECT_TRUE(store->AddKeyframe(5, 2, true, true, map));
    ASSERT_EQ(store->count, 3);
    EXPECT_EQ(store->capacity, 4);
    EXPECT_EQ(store->GetKeyframeCount(), 3);
    Keyframe<CBoolTrackKey*>* added = store->keyframes[1];
    EXPECT_EQ(added->frame, 5.0f);
    EXPECT_EQ(added->length, 2.0f);
    EXPECT_TRUE(added->stretch);
    EXPECT_TRUE(added->disabled);
    // The store takes over the map itself, not a copy, so after a successful add the caller must
    // not delete it.
    EXPECT_EQ(added->channels, map);
    EXPECT_EQ(added->channels->Find(3)->value, key);
    EXPECT_EQ(store->keyframes[2]->frame, 10.0f);
    EXPECT_GT(store->changeSerial, serial);
    EXPECT_GT(store->changeSerial, added->changeSerial);

    auto* refused = OnePayload(new CBoolTrackKey());
    // Frame 10 is taken. The length staying 0 shows that the refused call did not write its length
    // of 1 into the keyframe already there.
    EXPECT_FALSE(store->AddKeyframe(10, 1, false, false, refused));
    EXPECT_EQ(store->count, 3);
    EXPECT_EQ(store->keyframes[2]->length, 0.0f);
    delete refused; // stays with the caller; its payload is left to the collector
    EXPECT_FALSE(store->AddKeyframe(30, 1, false, false, nullptr));
    EXPECT_EQ(store->count, 3);

    // These two cover insertion before the first keyframe and after the last; the fifth keyframe
    // also exceeds the capacity of 4.
    EXPECT_TRUE(store->AddKeyframe(-1, 0, false, false, OnePayload(new CBoolTrackKey())));
    EXPECT_TRUE(store->AddKeyframe(20, 0, false, false, OnePayload(new CBoolTrackKey())));
    std::vector<float> frames;
    for (int32_t i = 0; i < store->count; ++i)
        frames.push_back(store->keyframes[i]->frame);
    EXPECT_EQ(frames, (std::vector<float>{-1, 0, 5, 10, 20}));
}

TEST_F(SequenceGameTest, AStoreSeesAChangeOfAPayloadBelowIt)
{
    auto* store = MakeStore<CGraphicTrackKey>({{0}, {10}});
    CGraphicTrackKey* payload = store->keyframes[1]->channels->Find(0)->value;
    // Drawn after the store was built, so it is higher than the serials given out while building
    // and the store counts as unchanged.
    const auto serial = static_cast<int32_t>(Sequence_NextChangeSerial());
    EXPECT_FALSE(store->IsChangedSince(serial));
    payload->MarkChanged();
    EXPECT_TRUE(store->IsChangedSince(serial));
    // The serial of the payload has reached the store, so a change deep in a key shows at the top.
    // The sibling keyframe at index 0 keeps answering no.
    EXPECT_EQ(store->changeSerial, payload->changeSerial);
    EXPECT_TRUE(store->keyframes[1]->IsChangedSince(serial));
    EXPECT_FALSE(store->keyframes[0]->IsChangedSince(serial));
}

TEST_F(SequenceGameTest, ARealStoreSeesTheChangesOfTheCurvesItsKeysName)
{
    CAnimCurve* curve = AnimCurveManager_CreateCurve(&g_AnimCurveManager);
    ASSERT_NE(curve, nullptr);
    auto* store = MakeStore<CRealTrackKey>({{0}, {10}});
    CRealTrackKey* payload = store->keyframes[0]->channels->Find(0)->value;
    // The key refers to its curve by table index, and the store has to follow that index to learn
    // of a change in the curve.
    payload->curveIndex = curve->index;
    CRealTrackKey* unnamed = store->keyframes[1]->channels->Find(0)->value;
    unnamed->curveIndex = 99;

    auto serial = static_cast<int32_t>(Sequence_NextChangeSerial());
    payload->MarkChanged();
    unnamed->MarkChanged();
    EXPECT_FALSE(store->IsChangedSince(serial)) << "a real key's own change is not asked";
    // A fresh serial puts the two key changes in the past, so the curve's own mark is what turns
    // the answer to true.
    serial = static_cast<int32_t>(Sequence_NextChangeSerial());
    curve->MarkChanged();
    EXPECT_TRUE(store->IsChangedSince(serial));
    EXPECT_EQ(store->changeSerial, curve->changeSerial);
}

TEST_F(SequenceGameTest, KeysStartWithTheirDefaults)
{
    auto* text = new CTextTrackKey();
    EXPECT_EQ(text->m_objectKind, OBJECT_KIND_SEQUENCE_KEY);
    EXPECT_EQ(text->channel, -1);
    EXPECT_EQ(text->fontIndex, -1);
    EXPECT_STREQ(text->m_pClassName, "SequenceTextKeyframeData");
    EXPECT_STREQ(text->m_pPrototype->m_pClassName, "SequenceTextKeyframeDataPrototype");
    auto* colour = new CColorTrackKey();
    EXPECT_EQ(colour->value, 0xFFFFFFFFu);
    EXPECT_EQ(colour->curveIndex, -1);
    EXPECT_STREQ(colour->m_pClassName, "SequenceColourKeyframeData");
    auto* audio = new CAudioTrackKey();
    EXPECT_EQ(audio->soundIndex, -1);
    EXPECT_EQ(audio->emitterIndex, -1);
    EXPECT_EQ(audio->playbackMode, 0);
    auto* moment = new CMomentEventKey();
    EXPECT_STREQ(moment->m_pClassName, "SequenceKeyframeData");
    // Looked up by name as a property of the object. It must exist from construction on and start
    // as the number -1, not as undefined.
    const RValue* event = moment->FindProperty("event");
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(RValue_Kind(*event), KIND_NUMBER);
    EXPECT_EQ(event->val, -1.0);
    auto* store = new CKeyFrameStore<CMomentEventKey*>();
    EXPECT_EQ(store->m_objectKind, OBJECT_KIND_SEQUENCE_KEYFRAME_STORE);
    EXPECT_STREQ(store->m_pClassName, "SequenceKeyframeStore");
    EXPECT_STREQ(store->m_pPrototype->m_pClassName, "[[Object]]");
    EXPECT_EQ(store->GetKeyframeCount(), 0);
}
