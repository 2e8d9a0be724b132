// Writes a seed corpus for sequence_fuzz: game files with animation curves of every type and
// sequences with every track kind, tags, links, owned and key curves, messages, moments and event
// functions: sequence_fuzz_seeds <directory>.

#include "support/GameFileBuilder.h"
#include "support/GameFileBuilder_AnimCurve.h"
#include "support/GameFileBuilder_Sequence.h"
#include "Seed_File.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
CurveChannelEntry Channel(int32_t type, std::vector<CurvePointEntry> points)
{
    CurveChannelEntry channel;
    channel.name = "channel";
    channel.type = type;
    // Below the fuzzer's cap of 32, so LimitDensity leaves seed curves as written.
    channel.iterations = 4;
    channel.points = std::move(points);
    return channel;
}

// A null name leaves the entry's name at its default. Curves held by a key or a track are made
// that way; those in the curve chunk get names.
AnimCurveEntry Curve(const char* name)
{
    AnimCurveEntry curve;
    if (name != nullptr)
        curve.name = name;
    // One channel for each type from 0 to 2, with two, three and two points. Only the points of
    // type 2 fill the four fields after the first two.
    curve.channels = {Channel(0, {{0, 0}, {1, 1}}), Channel(1, {{0, 0}, {0.5f, 2}, {1, 1}}),
                      Channel(2, {{0, 0, 0, 0, 0.2f, 0.5f}, {1, 1, -0.2f, 0.5f, 0, 0}})};
    return curve;
}

// Each keyframe holds a single payload and lasts 4 frames, so a key at 5 covers 5 to 9.
SequenceKeyframeEntry Key(float frame, SequenceKeyPayload payload, bool stretch = false)
{
    SequenceKeyframeEntry keyframe;
    keyframe.frame = frame;
    keyframe.length = 4;
    keyframe.stretch = stretch;
    keyframe.keys.push_back({0, std::move(payload)});
    return keyframe;
}

// Keyframes may be left out, which suits tracks that are there for their sub-tracks or for their
// kind alone.
SequenceTrackEntry Track(SequenceTrackKind kind, std::vector<SequenceKeyframeEntry> keyframes = {})
{
    SequenceTrackEntry track;
    track.kind = kind;
    track.name = "track";
    track.keyframes = std::move(keyframes);
    return track;
}

SequenceEntry Sequence()
{
    SequenceEntry sequence;
    sequence.name = "seq";
    sequence.length = 20;
    // An edge case: the key starts just short of the sequence's length of 20 and, lasting 4, runs
    // past it to 23.9999.
    sequence.messages = {Key(19.9999f, MessageKeyEntry{{"a", std::nullopt}})};
    // With 4 frames each, the keys cover 0 to 4, 5 to 9 and 12 to 16, leaving gaps for the sampler
    // to land in. Only the middle key is stretched and carries its own curve, the case
    // LimitKeyCurves looks for.
    SequenceTrackEntry real = Track(SequenceTrackKind::Real, {Key(0, RealKeyEntry{1, 0, std::nullopt}),
                                                              Key(5, RealKeyEntry{2, -1, Curve(nullptr)}, true),
                                                              Key(12, RealKeyEntry{3, -1, std::nullopt})});
    real.interpolation = 1;
    real.tags = {{1, 0}, {9, 0}};
    SequenceOwnedResource owned;
    owned.curve = Curve(nullptr);
    // This curve belongs to the track rather than to a key, so the fuzzer reaches it through
    // ownedCurves.
    real.ownedResources = {owned};
    SequenceTrackEntry colour =
        Track(SequenceTrackKind::Colour, {Key(0, ColourKeyEntry{0x80FF0010u, -1, Curve(nullptr)}, true)});
    SequenceTrackEntry linked = Track(SequenceTrackKind::Real, {Key(3, RealKeyEntry{4, -1, std::nullopt})});
    linked.tags = {{0, 1}};
    SequenceTrackEntry graphic = Track(SequenceTrackKind::Graphic, {Key(0, GraphicKeyEntry{0})});
    // The list takes copies, so the three tracks must be complete by now; a later change to one of
    // them would not reach the file.
    graphic.subTracks = {real, colour, linked};
    // Its two children give the walk a second nested branch, this time under a parent with no
    // keyframes.
    SequenceTrackEntry clip = Track(SequenceTrackKind::ClipMask);
    clip.subTracks = {Track(SequenceTrackKind::ClipMaskMask), Track(SequenceTrackKind::ClipMaskSubject)};
    sequence.tracks = {graphic,
                       clip,
                       Track(SequenceTrackKind::Audio, {Key(0, AudioKeyEntry{0, -1, 1})}),
                       Track(SequenceTrackKind::Bool, {Key(0, BoolKeyEntry{1})}),
                       Track(SequenceTrackKind::String, {Key(0, StringKeyEntry{"s"})}),
                       Track(SequenceTrackKind::Sequence, {Key(0, SequenceKeyEntry{0})}),
                       Track(SequenceTrackKind::Group),
                       Track(SequenceTrackKind::SpriteFrames, {Key(0, SpriteFramesKeyEntry{1})}),
                       Track(SequenceTrackKind::Instance, {Key(0, InstanceKeyEntry{0})}),
                       Track(SequenceTrackKind::Text, {Key(0, TextKeyEntry{"t", 1, 1, 2, 0})})};
    // The event functions and the moments each have one entry with a name and one without, so the
    // reader meets both forms.
    sequence.eventFunctions = {{0, "fn"}, {-1, std::nullopt}};
    sequence.moments = {Key(2, MomentKeyEntry{"fn", std::nullopt}), Key(3, MomentKeyEntry{std::nullopt, 3})};
    return sequence;
}

// Both lists have an empty middle entry, so slots 0 and 2 are filled around a hole at 1, which the
// fuzzer's null checks skip.
std::vector<uint8_t> Game(bool withCurves, bool withSequences)
{
    GameFileBuilder b;
    if (withCurves)
        WriteAnimCurves(b, {Curve("curve_a"), std::nullopt, Curve("curve_b")});
    if (withSequences)
        WriteSequences(b, {Sequence(), std::nullopt, Sequence()});
    b.StringChunk();
    return b.Finish().bytes;
}
} // namespace

// Exits with 2 on wrong usage, 1 when a seed could not be written and 0 otherwise.
int main(int argc, char** argv)
{
    const std::string directory = SeedDirectoryArgument(argc, argv);
    if (directory.empty())
        return 2;
    bool ok = true;
    // SaveSeed stands left of the && so that it runs even after a failure: the remaining files are
    // still tried, and ok stays false once one has failed.
    ok = SaveSeed(directory, "curves", Game(true, false)) && ok;
    // Here the sequences come without a curve chunk, so they also load in a game that has no
    // curves of its own; the next seed has both.
    ok = SaveSeed(directory, "sequences", Game(false, true)) && ok;
    ok = SaveSeed(directory, "both", Game(true, true)) && ok;
    return SeedsWrittenStatus(ok, directory);
}
