/*
 * Checks the mkgame tool from end to end: a JSON description and event code go into a temporary
 * folder, the tool turns them into data.win, and the result is loaded like any other game. The
 * tool's output and the built file are read into memory before the folder is removed, so the
 * checks after that work on the bytes alone.
 */
#include "Files/Object/Object_Class.h"
#include "Files/Room/Room_CreateInstance.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/TimeLine/TimeLine_Main.h"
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
// The mkgame tool of this build: tools/mkgame beside the tests folder.
fs::path MkGamePath()
{
    // The link names the running test binary. Going up twice leaves first the binary's name and
    // then the tests folder. If the link cannot be read, read_symlink throws.
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "mkgame";
}

void Write(const fs::path& path, const std::string& text)
{
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // tool starts.
    std::ofstream(path, std::ios::binary) << text;
}
} // namespace

TEST(MkGameObjects, AGameWithParentAndChildObjectsLoads)
{
    const fs::path tool = MkGamePath();
    ASSERT_TRUE(fs::exists(tool)) << tool << " is built with the tests";
    // mkdtemp requires the six trailing X characters and replaces them in place, so the string
    // must be writable and holds the real folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / "zv_mkgame_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    Write(folder / "events.zasm", ZasmLogEntry("parent_create", 1) +
                                      ZasmLogEntry("child_step", 2, "", ZasmCall("event_inherited")) +
                                      ZasmLogEntry("parent_step", 3) + ZasmLogEntry("moment", 4));
    // The null entry keeps index 1 as a hole, which puts obj_child at 2. The parent is given by
    // name, and the child's step event leaves out its subtype, yet is run below as subtype 0.
    Write(folder / "game.json", R"({
  "settings": {"format": 17},
  "verify": false,
  "objects": [
    {"name": "obj_parent", "depth": 5,
     "events": [{"type": 0, "code": "parent_create"}, {"type": 3, "subtype": 0, "code": "parent_step"}]},
    null,
    {"name": "obj_child", "parent": "obj_parent", "solid": true,
     "events": [{"type": 3, "code": "child_step"}]}
  ],
  "timelines": [{"name": "tl_one", "moments": [{"time": 4, "code": "moment"}]}]
})");
    const std::string command = tool.string() + " " + folder.string() + " > " + (folder / "out.txt").string() + " 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream out(folder / "out.txt");
    const std::string output((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    // The tool's output is attached, so a failed run explains itself in the test log.
    ASSERT_EQ(status, 0) << output;
    std::ifstream in(folder / "data.win", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove_all(folder);

    InstanceGame game;
    ASSERT_TRUE(game.LoadBytes(bytes));
    // Three slots, the hole included, plus the internal object added on load.
    EXPECT_EQ(g_ObjectCount, 4);
    EXPECT_STREQ(Object_GetName(2), "obj_child");
    EXPECT_EQ(Object_Data(2)->m_pParent, Object_Data(0));
    EXPECT_NE(Object_Data(2)->m_flags & OBJECT_SOLID, 0u);
    EXPECT_STREQ(TimeLine_GetName(0), "tl_one");
    EXPECT_EQ(TimeLine_Data(0)->GetTime(0), 4);
    CInstance* child = Command_CreateInstanceDepth(2, 0, 0, 0);
    PerformInstanceEvent(child, child, EVENT_STEP, 0);
    // Creating the child runs the inherited create event (1). Its own step logs 2 and then calls
    // event_inherited, which runs the parent's step (3). The timeline is not started, so 4 is
    // absent.
    EXPECT_EQ(TestLogValues(), (std::vector<double>{1, 2, 3}));
}
