/*
 * Loads damaged sequence and curve chunks and checks that the load stops with a printed error and
 * leaves nothing of the bad chunk in the global tables. Build writes a small game file in memory
 * and notes where the two chunks lie; a test then cuts the length or patches a word, and LoadChunk
 * runs the loader on that one chunk and returns what was printed. The last two tests differ: one
 * goes through LoadGame to see the whole load stop, the other checks a good load that changes the
 * image.
 */
#include "Files/TimeLine/AnimCurve_Load.h"
#include "Files/TimeLine/Sequence_Load.h"
#include "SequenceLoadSupport.h"

#include <cstring>
#include <functional>

namespace {
// A built file with its sequence and curve chunks, loaded chunk by chunk by the tests.
struct BuiltChunks {
    std::vector<uint8_t> file;
    uint32_t sequenceBody = 0, sequenceLength = 0;
    uint32_t curveBody = 0, curveLength = 0;

    uint8_t* Image() { return file.data(); }
    // Writes one word at an absolute file offset, not one relative to a record. It is copied as
    // bytes because the offset need not be aligned for a uint32_t; the caller must keep at + 4
    // within the file.
    void Patch(uint32_t at, uint32_t word) { std::memcpy(file.data() + at, &word, 4); }
    uint32_t Word(uint32_t at) const
    {
        uint32_t word;
        std::memcpy(&word, file.data() + at, 4);
        return word;
    }
    // The file offset of sequence entry i's record.
    uint32_t SequenceRecord(uint32_t i) const { return Word(sequenceBody + 8 + 4 * i); }
    // A body starts with two words, the second being the entry count, followed by one file offset
    // per entry; the offset of entry 2 is therefore found at body + 16.
    uint32_t CurveRecord(uint32_t i) const { return Word(curveBody + 8 + 4 * i); }
};

BuiltChunks Build(const std::vector<std::optional<SequenceEntry>>& sequences,
                  const std::vector<std::optional<AnimCurveEntry>>& curves)
{
    GameFileBuilder b;
    WriteAnimCurves(b, curves);
    WriteSequences(b, sequences);
    b.StringChunk();
    BuiltGameFile built = b.Finish();
    BuiltChunks chunks;
    chunks.file = built.bytes;
    // An extra byte behind the file; LoadChunk leaves it out of the size it passes on, hence the
    // size() - 1 there.
    chunks.file.push_back(0);
    const ChunkLayout* sequence = built.Find("SEQN");
    const ChunkLayout* curve = built.Find("ACRV");
    chunks.sequenceBody = sequence->offset + 8;
    chunks.sequenceLength = sequence->length;
    chunks.curveBody = curve->offset + 8;
    chunks.curveLength = curve->length;
    return chunks;
}

uint32_t TagOf(const char* tag)
{
    // Takes the first four bytes of the tag in memory order, as copying the word out of the file
    // would, so the tag must have at least four characters.
    uint32_t word;
    std::memcpy(&word, tag, 4);
    return word;
}

// Loads one chunk of the file as the dispatcher would; what it printed.
std::string LoadChunk(BuiltChunks& chunks, const char* tag, uint32_t length, bool expectLoaded)
{
    Form_BeginLoad(chunks.Image(), static_cast<uint32_t>(chunks.file.size() - 1));
    // The error text names the current chunk, so this has to be set before the loader runs; it is
    // cleared again below.
    Form_SetCurrentChunk(TagOf(tag));
    PrintedText printed;
    const bool sequences = std::strcmp(tag, "SEQN") == 0;
    uint8_t* body = chunks.Image() + (sequences ? chunks.sequenceBody : chunks.curveBody);
    // The length is the caller's, so a test can shorten the chunk while the image keeps the bytes
    // behind the cut.
    const FormChunk chunk{chunks.Image(), static_cast<uint32_t>(chunks.file.size() - 1), body, length};
    const bool loaded = sequences ? Sequence_Load(chunk) : AnimCurve_Load(chunk);
    EXPECT_EQ(loaded, expectLoaded);
    // The flag has to speak for this load alone, since the truncation tests run a good load right
    // after many failed ones.
    EXPECT_EQ(Form_LoadFailed(), !expectLoaded);
    Form_SetCurrentChunk(0);
    return printed.Take();
}

// A sequence that uses every part of the record: messages, tracks of each section with tags,
// owned curves, sub-tracks and keys with curves of their own, event functions and moments.
SequenceEntry RichSequence()
{
    AnimCurveEntry own;
    own.channels = {ChannelThrough(2, {{0, 0}, {1, 1}})};
    SequenceEntry sequence;
    sequence.name = "seq_rich";
    sequence.length = 10;
    sequence.messages = {KeyAt(1, MessageKeyEntry{{"a", "b"}})};
    SequenceTrackEntry real;
    real.kind = SequenceTrackKind::Real;
    real.tags = {{0, 99}, {1, 0}};
    SequenceOwnedResource curve;
    curve.curve = own;
    real.ownedResources = {curve};
    real.keyframes = {KeyAt(0, RealKeyEntry{1.0f, -1, own})};
    SequenceTrackEntry text;
    text.kind = SequenceTrackKind::Text;
    text.keyframes = {KeyAt(0, TextKeyEntry{"words", 1, 0, 0, -1})};
    SequenceTrackEntry group;
    group.kind = SequenceTrackKind::Group;
    // The real and text tracks sit below the group, so a cut chunk also ends inside sub-tracks and
    // the records they own.
    group.subTracks = {real, text};
    sequence.tracks = {group};
    sequence.eventFunctions = {{0, "fn"}};
    sequence.moments = {KeyAt(2, MomentKeyEntry{"fn", std::nullopt})};
    return sequence;
}

AnimCurveEntry RichCurve()
{
    AnimCurveEntry curve;
    curve.name = "curve_rich";
    curve.channels = {ChannelThrough(0, {{0, 1}, {1, 2}}), ChannelThrough(1, {{0, 0}, {0.5f, 1}, {1, 0}})};
    return curve;
}

bool TablesEmpty()
{
    return g_SequenceManager.sequenceCount == 0 && g_AnimCurveManager.curveCount == 0;
}

constexpr const char* kSequenceError = "Error on load\nChunk SEQN: ";
constexpr const char* kCurveError = "Error on load\nChunk ACRV: ";
} // namespace

TEST_F(SequenceLoadTest, EveryTruncationOfTheSequenceChunkIsALoadErrorThatLeavesNothing)
{
    BuiltChunks chunks = Build({RichSequence()}, {});
    for (uint32_t length = 0; length < chunks.sequenceLength; ++length) {
        SCOPED_TRACE(length);
        const std::string printed = LoadChunk(chunks, "SEQN", length, false);
        EXPECT_EQ(printed.rfind(kSequenceError, 0), 0u) << printed;
        // A cut late in the record comes after the owned curve's data, so neither table may keep
        // an entry from the part that was read.
        EXPECT_TRUE(TablesEmpty());
    }
    // The same bytes at full length load, so the errors above came from the cut alone. Only the
    // owned curve takes a table slot; the one embedded in the real key does not.
    LoadChunk(chunks, "SEQN", chunks.sequenceLength, true);
    EXPECT_EQ(g_SequenceManager.sequenceCount, 1);
    EXPECT_EQ(g_AnimCurveManager.curveCount, 1) << "the owned curve";
    CollectEverything();
}

TEST_F(SequenceLoadTest, EveryTruncationOfTheCurveChunkIsALoadErrorThatLeavesNothing)
{
    BuiltChunks chunks = Build({}, {RichCurve(), std::nullopt, RichCurve()});
    for (uint32_t length = 0; length < chunks.curveLength; ++length) {
        SCOPED_TRACE(length);
        const std::string printed = LoadChunk(chunks, "ACRV", length, false);
        EXPECT_EQ(printed.rfind(kCurveError, 0), 0u) << printed;
        EXPECT_TRUE(TablesEmpty());
    }
    LoadChunk(chunks, "ACRV", chunks.curveLength, true);
    EXPECT_EQ(g_AnimCurveManager.curveCount, 3);
}

TEST_F(SequenceLoadTest, BadSequenceDataNamesTheEntryAndWhatIsWrong)
{
    struct Case {
        const char* what;
        std::function<void(BuiltChunks&)> breakIt;
        std::string message;
    };
    // In the rich sequence's record: 36 bytes of fixed part, one message keyframe of 20 bytes
    // and a payload of 16, then the track count and the group track's record.
    constexpr uint32_t kTrackCount = 36 + 36;
    // Counts are read as signed and offsets as unsigned, which the messages show: 0xFFFFFFFE gives
    // the count -2, while 0xFFFFFF00 gives the offset 4294967040. A negative count must be refused
    // just like one that is too large.
    const Case cases[] = {
        {"a track count past the chunk", [](BuiltChunks& c) { c.Patch(c.SequenceRecord(0) + kTrackCount, 0x7FFFFFFF); },
         "sequence 0: the track count 2147483647 does not fit in the chunk"},
        {"a negative track count", [](BuiltChunks& c) { c.Patch(c.SequenceRecord(0) + kTrackCount, 0xFFFFFFFF); },
         "sequence 0: the track count -1 does not fit in the chunk"},
        {"a negative message count", [](BuiltChunks& c) { c.Patch(c.SequenceRecord(0) + 32, 0xFFFFFFFE); },
         "sequence 0: the broadcast-message keyframe count -2 does not fit in the chunk"},
        {"a sequence count past the chunk", [](BuiltChunks& c) { c.Patch(c.sequenceBody + 4, 1000); },
         "the sequence count 1000 does not fit in the chunk"},
        {"a record outside the chunk", [](BuiltChunks& c) { c.Patch(c.sequenceBody + 8, 4); },
         "sequence 0: its record at offset 4 lies outside the chunk"},
        {"a name outside the file", [](BuiltChunks& c) { c.Patch(c.SequenceRecord(0), 0xFFFFFF00); },
         "sequence 0: the sequence name at offset 4294967040 does not lie in the file"},
        {"a track without a type name", [](BuiltChunks& c) { c.Patch(c.SequenceRecord(0) + kTrackCount + 4, 0); },
         "sequence 0: a track has no type name"},
        {"a track type name that names no kind",
         [](BuiltChunks& c) {
             // The group's type name points one character further: "VGroupTrack".
             const uint32_t at = c.SequenceRecord(0) + kTrackCount + 4;
             // The word stays an offset of a terminated string, so the checks on the name pass and
             // the lookup of the kind has to refuse it.
             c.Patch(at, c.Word(at) + 1);
         },
         "sequence 0: a track's type name \"VGroupTrack\" names no track kind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuiltChunks chunks = Build({RichSequence()}, {});
        c.breakIt(chunks);
        EXPECT_EQ(LoadChunk(chunks, "SEQN", chunks.sequenceLength, false), kSequenceError + c.message + "\n");
        EXPECT_TRUE(TablesEmpty());
    }
}

TEST_F(SequenceLoadTest, BadCurveDataNamesTheEntryAndWhatIsWrong)
{
    struct Case {
        const char* what;
        std::function<void(BuiltChunks&)> breakIt;
        std::string message;
    };
    // The empty entry 1 keeps its number, so the third entry reports as curve 2. Its point count
    // is the fourth word of the first channel, which starts 12 bytes into the record. 0x40000000
    // times 4 is 0 in 32 bits, so a size worked out in 32-bit arithmetic would seem to fit.
    const Case cases[] = {
        {"a channel count past the chunk", [](BuiltChunks& c) { c.Patch(c.CurveRecord(0) + 8, 5000); },
         "curve 0: the curve channel count 5000 does not fit in the chunk"},
        {"a point count past the chunk", [](BuiltChunks& c) { c.Patch(c.CurveRecord(2) + 12 + 12, 0x40000000); },
         "curve 2: the curve point count 1073741824 does not fit in the chunk"},
        {"a channel name outside the file", [](BuiltChunks& c) { c.Patch(c.CurveRecord(0) + 12, 0xFFFFFFF0); },
         "curve 0: the curve channel name at offset 4294967280 does not lie in the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuiltChunks chunks = Build({}, {RichCurve(), std::nullopt, RichCurve()});
        c.breakIt(chunks);
        EXPECT_EQ(LoadChunk(chunks, "ACRV", chunks.curveLength, false), kCurveError + c.message + "\n");
        EXPECT_TRUE(TablesEmpty());
    }
}

TEST_F(SequenceLoadTest, TracksNestedTooDeepAreALoadError)
{
    SequenceTrackEntry track;
    // Each round wraps the track built so far in a new parent; 300 rounds give 301 levels, well
    // past the limit of 256.
    for (int i = 0; i < 300; ++i) {
        SequenceTrackEntry outer;
        outer.subTracks = {track};
        track = outer;
    }
    SequenceEntry sequence;
    sequence.tracks = {track};
    BuiltChunks chunks = Build({sequence}, {});
    EXPECT_EQ(LoadChunk(chunks, "SEQN", chunks.sequenceLength, false),
              std::string(kSequenceError) + "sequence 0: tracks are nested more than 256 deep\n");
    EXPECT_TRUE(TablesEmpty());
}

TEST_F(SequenceLoadTest, TheDispatcherStopsAtABadSequenceChunk)
{
    SequenceEntry good;
    good.name = "seq_good";
    SequenceEntry bad;
    SequenceTrackEntry track;
    track.typeName = "ZVBogusTrack";
    bad.tracks = {track};
    PrintedText printed;
    // Curves are loaded before sequences, so when the second sequence fails the curve is already
    // in place and stays, while the good first sequence goes too.
    EXPECT_FALSE(LoadGame({good, bad}, {RichCurve()}));
    EXPECT_NE(printed.Take().find("Error on load\nChunk SEQN: sequence 1: a track's type name \"ZVBogusTrack\" "
                                  "names no track kind\n"),
              std::string::npos);
    EXPECT_EQ(g_SequenceManager.sequenceCount, 0) << "no sequence of the bad chunk stays";
    EXPECT_EQ(g_AnimCurveManager.curveCount, 1) << "the curve chunk before it was good";
}

TEST_F(SequenceLoadTest, SnappedEventFramesAreWrittenBackIntoTheImage)
{
    SequenceEntry sequence;
    sequence.length = 30;
    // 29.9999 lies close enough to the sequence length of 30 to snap to it, and the keyframe
    // length of 7 must become 0.
    sequence.messages = {KeyAt(29.9999f, MessageKeyEntry{{"end"}}, 7.0f)};
    BuiltChunks chunks = Build({sequence}, {});
    // The first message keyframe follows the 36-byte fixed part of the record; its first two words
    // are the frame and the length.
    const uint32_t header = chunks.SequenceRecord(0) + 36;
    LoadChunk(chunks, "SEQN", chunks.sequenceLength, true);
    float frame = 0.0f;
    std::memcpy(&frame, chunks.Image() + header, 4);
    EXPECT_EQ(frame, 30.0f);
    EXPECT_EQ(chunks.Word(header + 4), 0u) << "the length word";
}
