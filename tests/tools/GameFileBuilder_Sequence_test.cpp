// The sequence and animation-curve chunks, checked word by word against their layouts.

#include "support/ExpectedWords.h"
#include "support/GameFileBuilder_AnimCurve.h"
#include "support/GameFileBuilder_Sequence.h"
#include "support/GameFileReader.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {
// The second point of channel "x" gives just two of its six floats, so the other four stay zero,
// and the second channel has neither name nor points. TwoPointCurveBody lists the same values as
// words, so the two must be changed together.
AnimCurveEntry TwoPointCurve(std::optional<std::string> name)
{
    AnimCurveEntry curve;
    curve.name = std::move(name);
    curve.channels = {{"x", 2, 16, {{0.0f, 1.0f, 0.5f, -0.5f, 0.25f, 0.75f}, {1.0f, 3.0f}}}, {std::nullopt, 0, 4, {}}};
    return curve;
}

// Length, stretch and disabled keep their defaults, which the record test expects as 1.0, 0 and 0
// wherever a caller does not set them.
SequenceKeyframeEntry Keyframe(float frame, std::vector<SequenceKeyChannel> keys)
{
    SequenceKeyframeEntry keyframe;
    keyframe.frame = frame;
    keyframe.keys = std::move(keys);
    return keyframe;
}

// Leaves subtype, traits, flag, tags, owned resources and interpolation at their defaults; the
// expected words for a plain track hold zeros there, so a changed default shows up in the record
// test.
SequenceTrackEntry Track(SequenceTrackKind kind, std::string name, std::vector<SequenceKeyframeEntry> keyframes = {})
{
    SequenceTrackEntry track;
    track.kind = kind;
    track.name = std::move(name);
    track.keyframes = std::move(keyframes);
    return track;
}

// One sequence with a track of every kind and a key of every payload kind.
SequenceEntry EveryKindSequence()
{
    SequenceEntry s;
    s.name = "seq_all";
    s.loopmode = 2;
    s.playbackSpeed = 60.0f;
    s.playbackSpeedType = 1;
    s.length = 30.0f;
    s.xorigin = -4;
    s.yorigin = 8;
    s.volume = 0.5f;
    // This frame number is not whole, so the expected word matches only if the float is stored as
    // it is, without rounding to 30. The payload pairs a text with a null one, and both count
    // towards its message count of 2.
    SequenceKeyframeEntry message = Keyframe(29.9999f, {{0, MessageKeyEntry{{"hello", std::nullopt}}}});
    message.length = 3.0f;
    message.disabled = true;
    s.messages = {message};

    SequenceTrackEntry group = Track(SequenceTrackKind::Group, "group");
    group.traits = 3;
    group.trackFlag = true;
    // The second number of a tag is written only when the first is 0. These three tags therefore
    // become the four words 1, 0, 7, 9, and not six.
    group.tags = {{1, 0}, {0, 7}, {9, 0}};
    // Only a resource of type "ZVAnimCurve" is followed by its curve, without the name. For
    // "Other" the type name alone is written, so the curve given here must leave no trace in the
    // record.
    group.ownedResources = {{"ZVAnimCurve", TwoPointCurve(std::nullopt)}, {"Other", TwoPointCurve("unused")}};
    SequenceKeyframeEntry sprites = Keyframe(0.0f, {{0, GraphicKeyEntry{3}}, {1, GraphicKeyEntry{4}}});
    sprites.length = 10.0f;
    sprites.stretch = true;
    group.subTracks.push_back(Track(SequenceTrackKind::Graphic, "spr", {sprites}));
    // The first key refers to a curve by index 0 and the second carries its own. In the record
    // each key has a flag word for the embedded curve, then the index, then the curve body if
    // there is one; the index 7 is written even though a curve follows.
    SequenceTrackEntry position = Track(SequenceTrackKind::Real, "position",
                                        {Keyframe(5.0f, {{0, RealKeyEntry{2.5f, 0, std::nullopt}},
                                                         {1, RealKeyEntry{-1.0f, 7, TwoPointCurve("ignored")}}})});
    position.subType = 14;
    // Real and colour tracks have an interpolation word ahead of their keyframe count. The value 1
    // here and the default 0 on the colour track show that the word follows the entry.
    position.interpolation = 1;
    group.subTracks.push_back(position);
    // The group must be complete by now, because push_back stores a copy and later changes to the
    // local variable would not reach the sequence.
    s.tracks.push_back(group);

    s.tracks.push_back(Track(SequenceTrackKind::Colour, "tint",
                             {Keyframe(0.0f, {{0, ColourKeyEntry{0x80FF0000u, -1, std::nullopt}}})}));
    s.tracks.push_back(Track(SequenceTrackKind::Audio, "snd", {Keyframe(1.0f, {{0, AudioKeyEntry{2, -1, 1}}})}));
    s.tracks.push_back(Track(SequenceTrackKind::Instance, "inst", {Keyframe(2.0f, {{0, InstanceKeyEntry{5}}})}));
    s.tracks.push_back(Track(SequenceTrackKind::Sequence, "nest", {Keyframe(3.0f, {{0, SequenceKeyEntry{0}}})}));
    s.tracks.push_back(
        Track(SequenceTrackKind::SpriteFrames, "frames", {Keyframe(4.0f, {{0, SpriteFramesKeyEntry{7}}})}));
    // The value 256 does not fit in a byte and is neither 0 nor 1, so a writer that narrowed it or
    // turned it into a flag would fail the comparison.
    s.tracks.push_back(Track(SequenceTrackKind::Bool, "on", {Keyframe(5.0f, {{0, BoolKeyEntry{256}}})}));
    s.tracks.push_back(Track(SequenceTrackKind::String, "str",
                             {Keyframe(6.0f, {{0, StringKeyEntry{"s"}}, {1, StringKeyEntry{std::nullopt}}})}));
    // The numbers after the text are wrap 1, horizontal 2, vertical 1 and font 3. The two
    // alignments share one word: 2 | 1 << 8 = 0x0102.
    s.tracks.push_back(Track(SequenceTrackKind::Text, "txt", {Keyframe(7.0f, {{0, TextKeyEntry{"hi", 1, 2, 1, 3}}})}));
    SequenceTrackEntry clip = Track(SequenceTrackKind::ClipMask, "clip");
    clip.subTracks = {Track(SequenceTrackKind::ClipMaskMask, "mask"),
                      Track(SequenceTrackKind::ClipMaskSubject, "subj")};
    s.tracks.push_back(clip);

    s.eventFunctions = {{0, "scr_create"}, {-1, std::nullopt}};
    // The three keys cover the ways to get the count word: a name without a count gives 1, no name
    // gives 0, and an explicit 3 is written as it stands.
    s.moments = {Keyframe(1.0f, {{0, MomentKeyEntry{"scr_moment", std::nullopt}},
                                 {1, MomentKeyEntry{std::nullopt, std::nullopt}},
                                 {2, MomentKeyEntry{"scr_many", 3}}})};
    return s;
}

std::vector<uint8_t> Build(const std::vector<std::optional<AnimCurveEntry>>& curves,
                           const std::vector<std::optional<SequenceEntry>>& sequences)
{
    // The curves go in before the sequences, and a test passes an empty list for the chunk it does
    // not examine.
    GameFileBuilder b;
    WriteAnimCurves(b, curves);
    WriteSequences(b, sequences);
    return b.Finish().bytes;
}

// The channel words of TwoPointCurve, after its name (when it has one).
std::initializer_list<ExpectedWord> TwoPointCurveBody()
{
    // The list must be static. A std::initializer_list does not own its elements, so returning a
    // local one would leave the caller with a view of an array that has already been destroyed.
    static const std::initializer_list<ExpectedWord> words = {
        WordU(0), WordI(2),
        // channel "x": bezier, 16 iterations, two points of six floats
        WordText("x"), WordI(2), WordI(16), WordI(2), WordF(0.0f), WordF(1.0f), WordF(0.5f), WordF(-0.5f), WordF(0.25f),
        WordF(0.75f), WordF(1.0f), WordF(3.0f), WordF(0.0f), WordF(0.0f), WordF(0.0f), WordF(0.0f),
        // a nameless linear channel without points
        WordText(std::nullopt), WordI(0), WordI(4), WordI(0)};
    return words;
}

// Returns the position just behind the curve, 22 words or 88 bytes further on, so that callers can
// carry on reading from there.
uint32_t ExpectCurveBody(const GameFileReader& r, uint32_t at)
{
    return ExpectWords(r, at, TwoPointCurveBody());
}
} // namespace

TEST(SequenceChunks, CurvesAreWrittenWithTheirChannelsAndPoints)
{
    const std::vector<uint8_t> bytes = Build({std::nullopt, TwoPointCurve("ease")}, {});
    const GameFileReader r(bytes);
    const GameFileReader::Chunk& chunk = r.Get("ACRV");
    // An absent curve still takes a slot in the offset table, holding 0, so that the curves after
    // it keep their index.
    ExpectWords(r, chunk.body, {WordU(1), WordU(2), WordU(0)});
    // The second table slot is the fourth word of the chunk, at byte 12, and the record follows
    // directly at byte 16.
    const uint32_t record = r.U32(chunk.body + 12);
    EXPECT_EQ(record, chunk.body + 16);
    EXPECT_EQ(r.Text(r.U32(record)), "ease");
    // Ending exactly at the chunk's end shows that nothing follows the curve: 16 bytes of head, 4
    // for the name and 88 for the body make 108.
    EXPECT_EQ(ExpectCurveBody(r, record + 4), chunk.body + chunk.length);
}

TEST(SequenceChunks, ASequenceRecordHoldsEveryTrackAndKeyKindInline)
{
    const std::vector<uint8_t> bytes = Build({}, {std::nullopt, EveryKindSequence()});
    const GameFileReader r(bytes);
    const GameFileReader::Chunk& chunk = r.Get("SEQN");
    ExpectWords(r, chunk.body, {WordU(1), WordU(2), WordU(0)});
    // From here on, at is a cursor. Each check starts where the previous one stopped, so one word
    // too many or too few in the record shifts the comparisons after it.
    uint32_t at = r.U32(chunk.body + 12);
    EXPECT_EQ(at, chunk.body + 16);
    // Fixed part, then one broadcast-message keyframe.
    at = ExpectWords(r, at,
                     {WordText("seq_all"), WordI(2), WordF(60.0f), WordI(1), WordF(30.0f), WordI(-4), WordI(8),
                      WordF(0.5f), WordI(1),
                      // frame, length, stretch, disabled, payloads; channel 0 with two messages
                      WordF(29.9999f), WordF(3.0f), WordU(0), WordU(1), WordI(1), WordI(0), WordI(2), WordText("hello"),
                      WordText(std::nullopt),
                      // ten top-level tracks
                      WordI(10)});
    // The group: three tags, two owned resources, two sub-tracks; no keyframe section.
    at = ExpectWords(r, at,
                     {WordText("ZVGroupTrack"), WordText("group"), WordI(0), WordI(3), WordU(1), WordI(3), WordI(2),
                      WordI(2), WordI(1), WordI(0), WordU(7), WordI(9), WordText("ZVAnimCurve")});
    at = ExpectCurveBody(r, at);
    at = ExpectWords(r, at, {WordText("Other")}); // no body follows another resource type
    // Its graphic sub-track: one keyframe with two channels.
    at = ExpectWords(r, at,
                     {WordText("ZVGraphicTrack"), WordText("spr"), WordI(0), WordI(0), WordU(0), WordI(0), WordI(0),
                      WordI(0), WordU(1), WordF(0.0f), WordF(10.0f), WordU(1), WordU(0), WordI(2), WordI(0), WordI(3),
                      WordI(1), WordI(4)});
    // Its real sub-track: the interpolation word, then a key by curve index and a key with its own curve.
    at = ExpectWords(r, at,
                     {WordText("ZVRealTrack"),
                      WordText("position"),
                      WordI(14),
                      WordI(0),
                      WordU(0),
                      WordI(0),
                      WordI(0),
                      WordI(0),
                      WordU(1),
                      WordU(1),
                      WordF(5.0f),
                      WordF(1.0f),
                      WordU(0),
                      WordU(0),
                      WordI(2),
                      WordI(0),
                      WordF(2.5f),
                      WordU(0),
                      WordI(0),
                      WordI(1),
                      WordF(-1.0f),
                      WordU(1),
                      WordI(7)});
    at = ExpectCurveBody(r, at); // the embedded form has no name
    // Checks the fifteen words that a track with one keyframe and one key on channel 0 has before
    // its payload, and returns the position of that payload. It captures at by reference and so
    // starts from the cursor's current value, but the caller must assign the result. Colour tracks
    // do not fit because of their interpolation word, nor does the string track with its two keys.
    const auto simpleTrack = [&](const char* type, const char* name, float frame) {
        return ExpectWords(r, at,
                           {WordText(type), WordText(name), WordI(0), WordI(0), WordU(0), WordI(0), WordI(0), WordI(0),
                            WordU(1), WordF(frame), WordF(1.0f), WordU(0), WordU(0), WordI(1), WordI(0)});
    };
    at = ExpectWords(r, at,
                     {WordText("ZVColourTrack"), WordText("tint"), WordI(0), WordI(0), WordU(0), WordI(0), WordI(0),
                      WordI(0), WordU(0), WordU(1), WordF(0.0f), WordF(1.0f), WordU(0), WordU(0), WordI(1), WordI(0),
                      WordU(0x80FF0000u), WordU(0), WordI(-1)});
    at = simpleTrack("ZVAudioTrack", "snd", 1.0f);
    at = ExpectWords(r, at, {WordI(2), WordI(-1), WordI(1)});
    at = simpleTrack("ZVInstanceTrack", "inst", 2.0f);
    at = ExpectWords(r, at, {WordI(5)});
    at = simpleTrack("ZVSequenceTrack", "nest", 3.0f);
    at = ExpectWords(r, at, {WordI(0)});
    at = simpleTrack("ZVSpriteFramesTrack", "frames", 4.0f);
    at = ExpectWords(r, at, {WordI(7)});
    at = simpleTrack("ZVBoolTrack", "on", 5.0f);
    at = ExpectWords(r, at, {WordI(256)});
    at = ExpectWords(r, at,
                     {WordText("ZVStringTrack"), WordText("str"), WordI(0), WordI(0), WordU(0), WordI(0), WordI(0),
                      WordI(0), WordU(1), WordF(6.0f), WordF(1.0f), WordU(0), WordU(0), WordI(2), WordI(0),
                      WordText("s"), WordI(1), WordText(std::nullopt)});
    // Text: wrap, then the alignment word (horizontal in the low byte, vertical above), then the font.
    at = simpleTrack("ZVTextTrack", "txt", 7.0f);
    at = ExpectWords(r, at, {WordText("hi"), WordI(1), WordU(0x0102), WordI(3)});
    at = ExpectWords(
        r, at,
        {WordText("ZVClipMaskTrack"),    WordText("clip"), WordI(0), WordI(0), WordU(0), WordI(0), WordI(0), WordI(2),
         WordText("ZVClipMask_Mask"),    WordText("mask"), WordI(0), WordI(0), WordU(0), WordI(0), WordI(0), WordI(0),
         WordText("ZVClipMask_Subject"), WordText("subj"), WordI(0), WordI(0), WordU(0), WordI(0), WordI(0), WordI(0)});
    // Event functions, then the moments: a count of 0 has no name, a count of 3 only one.
    at = ExpectWords(r, at,
                     {WordI(2), WordI(0), WordText("scr_create"), WordI(-1), WordText(std::nullopt), WordI(1),
                      WordF(1.0f), WordF(1.0f), WordU(0), WordU(0), WordI(3), WordI(0), WordI(1),
                      WordText("scr_moment"), WordI(1), WordI(0), WordI(2), WordI(3), WordText("scr_many")});
    // The cursor must end on the chunk's last byte, which rules out trailing data after the
    // moments.
    EXPECT_EQ(at, chunk.body + chunk.length);
}

TEST(SequenceChunks, RefusesKeysThatDoNotBelongWhereTheyStand)
{
    struct Case {
        const char* name;
        SequenceEntry sequence;
    };
    SequenceEntry wrongTrackKey;
    wrongTrackKey.tracks = {Track(SequenceTrackKind::Graphic, "g", {Keyframe(0.0f, {{0, BoolKeyEntry{1}}})})};
    SequenceEntry keysWithoutStore;
    // The keyframe has no keys at all, so the refusal must come from the keyframe standing on a
    // group and not from a payload.
    keysWithoutStore.tracks = {Track(SequenceTrackKind::Group, "g", {Keyframe(0.0f, {})})};
    SequenceEntry trackKeyAsMessage;
    trackKeyAsMessage.messages = {Keyframe(0.0f, {{0, GraphicKeyEntry{1}}})};
    SequenceEntry messageAsMoment;
    messageAsMoment.moments = {Keyframe(0.0f, {{0, MessageKeyEntry{{"m"}}}})};
    SequenceEntry unknownKind;
    // The track has no keyframes, which leaves its kind as the only ground for refusal.
    unknownKind.tracks = {Track(static_cast<SequenceTrackKind>(12), "t")};
    const Case cases[] = {{"key of another track kind", wrongTrackKey},
                          {"keyframes on a group", keysWithoutStore},
                          {"track key among the messages", trackKeyAsMessage},
                          {"message among the moments", messageAsMoment},
                          {"unknown kind", unknownKind}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own builder. A builder with a chunk still open throws
        // std::logic_error on the next BeginChunk, which would let a later case pass for the wrong
        // reason.
        GameFileBuilder b;
        EXPECT_THROW(WriteSequences(b, {c.sequence}), std::logic_error);
    }
}

TEST(SequenceChunks, ATypeNameOverrideIsWrittenInPlaceOfTheKindsOwn)
{
    SequenceEntry s;
    SequenceTrackEntry track = Track(SequenceTrackKind::Bool, "b", {Keyframe(0.0f, {{0, BoolKeyEntry{1}}})});
    track.typeName = "ZVNoSuchTrack";
    s.tracks = {track};
    const std::vector<uint8_t> bytes = Build({}, {s});
    const GameFileReader r(bytes);
    // The offset table starts one word into the chunk, behind the leading version word, hence the
    // + 4.
    const uint32_t record = r.OffsetTable(r.Get("SEQN").body + 4).at(0);
    // The first track starts at byte 40, after ten words: the name, seven settings, a message
    // count of 0 and a track count of 1.
    EXPECT_EQ(r.Text(r.U32(record + 40)), "ZVNoSuchTrack");
    // The override belongs to the one track entry; asking for a kind's own name is a separate
    // lookup that still gives the regular spelling.
    EXPECT_EQ(SequenceTrackTypeName(SequenceTrackKind::ClipMaskSubject), "ZVClipMask_Subject");
}
