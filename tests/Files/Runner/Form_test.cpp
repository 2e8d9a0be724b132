/*
 * Checks how a game file in memory is taken apart: the container check, the walk over its chunks
 * and the tables kept from them. A test describes a file with GameFileWriter, Dispatch builds it
 * into m_file and hands it to ProcessGameChunks, and the test compares the console texts and the
 * global tables. Failures come in kinds: a broken container fails before any chunk is walked, a
 * bad table stops the walk at its chunk, and an unknown tag fails the load but lets the walk go
 * on.
 */
#include "Files/Runner/GameFileWriter.h"
#include "Files/Language/Language_Manager.h"
#include "Files/Runner/LoaderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {
// Declared apart from its definition because GCC does not take the attribute after the parameter
// list of a definition. With it the compiler checks the arguments against the format.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    // vsnprintf cuts the result at 1023 characters and still ends it with a NUL, so a longer text
    // would come back shortened.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The tag's four characters read as one integer in the machine's byte order, as the "unknown
// Chunk" message prints them with %d. On a little-endian machine "ABCD" is 0x44434241, printed as
// 1145258561.
int32_t TagValue(const char* tag)
{
    uint32_t value;
    std::memcpy(&value, tag, 4);
    return static_cast<int32_t>(value);
}

class FormTest : public LoaderTest {
protected:
    bool Dispatch(const GameFileWriter& writer)
    {
        m_file = writer.Build();
        return ProcessGameChunks(m_file.data(), static_cast<uint32_t>(m_file.size()));
    }
    // Call it after Dispatch: the line holds the address and size of m_file, and both change when
    // a new file is built.
    std::string StartLine() const
    {
        return Format("initialise everything! %p, %u\n", static_cast<const void*>(m_file.data()),
                      static_cast<unsigned>(m_file.size()));
    }

    // Has to outlive the checks on kept tables, because g_TexturePageEntries points into these
    // bytes instead of holding a copy.
    std::vector<uint8_t> m_file;
};

// Body layout: a u32 count, then one u32 file offset per name. A null name becomes offset 0 but
// still counts.
void AddFeatures(GameFileWriter& w, const std::vector<const char*>& names)
{
    ChunkBody& feat = w.Chunk("FEAT");
    feat.U32(static_cast<uint32_t>(names.size()));
    for (const char* name : names)
        feat.Text(name);
}
} // namespace

TEST_F(FormTest, PrintsEveryChunkAndSkipsThoseOfLengthZero)
{
    GameFileWriter w;
    w.Chunk("OPTN"); // length 0: an options loader would call it too short
    w.Chunk("DAFL").Zeros(12);
    AddFeatures(w, {"one"});

    EXPECT_TRUE(Dispatch(w));
    // The writer adds STRG by itself because FEAT refers to a text. Its 16 bytes are the count,
    // one table entry, the length word of "one" and its four bytes with the NUL.
    EXPECT_EQ(ErrorText(), StartLine() + "Process Chunk: OPTN   0  (0.00MB)\n"
                                         "Process Chunk: DAFL   12  (0.00MB)\n"
                                         "Process Chunk: FEAT   8  (0.00MB)\n"
                                         "Process Chunk: STRG   16  (0.00MB)\n");
    EXPECT_EQ(DebugText(), "");
    EXPECT_TRUE(Feature_IsNamed("one"));
}

TEST_F(FormTest, ShowsChunkSizesInMegabytesWithTwoDecimals)
{
    GameFileWriter w;
    w.Chunk("DAFL").Zeros(2097152);
    w.Chunk("HELP").Zeros(1572864);
    EXPECT_TRUE(Dispatch(w));
    // A megabyte is 1048576 bytes here: 2097152 gives 2.00, where a divisor of one million would
    // give 2.10. No text is used, so no STRG line follows.
    EXPECT_EQ(ErrorText(), StartLine() + "Process Chunk: DAFL   2097152  (2.00MB)\n"
                                         "Process Chunk: HELP   1572864  (1.50MB)\n");
}

TEST_F(FormTest, UnknownTagsAreReportedAndEveryKnownChunkStillLoads)
{
    GameFileWriter w;
    w.Chunk("ABCD").U32(1);
    AddFeatures(w, {"first"});
    w.Chunk("WXYZ").U32(2);
    w.Chunk("GLOB").U32(1).U32(7);

    // The result is false although loading went on: FEAT lies behind the first unknown tag and
    // GLOB behind the second, and both are checked below.
    EXPECT_FALSE(Dispatch(w));
    EXPECT_EQ(DebugText(),
              Format("unknown Chunk ABCD:%d\nunknown Chunk WXYZ:%d\n", TagValue("ABCD"), TagValue("WXYZ")));
    EXPECT_TRUE(Feature_IsNamed("first"));
    ASSERT_EQ(g_GlobalInitCode.count, 1u);
    EXPECT_EQ(g_GlobalInitCode.Get(0), 7u);
}

TEST_F(FormTest, AFileWithOtherMagicButTheRightLengthLoads)
{
    GameFileWriter w;
    // The four magic bytes do not decide whether a file loads; the length word after them does.
    w.magic = "ABCD";
    AddFeatures(w, {"x"});
    EXPECT_TRUE(Dispatch(w));
    EXPECT_TRUE(Feature_IsNamed("x"));
}

// A FEAT chunk (8 bytes) and a GLOB chunk (4 bytes): 36 bytes in all, GLOB's header at 24.
GameFileWriter SmallFile()
{
    GameFileWriter w;
    w.Chunk("FEAT").U32(1).U32(0);
    w.Chunk("GLOB").U32(0);
    return w;
}

TEST_F(FormTest, BrokenContainersFailWithTheirReasonAndLoadNothing)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> (*make)();
        std::string message;
    };
    const Case cases[] = {
        {"length word one short",
         [] {
             GameFileWriter w = SmallFile();
             // One less than the correct value, which is the file size without the 8-byte
             // container header: 36 - 8 = 28.
             w.lengthWord = 27;
             return w.Build();
         },
         "the length word 27 does not match the file size 36"},
        {"byte-swapped container",
         [] {
             GameFileWriter w = SmallFile();
             w.magic = "MROF";
             // 28 with its bytes reversed, 0x1C000000, which reads as 469762048. The file is
             // refused for this length and not for its magic.
             w.lengthWord = 0x1C000000;
             return w.Build();
         },
         "the length word 469762048 does not match the file size 36"},
        {"shorter than a header",
         [] {
             std::vector<uint8_t> f = SmallFile().Build();
             f.resize(6);
             return f;
         },
         "a file of 6 bytes is too short for a container"},
        {"no chunks",
         [] {
             std::vector<uint8_t> f = SmallFile().Build();
             f.resize(8);
             // Low byte of the little-endian length word, 28 before. With 0 it agrees with the 8
             // bytes left, so the length check passes and the lack of chunks is what gets
             // reported.
             f[4] = 0;
             return f;
         },
         "the file holds no chunks"},
        {"chunk longer than the file",
         [] {
             GameFileWriter w = SmallFile();
             // GLOB's body starts at 24 + 8 = 32, which leaves 4 bytes of the 36.
             w[1].lengthWord = 9;
             return w.Build();
         },
         "chunk GLOB at offset 24 has a length of 9 bytes but only 4 follow"},
        {"chunk length near 4 GiB",
         [] {
             GameFileWriter w = SmallFile();
             // Guards against a wrapping sum: the body starts at 16, and 16 + 0xFFFFFFFC is 12 in
             // 32 bits, which would seem to lie inside the file. The length has to be compared
             // with the 20 bytes that remain.
             w[0].lengthWord = 0xFFFFFFFC;
             return w.Build();
         },
         "chunk FEAT at offset 8 has a length of 4294967292 bytes but only 20 follow"},
        {"cut chunk header",
         [] {
             std::vector<uint8_t> f = SmallFile().Build();
             f.insert(f.end(), {'R', 'A', 'S', 'P'});
             // Raises the length word from 28 to 32 to match the 40 bytes, so that the check gets
             // as far as the lone tag at 36, which has no length word behind it.
             f[4] += 4;
             return f;
         },
         "the chunk header at offset 36 runs past the end of the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetLoaderState();
        ClearConsoles();
        m_file = c.make();
        EXPECT_FALSE(ProcessGameChunks(m_file.data(), static_cast<uint32_t>(m_file.size())));
        EXPECT_EQ(DebugText(), "Error on load\n" + c.message + "\n");
        // Holds even where the fault lies in the second chunk: the container is checked to its end
        // before the first chunk is processed.
        EXPECT_EQ(ErrorText(), StartLine()) << "no chunk is walked";
        EXPECT_EQ(g_GlobalInitCode.indices, nullptr);
        EXPECT_TRUE(Form_LoadFailed());
    }
}

TEST_F(FormTest, NullDataIsAFailure)
{
    EXPECT_FALSE(ProcessGameChunks(nullptr, 100));
    // m_file plays no part here, so the line is formatted directly. A nullptr passed through the
    // variable arguments arrives as a void pointer, as %p needs.
    EXPECT_EQ(ErrorText(), Format("initialise everything! %p, %u\n", nullptr, 100u));
}

TEST_F(FormTest, KeepsTheCodeListsTexturePageEntriesAndFeatureNames)
{
    GameFileWriter w;
    w.Chunk("GLOB").U32(2).U32(5).U32(9);
    w.Chunk("ZVEN").U32(1).U32(3);
    w.Chunk("TPAG").U32(2).U32(0).U32(1234);
    AddFeatures(w, {"alpha", nullptr, "beta"});
    ASSERT_TRUE(Dispatch(w));

    ASSERT_EQ(g_GlobalInitCode.count, 2u);
    EXPECT_EQ(g_GlobalInitCode.Get(0), 5u);
    EXPECT_EQ(g_GlobalInitCode.Get(1), 9u);
    ASSERT_EQ(g_GameEndCode.count, 1u);
    EXPECT_EQ(g_GameEndCode.Get(0), 3u);
    ASSERT_EQ(g_TexturePageEntries.count, 2u);
    EXPECT_EQ(g_TexturePageEntries.Get(1), 1234u);
    // TPAG is chunk 2 and its body lies at 8 + 20 + 16 + 8 = 52; the entries start at 56, behind
    // the count.
    EXPECT_EQ(g_TexturePageEntries.indices, m_file.data() + w.BodyOffset(2) + 4) << "kept in the file, not copied";
    EXPECT_EQ(g_TexturePageEntries.file.Data(), m_file.data()) << "with the file its offsets point into";
    EXPECT_EQ(g_TexturePageEntries.file.Size(), m_file.size());

    EXPECT_TRUE(Feature_IsNamed("alpha"));
    EXPECT_TRUE(Feature_IsNamed("beta"));
    EXPECT_FALSE(Feature_IsNamed("alph"));
    EXPECT_FALSE(Feature_IsNamed(""));
    EXPECT_FALSE(Feature_IsNamed(nullptr));

    FreeGameData();
    EXPECT_EQ(g_GlobalInitCode.count, 0u);
    EXPECT_FALSE(Feature_IsNamed("alpha"));
}

TEST_F(FormTest, BadKeptTablesStopTheLoadAtTheirChunk)
{
    struct Case {
        const char* name;
        void (*add)(GameFileWriter&);
        std::string message;
    };
    // The count of 2^30 is chosen because four bytes for each entry make 2^32, which wraps to 0 in
    // 32 bits and would seem to fit. In the last case w.Count() is already 1, the index of the
    // ZZZZ chunk added in the loop; Build fills in its body offset, 8 + 16 + 8 = 32.
    const Case cases[] = {
        {"GLOB count beyond its chunk", [](GameFileWriter& w) { w.Chunk("GLOB").U32(2).U32(1); },
         "Chunk GLOB: the count does not fit the chunk of 8 bytes"},
        {"ZVEN count of 2^30", [](GameFileWriter& w) { w.Chunk("ZVEN").U32(0x40000000).U32(1); },
         "Chunk ZVEN: the count does not fit the chunk of 8 bytes"},
        {"TPAG shorter than its count", [](GameFileWriter& w) { w.Chunk("TPAG").U16(1); },
         "Chunk TPAG: the count does not fit the chunk of 2 bytes"},
        {"feature name outside the file", [](GameFileWriter& w) { w.Chunk("FEAT").U32(1).U32(0x7FFFFFFF); },
         "Chunk FEAT: the feature name at offset 2147483647 does not lie in the file"},
        {"feature name without its end",
         [](GameFileWriter& w) {
             // The body of the chunk that ends the file, which holds no NUL.
             w.Chunk("FEAT").U32(1).Ref(w.Count(), 0);
         },
         "Chunk FEAT: the feature name at offset 32 does not lie in the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetLoaderState();
        ClearConsoles();
        GameFileWriter w;
        c.add(w);
        w.Chunk("ZZZZ").Raw("abc", 3); // never reached: the walk stops at the bad chunk
        EXPECT_FALSE(Dispatch(w));
        // Comparing the whole text also shows that the walk ended, since ZZZZ would have added an
        // "unknown Chunk" line.
        EXPECT_EQ(DebugText(), "Error on load\n" + c.message + "\n");
        EXPECT_EQ(ErrorText().find("ZZZZ"), std::string::npos);
    }
}

TEST_F(FormTest, NineSliceChunksAreNotHandledYet)
{
    GameFileWriter w;
    w.Chunk("NINE").U32(0);
    EXPECT_TRUE(Dispatch(w));
    EXPECT_EQ(DebugText(), "Nine-slice resource type not handled yet\n");
}

TEST_F(FormTest, KnownChunksOfOtherLoadersAreAccepted)
{
    const char* tags[] = {"LANG", "EXTN", "SOND", "AGRP", "SPRT", "BGND", "PATH", "SCPT", "SHDR", "FONT",
                          "TMLN", "OBJT", "FEDS", "ACRV", "SEQN", "TAGS", "ROOM", "EMBI", "TGIN", "CODE",
                          "VARI", "FUNC", "STRG", "TXTR", "AUDO", "DAFL", "HELP", "STAT", "RASP", "PSPS"};
    GameFileWriter w;
    // Three zero words: the shortest well-formed body of the chunks that read counts.
    for (const char* tag : tags)
        w.Chunk(tag).U32(0).U32(0).U32(0);
    EXPECT_TRUE(Dispatch(w));
    // The object loader's timing line is all the debug console says: no chunk is refused.
    const std::string said = DebugText();
    // The measured time differs from run to run, so the start of the line and the number of lines
    // are checked instead of the full text.
    EXPECT_TRUE(said.starts_with("Collision Event time(microsecs)=")) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

TEST_F(FormTest, LocalisationTablesLoadThroughTheDispatcherAndBadOnesFailTheLoad)
{
    GameFileWriter good;
    good.Chunk("LANG").U32(1).U32(1).U32(1).U32(0).U32(0).U32(0).U32(0);
    EXPECT_TRUE(Dispatch(good));
    EXPECT_EQ(g_LanguageCount, 1);
    EXPECT_EQ(g_LanguageEntryCount, 1);
    EXPECT_EQ(g_CurrentLanguage, 0);

    GameFileWriter lying;
    lying.Chunk("LANG").U32(1).U32(1000).U32(1000);
    EXPECT_FALSE(Dispatch(lying));
    // The first load left this at 1, so 0 shows that a failed load does not keep the earlier
    // tables.
    EXPECT_EQ(g_LanguageCount, 0);
    EXPECT_NE(DebugText().find("Chunk LANG: bad localisation tables"), std::string::npos) << DebugText();
    Language_Free();
}

TEST_F(FormTest, LoadGameDataDispatchesTheFileInMemory)
{
    GameFileWriter w;
    AddFeatures(w, {"kept"});
    std::vector<uint8_t> file = w.Build();
    // Taken before the extra zero byte is added, so the size matches the container's length word.
    g_GameFileSize = static_cast<uint32_t>(file.size());
    file.push_back(0);
    // Fetched after push_back, which may move the buffer.
    g_pGameFile = file.data();

    EXPECT_TRUE(LoadGameData());
    EXPECT_EQ(ErrorText().rfind("LoadGameData()\ninitialise everything! ", 0), 0u);
    EXPECT_TRUE(Feature_IsNamed("kept"));
    // The buffer dies with this test, so the global must not go on pointing to it.
    g_pGameFile = nullptr;
    g_GameFileSize = 0;
}

TEST_F(FormTest, StringsAreReadOnlyInsideTheFile)
{
    uint8_t data[] = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'h', 'i', 0, 'x'};
    Form_BeginLoad(data, sizeof data);
    const ByteReader file(data, sizeof data);
    // A non-null marker, so that the null check below proves the call wrote to it.
    const char* text = reinterpret_cast<const char*>(1);
    EXPECT_TRUE(Form_ReadString(file, 0, &text, "name"));
    EXPECT_EQ(text, nullptr) << "offset 0 is no text";
    EXPECT_TRUE(Form_ReadString(file, 8, &text, "name"));
    EXPECT_STREQ(text, "hi");
    EXPECT_FALSE(Form_LoadFailed());
    // A reader of 10 bytes covers 'h' and 'i' at 8 and 9 but not the NUL at 10.
    EXPECT_FALSE(Form_ReadString(ByteReader(data, 10), 8, &text, "name")) << "its end lies past the file it is read in";
    EXPECT_EQ(text, nullptr);
    // Starts over, so that the failure and the message checked below come from the read at offset
    // 11 alone.
    Form_BeginLoad(data, sizeof data);
    ClearConsoles();

    // Offset 11 is the last byte: it lies in the file, but no NUL follows it.
    EXPECT_FALSE(Form_ReadString(file, 11, &text, "name"));
    EXPECT_EQ(text, nullptr);
    EXPECT_TRUE(Form_LoadFailed());
    EXPECT_EQ(DebugText(), "Error on load\nthe name at offset 11 does not lie in the file\n");
}
