/*
 * Builds track entries in memory, loads them as a game's sequence and checks what the resulting
 * parameter tracks give at chosen head positions. Values come from points baked out of the keys:
 * GetValue bakes when needed and reads them, while IntegrateChannel only works on points that are
 * already there. The cases go from plain real keys through stretched keys, curves and packed
 * colours to rebaking, areas and tracks linked to other tracks. Expected numbers follow from the
 * frames, lengths and values of the keys, so a change to one of these needs the expectations
 * worked out again.
 */
#include "Files/TimeLine/Sequence_ParameterTrack.h"
#include "Files/TimeLine/Sequence_Tags.h"
#include "SequenceLoadSupport.h"

#include <cstring>

namespace {
// An interpolation of 1 blends between keys and 0 holds the last key's value, as the first test
// shows by loading the same keys both ways.
SequenceTrackEntry ParameterTrack(SequenceTrackKind kind, uint32_t interpolation,
                                  std::vector<SequenceKeyframeEntry> keyframes)
{
    SequenceTrackEntry track;
    track.kind = kind;
    track.interpolation = interpolation;
    track.keyframes = std::move(keyframes);
    return track;
}

// Makes a key that uses its plain value: -1 selects no curve from the table and nullopt gives it
// no curve of its own.
SequenceKeyframeEntry RealKey(float frame, float value, float length = 1.0f, bool stretch = false)
{
    return KeyAt(frame, RealKeyEntry{value, -1, std::nullopt}, length, stretch);
}

// Gives the raw bits of a float, because GetValue returns a packed colour in a float's storage.
// Comparing such floats with EXPECT_FLOAT_EQ would accept a few units of difference in the lowest
// byte. The memcpy avoids the undefined behaviour of reading a float through an integer pointer.
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
} // namespace

class ParameterTrackTest : public SequenceLoadTest {
protected:
    // Loads one sequence of the given length with the tracks; its parameter tracks in order.
    std::vector<CSequenceParameterTrack*> Load(std::vector<SequenceTrackEntry> tracks, float length = 30.0f,
                                               std::vector<std::optional<AnimCurveEntry>> curves = {})
    {
        SequenceEntry sequence;
        sequence.length = length;
        sequence.tracks = std::move(tracks);
        // EXPECT and not ASSERT, since the ASSERT macros return without a value and cannot be used
        // in a function that returns one.
        EXPECT_TRUE(LoadGame({sequence}, std::move(curves)));
        std::vector<CSequenceParameterTrack*> result;
        for (CSequenceBaseTrack* track : TracksOf(SequenceAt(0)))
            result.push_back(dynamic_cast<CSequenceParameterTrack*>(track));
        return result;
    }

    static float ValueAt(CSequenceParameterTrack* track, float head, int32_t channel = 0, float length = 30.0f)
    {
        // A value that no test expects, so a failed GetValue also shows up in the comparison that
        // follows.
        float value = -999.0f;
        EXPECT_TRUE(track->GetValue(channel, head, length, &value)) << head;
        return value;
    }
};

TEST_F(ParameterTrackTest, RealTracksHoldOrInterpolateBetweenTheirKeys)
{
    // The first key spans frames 0 to 10 with value 1, and the second starts at 20 with value 5.
    // At head 15 the interpolated track is halfway from (10, 1) to (20, 5) and gives 3, while the
    // held one still gives 1. Before the first key and after the last, both keep the nearest key's
    // value.
    const std::vector<SequenceKeyframeEntry> keys = {RealKey(0, 1, 10), RealKey(20, 5, 1)};
    std::vector<CSequenceParameterTrack*> tracks =
        Load({ParameterTrack(SequenceTrackKind::Real, 1, keys), ParameterTrack(SequenceTrackKind::Real, 0, keys)});
    struct Case {
        float head, interpolated, held;
    };
    for (const Case c :
         {Case{-5, 1, 1}, Case{5, 1, 1}, Case{10, 1, 1}, Case{15, 3, 1}, Case{20, 5, 5}, Case{25, 5, 5}}) {
        SCOPED_TRACE(c.head);
        EXPECT_FLOAT_EQ(ValueAt(tracks[0], c.head), c.interpolated);
        EXPECT_FLOAT_EQ(ValueAt(tracks[1], c.head), c.held);
    }
    // A key of length 10 bakes a point at both ends of its span, a key of length 1 only a single
    // point.
    EXPECT_EQ(tracks[0]->bakedPointCounts[0], 3) << "(0, 1), (10, 1) and (20, 5)";
    // A null output pointer makes the call return false.
    EXPECT_FALSE(tracks[0]->GetValue(0, 5, 30, nullptr));
    EXPECT_FALSE(tracks[0]->SampleChannel(-1, 5, 30, nullptr));
}

TEST_F(ParameterTrackTest, StretchedKeysLastUntilTheNextOrTheEnd)
{
    std::vector<CSequenceParameterTrack*> tracks =
        Load({ParameterTrack(SequenceTrackKind::Real, 1, {RealKey(0, 2, 1, true), RealKey(10, 6, 1, true)})}, 20);
    EXPECT_FLOAT_EQ(ValueAt(tracks[0], 9, 0, 20), 2.0f) << "held to the next key's frame";
    EXPECT_FLOAT_EQ(ValueAt(tracks[0], 10, 0, 20), 6.0f);
    // Both keys bake two points here despite their length of 1, because stretching replaces the
    // length.
    ASSERT_EQ(tracks[0]->bakedPointCounts[0], 4);
    EXPECT_FLOAT_EQ(tracks[0]->bakedPoints[0][3].x, 21.0f) << "the last one lasts to length + 1";
}

TEST_F(ParameterTrackTest, KeysFollowTheirCurveOverTheirSpan)
{
    AnimCurveEntry ramp;
    ramp.name = "ramp";
    ramp.channels = {ChannelThrough(0, {{0, 0}, {1, 10}})};
    AnimCurveEntry own;
    own.channels = {ChannelThrough(0, {{0, 100}, {1, 200}})};
    // In a real key the second field is an index into the game's curve table and the third an
    // embedded curve. The first key runs ramp over 4 frames, so head 2 is its middle and gives 5.
    // The third is stretched from 10 to 20, so head 15 is the middle of 100 to 200. The second
    // track asks for index 7 in a table of one curve.
    std::vector<CSequenceParameterTrack*> tracks =
        Load({ParameterTrack(SequenceTrackKind::Real, 1,
                             {KeyAt(0, RealKeyEntry{0, 0, std::nullopt}, 4), RealKey(4, 10, 1),
                              KeyAt(10, RealKeyEntry{0, -1, own}, 1, true), RealKey(20, 0)}),
              ParameterTrack(SequenceTrackKind::Real, 1, {KeyAt(0, RealKeyEntry{0, 7, std::nullopt}, 4)})},
             30, {ramp});
    EXPECT_FLOAT_EQ(ValueAt(tracks[0], 2), 5.0f) << "the table's curve over the key's length";
    EXPECT_FLOAT_EQ(ValueAt(tracks[0], 15), 150.0f) << "the key's own curve stretched to the next key";

    // A curve index that names no curve contributes nothing, with a message on each bake.
    PrintedText printed;
    float value = 0.0f;
    EXPECT_FALSE(tracks[1]->GetValue(0, 2, 30, &value));
    // An exact match, so the one GetValue call must bake, and print, just once.
    EXPECT_EQ(printed.Take(), "Could not find anim curve.\n");
}

TEST_F(ParameterTrackTest, ColourTracksSampleBytesAndPackThem)
{
    // Alpha 128, blue 255, green and red 0.
    std::vector<CSequenceParameterTrack*> tracks =
        Load({ParameterTrack(SequenceTrackKind::Colour, 0, {KeyAt(0, ColourKeyEntry{0x80FF0000u, -1, std::nullopt})})});
    // Channel 0 is alpha, 1 red, 2 green and 3 blue, each sampled as its byte divided by 255.
    // GetValue instead packs all four into one value, with alpha in the top byte and red in the
    // lowest.
    float value = 0.0f;
    ASSERT_TRUE(tracks[0]->SampleChannel(0, 0, 30, &value));
    EXPECT_FLOAT_EQ(value, 128.0f / 255.0f);
    ASSERT_TRUE(tracks[0]->SampleChannel(3, 0, 30, &value));
    EXPECT_FLOAT_EQ(value, 1.0f);
    ASSERT_TRUE(tracks[0]->SampleChannel(1, 0, 30, &value));
    EXPECT_FLOAT_EQ(value, 0.0f);
    EXPECT_EQ(Bits(ValueAt(tracks[0], 0)), 0x80FF0000u);
}

TEST_F(ParameterTrackTest, ColourValuesOutsideABytePackAs255)
{
    // Curves of colour keys are scaled by 1/255: 306 samples as 1.2, -51 as -0.2.
    AnimCurveEntry over;
    over.channels = {ChannelThrough(0, {{0, 306}, {1, 306}})};
    AnimCurveEntry under;
    under.channels = {ChannelThrough(0, {{0, -51}, {1, -51}})};
    // KeyAt fills channel 0, which supplies the alpha of 0xFF, and the three keys pushed below add
    // red, green and blue. Both curves are flat, so head 5 samples the same as any other frame of
    // the span.
    SequenceKeyframeEntry keyframe = KeyAt(0, ColourKeyEntry{0xFF000000u, -1, std::nullopt}, 10);
    keyframe.keys.push_back({1, ColourKeyEntry{0, -1, over}});
    keyframe.keys.push_back({2, ColourKeyEntry{0, -1, under}});
    // Each channel takes its own byte of the colour: blue reads 0x40 from here, and the other
    // bytes play no part.
    keyframe.keys.push_back({3, ColourKeyEntry{0x00400000u, -1, std::nullopt}});
    std::vector<CSequenceParameterTrack*> tracks = Load({ParameterTrack(SequenceTrackKind::Colour, 1, {keyframe})});
    EXPECT_EQ(Bits(ValueAt(tracks[0], 5)), 0xFF40FFFFu) << "red 1.2 and green -0.2 both give 255";
}

TEST_F(ParameterTrackTest, TracksRebakeWhenTheirKeysChange)
{
    std::vector<CSequenceParameterTrack*> tracks =
        Load({ParameterTrack(SequenceTrackKind::Real, 1, {RealKey(0, 1), RealKey(10, 11)})});
    // This read bakes the points (0, 1) and (10, 11), so the reads after AddKeyframe prove that
    // the old points are dropped.
    EXPECT_FLOAT_EQ(ValueAt(tracks[0], 5), 6.0f);
    auto* store = dynamic_cast<CKeyFrameStore<CRealTrackKey*>*>(tracks[0]->keyframeStore);
    auto* key = new CRealTrackKey();
    key->value = 1;
    ASSERT_TRUE(store->AddKeyframe(5, 1, false, false, OnePayload(key)));
    EXPECT_FLOAT_EQ(ValueAt(tracks[0], 5), 1.0f);
    // Halfway from the new point (5, 1) to (10, 11). Stale points would give 8.5 here and 6 at
    // frame 5.
    EXPECT_FLOAT_EQ(ValueAt(tracks[0], 7.5f), 6.0f);

    tracks[0]->AddTag(new TagDisable());
    float value = 0.0f;
    EXPECT_FALSE(tracks[0]->GetValue(0, 5, 30, &value)) << "a disabled track gives nothing";
    float area = 0.0f;
    // Refused as well, although the points were baked by the earlier reads.
    EXPECT_FALSE(tracks[0]->IntegrateChannel(0, 0, 5, 30, &area));
}

TEST_F(ParameterTrackTest, IntegrationSumsTheAreaUnderTheBakedPoints)
{
    std::vector<CSequenceParameterTrack*> tracks =
        Load({ParameterTrack(SequenceTrackKind::Real, 1, {RealKey(0, 2)}),
              ParameterTrack(SequenceTrackKind::Real, 1, {RealKey(0, 0), RealKey(10, 10)}),
              ParameterTrack(SequenceTrackKind::Real, 0, {RealKey(0, 0), RealKey(10, 10)}),
              ParameterTrack(SequenceTrackKind::Real, 1, {RealKey(0, -4), RealKey(10, -4)}),
              ParameterTrack(SequenceTrackKind::Real, 1, {RealKey(0, -4)})});
    float area = -1.0f;
    EXPECT_FALSE(tracks[0]->IntegrateChannel(0, 10, 13.5f, 30, &area)) << "nothing baked yet";
    // Reading a value bakes each track, which IntegrateChannel does not do itself.
    for (CSequenceParameterTrack* track : tracks)
        ValueAt(track, 0);
    // Track 1 from 5 to 15 gives 37.5 under the ramp up to frame 10, then 5 frames at 10, in all
    // 87.5. From -2 to 2 it adds nothing before frame 0 and 2 after it. Track 2 holds 0 until
    // frame 10, so 5 to 15 gives 50. Tracks 3 and 4 both work out at -12 over 3 frames, but only
    // track 4, with its single point, keeps it. A reversed range gives 0.
    struct Case {
        size_t track;
        float from, to, area;
    };
    // A sum over several points is never below 0; a single point's product is taken as it is.
    const Case cases[] = {
        {0, 10, 13.5f, 7}, {0, 5, 5, 0},  {0, 6, 2, 0},   {1, 0, 10, 50}, {1, 5, 15, 87.5f},
        {1, -2, 2, 2},     {2, 0, 10, 0}, {2, 5, 15, 50}, {3, 0, 3, 0},   {4, 0, 3, -12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.track << ": " << c.from << " to " << c.to);
        ASSERT_TRUE(tracks[c.track]->IntegrateChannel(0, c.from, c.to, 30, &area));
        EXPECT_FLOAT_EQ(area, c.area);
    }
}

TEST_F(ParameterTrackTest, LinkedEvaluationReadsTheTrackAtTheChainsEnd)
{
    // Read before loading, on the rule that the tracks get consecutive ids in list order: firstId
    // names the first track and firstId + 2 the third. Creating another track between this line
    // and Load would break the links.
    const uint32_t firstId = NextTrackId() + 1;
    SequenceTrackEntry linked = ParameterTrack(SequenceTrackKind::Real, 1, {});
    linked.tags = {{0, firstId}};
    SequenceTrackEntry selfLinked = ParameterTrack(SequenceTrackKind::Real, 1, {RealKey(0, 3)});
    selfLinked.tags = {{0, firstId + 2}};
    std::vector<CSequenceParameterTrack*> tracks =
        Load({ParameterTrack(SequenceTrackKind::Real, 1, {RealKey(0, 9)}), linked, selfLinked});
    float value = 0.0f;
    // The linked track has no keys of its own, so the 9 can only come from the first track.
    ASSERT_TRUE(tracks[1]->EvaluateLinked(0, 0, 30, &value));
    EXPECT_FLOAT_EQ(value, 9.0f);
    EXPECT_EQ(tracks[2]->keyframeStore->GetKeyframeCount(), 0) << "a track linked to itself keeps no keys";
    EXPECT_FALSE(tracks[2]->EvaluateLinked(0, 0, 30, &value)) << "a chain without end";
    ASSERT_TRUE(tracks[0]->EvaluateLinked(0, 0, 30, &value));
    EXPECT_FLOAT_EQ(value, 9.0f);
}
