// The "EXTN" chunk as the loader reads it: packages, files, functions and options, the lookups and
// option queries over them, and chunks whose offsets, counts or ids do not fit.
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Value.h"
#include "Files/Extension/Extension_Class.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/GameFile/GameFile_Form.h"
#include "support/GameFileBuilder_Extension.h"
#include "support/GameFileBuilder_Faults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Builds a game file in memory from the entries a test gives, runs the loader over its "EXTN"
// chunk and leaves the packages in the global g_ExtensionPackages for the lookups to query. Load
// does the building and keeps the outcome in m_built. LoadBytes does the loading and finds the
// chunk through m_built, so a test that loads altered bytes has to call Load first and leave the
// chunk where it was.
class ExtensionChunk : public testing::Test {
protected:
    // The package list is global, so without this a test would begin with the packages of the one
    // before it in the same process.
    void TearDown() override { g_ExtensionPackages.clear(); }

    // Writes the packages and loads the chunk; false when the load failed.
    bool Load(const std::vector<std::optional<ExtensionPackageEntry>>& packages)
    {
        GameFileBuilder b;
        WriteExtensions(b, packages);
        b.StringChunk();
        m_built = b.Finish();
        return LoadBytes(m_built.bytes);
    }

    // Takes the bytes by value, so m_built.bytes stays intact and one good build can be broken in
    // several ways.
    bool LoadBytes(std::vector<uint8_t> bytes)
    {
        m_file = std::move(bytes);
        // A zero byte is kept behind the contents; the loader is given the size without it.
        m_file.push_back(0);
        const ChunkLayout* chunk = m_built.Find("EXTN");
        Form_BeginLoad(m_file.data(), static_cast<uint32_t>(m_file.size() - 1));
        uint32_t length = 0;
        // The chunk's offset is that of its tag: 4 bytes of tag, 4 of length, then the contents at
        // offset + 8.
        std::memcpy(&length, m_file.data() + chunk->offset + 4, 4);
        // Keeps the length handed to the loader inside m_file even when the bytes under test carry
        // a length that reaches past it.
        if (chunk->offset + 8 + static_cast<size_t>(length) > m_file.size())
            length = static_cast<uint32_t>(m_file.size() - chunk->offset - 8);
        Extension_LoadChunk(
            {m_file.data(), static_cast<uint32_t>(m_file.size() - 1), m_file.data() + chunk->offset + 8, length});
        return !Form_LoadFailed();
    }

    // Answers a marker instead of reading the string pointer of a value of another kind, so a
    // wrong kind fails the comparison rather than crashing the test.
    static std::string Text(const RValue& value)
    {
        return RValue_Kind(value) == KIND_STRING && value.pRefString->m_pText != nullptr ? value.pRefString->m_pText
                                                                                         : "<not a text>";
    }

    BuiltGameFile m_built;
    std::vector<uint8_t> m_file;
};

// A package with one file, one full function record, one absent record and six options, among them
// a repeated name and a kind, 7, that reads as undefined.
ExtensionPackageEntry SamplePackage()
{
    ExtensionPackageEntry package;
    package.tag = "tag";
    package.name = "Sample";
    ExtensionFileEntry file;
    file.fileName = "sample.dll";
    file.initFunction = "sample_init";
    ExtensionFunctionEntry wide;
    wide.name = "wide";
    wide.externalName = "wide_ext";
    wide.id = 7;
    wide.returnType = 1;
    // Twenty types, more than the 16 that are kept. Types 1 and 17 differ from the rest, so index
    // 1 shows that the order survives, while index 17 falls in the part that is dropped.
    for (uint32_t k = 0; k < 20; ++k)
        wide.argumentTypes.push_back(k == 1 || k == 17 ? 1 : 2);
    file.functions.push_back(wide);
    file.functions.push_back(std::nullopt);
    package.files.push_back(file);
    package.options = {ExtensionOptionEntry{"flag", "True", 0}, ExtensionOptionEntry{"lower", "true", 0},
                       ExtensionOptionEntry{"ratio", "0.1", 1}, ExtensionOptionEntry{"word", "text", 2},
                       ExtensionOptionEntry{"odd", "x", 7},     ExtensionOptionEntry{"word", "second", 2}};
    return package;
}
} // namespace

TEST_F(ExtensionChunk, PackagesFilesAndFunctionsAreReadInChunkOrder)
{
    ExtensionPackageEntry other;
    other.name = "Sample";
    other.tag = "other";
    // The middle package is absent but keeps its place, so the third stays at index 2 and the list
    // has three entries with a null between them.
    ASSERT_TRUE(Load({SamplePackage(), std::nullopt, other}));
    ASSERT_EQ(g_ExtensionPackages.size(), 3u);
    EXPECT_EQ(g_ExtensionPackages[1], nullptr);
    const CExtensionPackage& package = *g_ExtensionPackages[0];
    EXPECT_EQ(package.tag, "tag");
    ASSERT_EQ(package.files.size(), 1u);
    const CExtensionFile& file = *package.files[0];
    EXPECT_EQ(file.fileName, "sample.dll");
    EXPECT_EQ(file.initFunction, "sample_init");
    EXPECT_EQ(file.finalFunction, "");
    ASSERT_EQ(file.functions.size(), 2u);
    const CExtensionFunction& wide = *file.functions[0];
    EXPECT_EQ(wide.externalName, "wide_ext");
    EXPECT_EQ(wide.argumentCount, 20) << "the full count is kept";
    EXPECT_EQ(wide.argumentTypes[1], 1u);
    EXPECT_EQ(wide.argumentTypes[15], 2u) << "only the first 16 types are kept";
    EXPECT_EQ(wide.returnType, 1u);
    EXPECT_EQ(file.functions[1]->argumentCount, -1) << "an absent record keeps the defaults";

    EXPECT_EQ(Extension_FindByName("Sample"), 0) << "the first of two packages of that name";
    EXPECT_EQ(Extension_FindByName("sample"), -1);
    EXPECT_EQ(Extension_FindFunctionId("wide"), 7);
    EXPECT_EQ(Extension_FindFunctionId("narrow"), -1);
    EXPECT_EQ(Extension_GetFunctionArgCount(7), 20);
    // No function has id 8; -100 sets an unknown id apart from the -1 of a function that kept its
    // default count.
    EXPECT_EQ(Extension_GetFunctionArgCount(8), -100);
}

TEST_F(ExtensionChunk, OptionsReadAsTheirKindsSay)
{
    ASSERT_TRUE(Load({SamplePackage()}));
    EXPECT_EQ(Extension_GetOptionCount(0), 6);
    EXPECT_EQ(Extension_GetOptionCount(1), -1);
    struct Case {
        const char* name;
        uint32_t kind;
        double number;
        const char* text;
    };
    // The text "True" reads as true and "true" as false, so the comparison minds case. The number
    // of an undefined case is not compared.
    const Case cases[] = {
        {"flag", KIND_BOOL, 1.0, nullptr},
        {"lower", KIND_BOOL, 0.0, nullptr},
        {"ratio", KIND_NUMBER, static_cast<double>(0.1f), nullptr},
        {"word", KIND_STRING, 0.0, "text"},
        {"odd", KIND_UNDEFINED, 0.0, nullptr},
        {"missing", KIND_UNDEFINED, 0.0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RValue value{};
        // Set before the query so that a result left alone shows as undefined, which is what "odd"
        // and "missing" expect.
        value.kind = KIND_UNDEFINED;
        Extension_GetOptionValue(0, c.name, &value);
        ASSERT_EQ(RValue_Kind(value), c.kind);
        if (c.kind == KIND_BOOL) {
            EXPECT_EQ(value.val, c.number);
        }
        if (c.kind == KIND_NUMBER) {
            EXPECT_EQ(value.val, c.number) << "read as a single-precision float";
        }
        if (c.text != nullptr) {
            EXPECT_EQ(Text(value), c.text);
        }
        RValue_Free(&value);
    }

    RValue names{};
    names.kind = KIND_UNDEFINED;
    Extension_GetOptionNames(0, &names);
    ASSERT_EQ(RValue_Kind(names), KIND_ARRAY);
    RValue_Free(&names);

    RValue options{};
    options.kind = KIND_UNDEFINED;
    Extension_GetOptions(0, &options);
    ASSERT_EQ(RValue_Kind(options), KIND_OBJECT);
    const RValue* word = options.pObj->FindProperty("word");
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(Text(*word), "text") << "of two options of a name, the first";
    RValue_Free(&options);

    RValue untouched{};
    untouched.kind = KIND_UNDEFINED;
    // Only package 0 is loaded, so index 4 is out of range and the result must keep the kind it
    // came with.
    Extension_GetOptions(4, &untouched);
    EXPECT_EQ(RValue_Kind(untouched), KIND_UNDEFINED);
}

TEST_F(ExtensionChunk, AnEmptyChunkLeavesNoPackages)
{
    ASSERT_TRUE(Load({}));
    EXPECT_TRUE(g_ExtensionPackages.empty());
    EXPECT_EQ(Extension_FindByName("Sample"), -1);
}

TEST_F(ExtensionChunk, IdsOutsideTheTablesAreLoadErrors)
{
    // Both sides of the range: just below zero, far below, one past the highest id and the largest
    // 32-bit value.
    for (int32_t id : {-1, -100000, EXTENSION_MAX_FUNCTION_ID + 1, 0x7FFFFFFF}) {
        SCOPED_TRACE(id);
        ExtensionPackageEntry package = SamplePackage();
        package.files[0]->functions[0]->id = id;
        EXPECT_FALSE(Load({package}));
        EXPECT_TRUE(g_ExtensionPackages.empty());
    }
}

TEST_F(ExtensionChunk, OffsetsAndCountsOutsideTheFileAreLoadErrors)
{
    // The good load comes first for two reasons: it fills m_built for BreakGameFile, and it leaves
    // one package in the list, so the emptiness checked below shows that a failed load drops
    // earlier packages.
    ASSERT_TRUE(Load({SamplePackage()}));
    for (GameFileFault fault : {GameFileFault::OffsetPastEnd, GameFileFault::CountTooLarge}) {
        SCOPED_TRACE(static_cast<int>(fault));
        EXPECT_FALSE(LoadBytes(BreakGameFile(m_built, fault, "EXTN")));
        EXPECT_TRUE(g_ExtensionPackages.empty());
    }
}

TEST_F(ExtensionChunk, ATypeCountPastTheFileIsALoadError)
{
    ExtensionPackageEntry package = SamplePackage();
    ASSERT_TRUE(Load({package}));
    // The wide function's record: name, id 7, kind 11, result 1, external name, then its argument
    // count, which is made to say 0x40000014.
    std::vector<uint8_t> bytes = m_built.bytes;
    // Id, kind and result as little-endian 32-bit numbers. The search starts at the chunk, so
    // equal bytes earlier in the file cannot match.
    const std::vector<uint8_t> fields = {7, 0, 0, 0, 11, 0, 0, 0, 1, 0, 0, 0};
    auto at = std::search(bytes.begin() + m_built.Find("EXTN")->offset, bytes.end(), fields.begin(), fields.end());
    ASSERT_NE(at, bytes.end());
    // The pattern covers bytes 0 to 11 and the external name 12 to 15, so the count begins at byte
    // 16. This check stops the test if the record's layout changes.
    ASSERT_EQ(at[16], 20);
    // The top byte turns 0x00000014 into 0x40000014. Four times that is 0x100000050, which cut to
    // 32 bits is 80, the same as 4 x 20, so a size check on 4-byte types done in 32 bits would not
    // notice the change.
    at[19] = 0x40;
    EXPECT_FALSE(LoadBytes(bytes));
}
