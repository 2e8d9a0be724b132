/*
 * Tests saving a ds_map as Base64 JSON behind a key derived from the machine identifier, and
 * loading it again from a file or a buffer. The fixture resets the shared structure, function and
 * buffer tables and points the host layer at an identifier file it writes itself, so a test can
 * change machines halfway through. Tests save a map by builtin name, then inspect or damage the
 * raw bytes before loading. A refused load is expected to give -1 and report no error.
 */
#include "support/BuiltinHarness.h"
#include "support/FileAreas.h"

#include "Files/Function/Function_Buffer.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_Data_Structures_Map_Secure.h"
#include "Files/Support/Support_Base64.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_List.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Host/Os/System_MachineId.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

// Each test needs empty tables and a known machine identifier, because ids and keys depend on that
// shared state.
class DsMapSecure : public testing::Test {
protected:
    void SetUp() override
    {
        DS_FreeAll();
        Function_Free();
        InitDSFunctions();
        InitBufferFunctions();
        FreeAllBuffers();
        Machine("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
    }
    void TearDown() override
    {
        // The identifier path belongs to m_areas, which goes away with the fixture after this, so
        // the host must stop using it first.
        host::SetMachineIdSources(nullptr, 0);
        FreeAllBuffers();
        DS_FreeAll();
        Function_Free();
    }

    // The machine identifier becomes the one read from a file with these contents.
    void Machine(const char* contents)
    {
        const fs::path path = m_areas.root / "machine-id";
        // The temporary stream closes at the end of this statement, so the contents are written
        // before the host is given the path.
        std::ofstream(path, std::ios::trunc) << contents;
        const std::string name = path.string();
        const char* paths[] = {name.c_str()};
        host::SetMachineIdSources(paths, 1);
    }

    static double Call(const char* name, const std::vector<BuiltinArg>& args = {})
    {
        BuiltinCall call = CallBuiltin(name, args);
        EXPECT_TRUE(call.called) << name;
        // The errors[0] in the message is evaluated only when the check fails, so an empty list is
        // not indexed. Calls meant to report an error use CallBuiltin directly.
        EXPECT_TRUE(call.errors.empty()) << name << ": " << call.errors[0];
        return call.Number();
    }

    std::string ReadSaved(const char* name) const
    {
        std::ifstream in(m_areas.save / name, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    void WriteSaved(const char* name, const std::string& bytes) const
    {
        std::ofstream(m_areas.save / name, std::ios::binary | std::ios::trunc) << bytes;
    }

    // A map {"name": "zorvane", "n": 3, "list": [1, "x"], "inner": {"k": "v"}}.
    static double SampleMap()
    {
        const double m = Call("ds_map_create");
        Call("ds_map_add", {m, "name", "zorvane"});
        Call("ds_map_add", {m, "n", 3});
        const int32_t list = CreateDsList();
        RValue one{};
        RValue_SetNumber(&one, 1);
        RValue x{};
        KKSetString(&x, "x");
        GetDsList(list)->Add(one);
        GetDsList(list)->Add(x);
        // The list has its own hold on the text: x is released here, yet the saved JSON still
        // shows it.
        RValue_Free(&x);
        Call("ds_map_add_list", {m, "list", list});
        const double inner = Call("ds_map_create");
        Call("ds_map_add", {inner, "k", "v"});
        Call("ds_map_add_map", {m, "inner", inner});
        return m;
    }

    FileAreas m_areas;
};

// The text that the Base64 after the key holds, up to its zero byte.
std::string DecodedBody(const std::string& data)
{
    // Base64 decodes to fewer bytes than it has characters, so zeros remain at the end and the
    // text is terminated even if the data holds no zero byte.
    std::vector<char> decoded(data.size() + 4, '\0');
    Base64_Decode(data.c_str() + kDsMachineKeyLength, static_cast<int32_t>(decoded.size()), decoded.data(), true);
    return decoded.data();
}

bool IsLowerHex(const std::string& text)
{
    // An empty text passes too, so callers also check the length.
    return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}
} // namespace

TEST_F(DsMapSecure, FileRoundTripGivesANewMapWithTheSameContents)
{
    const double m = SampleMap();
    EXPECT_EQ(Call("ds_map_secure_save", {m, "secure.dat"}), 0);
    const std::string data = ReadSaved("secure.dat");
    ASSERT_GT(data.size(), kDsMachineKeyLength);
    EXPECT_TRUE(IsLowerHex(data.substr(0, kDsMachineKeyLength)));
    const std::string json = DecodedBody(data);
    // Each entry is searched for on its own, so the order in which the keys are written does not
    // matter. Whole numbers are expected with one decimal: 3 becomes 3.0.
    EXPECT_NE(json.find("\"name\": \"zorvane\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"n\": 3.0"), std::string::npos) << json;
    EXPECT_NE(json.find("\"list\": [ 1.0, \"x\" ]"), std::string::npos) << json;
    EXPECT_NE(json.find("\"inner\": { \"k\": \"v\" }"), std::string::npos) << json;

    const double loaded = Call("ds_map_secure_load", {"secure.dat"});
    ASSERT_GE(loaded, 0);
    EXPECT_NE(loaded, m);
    EXPECT_EQ(CallBuiltin("ds_map_find_value", {loaded, "name"}).Text(), "zorvane");
    EXPECT_EQ(Call("ds_map_find_value", {loaded, "n"}), 3);
    EXPECT_EQ(CallBuiltin("ds_map_is_list", {loaded, "list"}).Number(), 1);
    const double list = Call("ds_map_find_value", {loaded, "list"});
    EXPECT_EQ(GetDsListSize(int32_t(list)), 2);
    EXPECT_EQ(CallBuiltin("ds_map_is_map", {loaded, "inner"}).Number(), 1);
    const double inner = Call("ds_map_find_value", {loaded, "inner"});
    EXPECT_EQ(CallBuiltin("ds_map_find_value", {inner, "k"}).Text(), "v");
    EXPECT_EQ(Call("ds_map_size", {m}), 4) << "the saved map is untouched";
}

TEST_F(DsMapSecure, ABadMapIdSavesAnEmptyObject)
{
    EXPECT_EQ(Call("ds_map_secure_save", {42, "empty.dat"}), 0);
    const std::string data = ReadSaved("empty.dat");
    // 80 key characters plus 8 of Base64, which with two of padding hold four bytes: the short
    // JSON text and its zero byte.
    ASSERT_EQ(data.size(), 88u);
    EXPECT_EQ(data.substr(kDsMachineKeyLength), "eyB9AA==");
    const double loaded = Call("ds_map_secure_load", {"empty.dat"});
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(Call("ds_map_size", {loaded}), 0);
}

TEST_F(DsMapSecure, DataReadsBackOnlyOnTheMachineThatWroteIt)
{
    const double m = SampleMap();
    Call("ds_map_secure_save", {m, "bound.dat"});
    Machine("ffeeddccbbaa99887766554433221100");
    EXPECT_EQ(Call("ds_map_secure_load", {"bound.dat"}), -1);
    // Going back to the first identifier makes the same bytes load, so the refusal came from the
    // identifier alone.
    Machine("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
    EXPECT_GE(Call("ds_map_secure_load", {"bound.dat"}), 0);
}

TEST_F(DsMapSecure, TamperedTruncatedOrForeignFilesGiveMinusOneWithoutErrors)
{
    const double m = SampleMap();
    Call("ds_map_secure_save", {m, "good.dat"});
    const std::string good = ReadSaved("good.dat");
    std::string keyChanged = good;
    // Picks a different character that is still a lowercase hex digit, so the key keeps its form
    // and only its value is wrong.
    keyChanged[10] = keyChanged[10] == 'a' ? 'b' : 'a';
    std::string bodyChanged = good;
    bodyChanged[kDsMachineKeyLength] = '!';
    struct Case {
        const char* what;
        std::string bytes;
    };
    // 50 bytes end inside the 80-character key, and the key alone leaves no body. Dropping 9
    // characters from padded Base64, whose length is a multiple of 4, leaves an incomplete last
    // group of 3.
    const std::vector<Case> cases{
        {"a changed key", keyChanged},
        {"fewer than 80 bytes", good.substr(0, 50)},
        {"the key alone", good.substr(0, kDsMachineKeyLength)},
        {"a body cut short", good.substr(0, good.size() - 9)},
        {"a body that is not Base64", bodyChanged},
        {"empty", ""},
        {"plain JSON", "{ \"a\": 1 }"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSaved("bad.dat", c.bytes);
        EXPECT_EQ(Call("ds_map_secure_load", {"bad.dat"}), -1);
    }
    EXPECT_EQ(Call("ds_map_secure_load", {"no such file.dat"}), -1);
    // Names outside the save area are refused, not read.
    EXPECT_EQ(Call("ds_map_secure_load", {"../../good.dat"}), -1);
}

TEST_F(DsMapSecure, BufferRoundTripReadsFromTheCursor)
{
    const double m = SampleMap();
    const double buffer = Call("buffer_create", {16, 1, 1});
    // This one byte moves the cursor to 1, so the saved key does not begin at the start of the
    // buffer.
    Call("buffer_write", {buffer, 1, 7});
    EXPECT_EQ(Call("ds_map_secure_save_buffer", {m, buffer}), 0);
    Call("buffer_seek", {buffer, 0, 1});
    const double loaded = Call("ds_map_secure_load_buffer", {buffer});
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(CallBuiltin("ds_map_find_value", {loaded, "name"}).Text(), "zorvane");

    // From the start the first byte is not the key's.
    Call("buffer_seek", {buffer, 0, 0});
    EXPECT_EQ(Call("ds_map_secure_load_buffer", {buffer}), -1);
    // A buffer smaller than a key.
    const double tiny = Call("buffer_create", {8, 0, 1});
    EXPECT_EQ(Call("ds_map_secure_load_buffer", {tiny}), -1);

    // Saving to an unknown buffer reports an error as well as -1, while loading from one gives -1
    // alone.
    BuiltinCall bad = CallBuiltin("ds_map_secure_save_buffer", {m, 99});
    EXPECT_EQ(bad.errors, std::vector<std::string>{"Illegal Buffer Index 99"});
    EXPECT_EQ(bad.Number(), -1);
    EXPECT_EQ(Call("ds_map_secure_load_buffer", {99}), -1);
    // No room in a fixed buffer: the write's code.
    EXPECT_EQ(Call("ds_map_secure_save_buffer", {m, tiny}), -2);
}

TEST_F(DsMapSecure, EveryMachineIdentifierGivesAKey)
{
    // Two ordinary identifiers, bytes outside ASCII, a single character, then three forms of
    // having none. The checks after the loop use these positions, so the order matters.
    const char* const ids[] = {"0f1e2d3c-4b5a-4978-8796-a5b4c3d2e1f0",
                               "ffeeddcc-bbaa-4988-b766-554433221100",
                               "\xC3\xA9\xFF\x80",
                               "x",
                               "",
                               nullptr,
                               "NOT SUPPORTED"};
    std::vector<std::string> keys;
    for (const char* id : ids) {
        SCOPED_TRACE(id != nullptr ? id : "null");
        char* key = BuildDsKeyFromMachineId(id);
        ASSERT_NE(key, nullptr);
        keys.push_back(key);
        // The caller owns the returned key, so it is copied first and then released with
        // MemoryManager::Free.
        MemoryManager::Free(key);
        EXPECT_EQ(keys.back().size(), kDsMachineKeyLength);
        EXPECT_TRUE(IsLowerHex(keys.back()));
    }
    EXPECT_NE(keys[0], keys[1]);
    EXPECT_NE(keys[2], keys[3]);
    EXPECT_EQ(keys[4], keys[6]) << "an empty identifier is one that cannot be read";
    EXPECT_EQ(keys[5], keys[6]);
    char* again = BuildDsKeyFromMachineId(ids[0]);
    EXPECT_EQ(keys[0], again) << "the key is the same on every build";
    MemoryManager::Free(again);

    char* machine = BuildDsMachineKey();
    EXPECT_TRUE(DsMachineKeyMatches(machine));
    std::string other = machine;
    // Another hex digit in first place shows that one changed character is enough to break the
    // match.
    other[0] = other[0] == '0' ? '1' : '0';
    EXPECT_FALSE(DsMachineKeyMatches(other.c_str()));
    MemoryManager::Free(machine);
}
