/*
 * Builds small games with the mkgame tool from JSON descriptions and checks how their rooms load
 * or how the tool refuses them. Build writes the description and a code file to a temporary
 * folder, runs the tool there and hands back the game's bytes and the printed text. A good build
 * goes on into InstanceGame, after which the rooms are read through the Room functions; a bad one
 * is judged by its text alone.
 */
#include "Files/Code/Code_Exec.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Main.h"
#include "Files/GameFile/GameFile_General.h"
#include "support/InstanceGame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {
fs::path MkGamePath()
{
    // Found relative to the running test: an executable at /b/tests/rooms gives /b after two
    // parent steps, hence /b/tools/mkgame. Moving either binary in the build tree breaks this.
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "mkgame";
}

void Write(const fs::path& path, const std::string& text)
{
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // tool reads it.
    std::ofstream(path, std::ios::binary) << text;
}

// Runs mkgame on a folder with the description; the game's bytes, or the tool's output on failure.
bool Build(const std::string& description, std::vector<uint8_t>& bytes, std::string& output)
{
    std::string pattern = (fs::temp_directory_path() / "zv_mkrooms_XXXXXX").string();
    // mkdtemp replaces the six X characters in place, which is why the pattern is a mutable
    // string. On failure the caller gets false and an untouched output.
    if (mkdtemp(pattern.data()) == nullptr)
        return false;
    const fs::path folder = pattern;
    Write(folder / "rooms.zasm", ZasmLogEntry("room_code", 1) + ZasmLogEntry("crate_code", 2));
    Write(folder / "game.json", description);
    const std::string command =
        MkGamePath().string() + " " + folder.string() + " > " + (folder / "out.txt").string() + " 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream out(folder / "out.txt");
    output.assign(std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>());
    std::ifstream in(folder / "data.win", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Both files are already in memory here, so the folder can go whether or not the tool
    // succeeded. Without a data.win, bytes ends up empty.
    fs::remove_all(folder);
    return status == 0;
}
} // namespace

TEST(MkGameRooms, RoomsWithInstancesLoadInTheirOrder)
{
    std::vector<uint8_t> bytes;
    std::string output;
    ASSERT_TRUE(Build(R"({
  "settings": {"format": 17, "rooms": [1, 0], "lastInstanceId": 100000},
  "verify": false,
  "objects": [{"name": "obj_crate"}],
  "rooms": [
    {"name": "rm_first", "caption": "First", "width": 320, "height": 200, "speed": 60, "creationCode": "room_code",
     "instances": [{"x": 8, "y": 9, "object": "obj_crate", "creationCode": "crate_code"},
                   {"x": 1, "y": 2, "object": 0, "id": 100050},
                   {"x": 3, "y": 4, "object": "obj_crate"}]},
    {"name": "rm_second", "persistent": true}
  ]
})",
                      bytes, output))
        << output;
    InstanceGame game;
    ASSERT_TRUE(game.LoadBytes(bytes));
    EXPECT_EQ(Room_Count(), 2u);
    EXPECT_STREQ(Room_GetName(1), "rm_second");
    // The order comes from the "rooms" setting, [1, 0], not from the order in which the rooms are
    // described: room 1 starts and room 0 follows.
    EXPECT_EQ(Room_First(), 1);
    EXPECT_EQ(Room_Next(1), 0);
    const CRoom* first = Room_Data(0);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->m_pCaption, "First");
    EXPECT_EQ(first->m_speed, 60);
    EXPECT_NE(first->m_pCreationCode, nullptr);
    EXPECT_TRUE(Room_Data(1)->m_persistent);
    ASSERT_NE(first->m_pDataInstances, nullptr);
    std::vector<int32_t> ids;
    for (const RoomInstanceRecord& record : *first->m_pDataInstances)
        ids.push_back(record.id);
    // lastInstanceId is 100000, so the first instance gets 100001. The second brings its own
    // 100050, and the third continues above it with 100051.
    EXPECT_EQ(ids, (std::vector<int32_t>{100001, 100050, 100051}));
    EXPECT_EQ(Room_GetLastInstanceId(), 100051); // new instances follow the placed ones
    EXPECT_NE(Code_GetEntry((*first->m_pDataInstances)[0].creationCode), nullptr);
    GEN8_Reset();
}

TEST(MkGameRooms, UnknownObjectsAndKeysAreReported)
{
    std::vector<uint8_t> bytes;
    std::string output;
    EXPECT_FALSE(Build(R"({"rooms": [{"name": "r", "instances": [{"x": 1, "object": "obj_none"}]},
  {"name": "s", "size": 3}]})",
                       bytes, output));
    // Messages carry the path of the offending entry, with indexes counted from 0.
    EXPECT_NE(output.find("rooms[0].instances[0].object: no object is named 'obj_none'"), std::string::npos) << output;
    EXPECT_NE(output.find("rooms[1]"), std::string::npos) << output;
}
