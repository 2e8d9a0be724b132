/*
 * Checks which paths the load and save functions accept and what they do to the files behind them.
 * The fixture builds a bundle folder that is read, a save folder that is written, and an outside
 * folder that stands for the rest of the disk. A name is folded to a full path, compared with the
 * areas and allow lists, and comes back as a path or as an empty string; the file functions are
 * then tried with such names. The area directories, the sandbox switch, the console hook and the
 * current directory are process-wide, so the fixture sets them before each test and resets them
 * after it.
 */
#include "Files/Base/Console.h"
#include "Files/Support/LoadSave.h"
#include "Files/Support/LoadSave_AllowList.h"
#include "Platform/MemoryManager.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
// Collects what the console hook receives. Tests that look at several messages clear it in
// between, because text is only appended.
std::string s_console;

void CaptureConsole(const char* text)
{
    s_console += text;
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text cannot loop. The searched text must not be empty, as an empty one would be found again
    // at each position without end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the next call looks at it.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A temporary tree with a bundle, a save area and an outside folder; the current directory is the
// bundle, as when the game is started from its own folder. Console text is captured.
class LoadSaveAreas : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zv_loadsave_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // mkdtemp has put the real name into the pattern. The canonical form matters where /tmp is
        // itself a link: expected texts are compared with resolved paths.
        root = fs::canonical(pattern);
        bundle = root / "bundle";
        save = root / "save";
        outside = root / "outside";
        fs::create_directories(bundle);
        fs::create_directories(save);
        fs::create_directories(outside);
        previousDirectory = fs::current_path();
        fs::current_path(bundle);
        LoadSave_SetBundleDirectory((bundle.string() + "/").c_str());
        LoadSave_SetSaveDirectory((save.string() + "/").c_str());
        // With no working directory set, absolute bundle paths are recognised through the current
        // directory, which is the bundle here.
        LoadSave_SetWorkingDirectory(nullptr);
        LoadSave_SetFileSandboxDisabled(false);
        s_console.clear();
        g_ConsoleSettings.forwardToDebugger = CaptureConsole;
    }

    void TearDown() override
    {
        g_ConsoleSettings.forwardToDebugger = nullptr;
        // Left before the tree is deleted, so the process does not stay in a removed directory.
        fs::current_path(previousDirectory);
        LoadSave_SetBundleDirectory(nullptr);
        LoadSave_SetSaveDirectory(nullptr);
        LoadSave_SetWorkingDirectory(nullptr);
        LoadSave_SetFileSandboxDisabled(false);
        fs::remove_all(root);
    }

    // "{root}" in a case text stands for the temporary root.
    std::string Expand(const std::string& text) const { return Replace(text, "{root}", root.string()); }

    static std::string ReadPath(const std::string& name)
    {
        char out[2048];
        LoadSave_ResolveBundlePath(out, sizeof out, name.c_str());
        return out;
    }

    static std::string WritePath(const std::string& name)
    {
        char out[2048];
        LoadSave_ResolveSavePath(out, sizeof out, name.c_str());
        return out;
    }

    fs::path root, bundle, save, outside, previousDirectory;
};

struct ResolveCase {
    const char* name;
    const char* read;  // "" when refused
    const char* write; // "" when refused
};

TEST_F(LoadSaveAreas, ResolvesNamesIntoTheAreasAndRefusesEscapes)
{
    // Names are folded first and judged by where they end. "sub/../../bundle/y" climbs to the root
    // and comes back into the bundle, so it is accepted, and the write side turns it into save/y.
    // "../save/f.dat" ends in the save area, so only writing accepts it. "{root}/bundle2/x" shares
    // leading letters with the bundle but is a different folder, so the comparison has to stop at
    // a separator.
    const ResolveCase cases[] = {
        {"file.txt", "{root}/bundle/file.txt", "{root}/save/file.txt"},
        {"sub/dir/file.txt", "{root}/bundle/sub/dir/file.txt", "{root}/save/sub/dir/file.txt"},
        {"sub\\dir\\file.txt", "{root}/bundle/sub/dir/file.txt", "{root}/save/sub/dir/file.txt"},
        {"./a/./b/../c.txt", "{root}/bundle/a/c.txt", "{root}/save/a/c.txt"},
        {"a//b\\\\c", "{root}/bundle/a/b/c", "{root}/save/a/b/c"},
        {"sub/../../bundle/y", "{root}/bundle/y", "{root}/save/y"},
        {"dir/", "{root}/bundle/dir/", "{root}/save/dir/"},
        {"{root}/bundle/f.dat", "{root}/bundle/f.dat", "{root}/save/f.dat"},
        {"{root}/save/f.dat", "", "{root}/save/f.dat"},
        {"../save/f.dat", "", "{root}/save/f.dat"},
        {"../../etc/passwd", "", ""},
        {"../../../../../../../../../etc/passwd", "", ""},
        {"/etc/passwd", "", ""},
        {"\\etc\\passwd", "", ""},
        {"a\\..\\..\\x", "", ""},
        {"../outside/x", "", ""},
        {"{root}/outside/x", "", ""},
        {"{root}/bundle2/x", "", ""},
        {"{root}/save2/x", "", ""},
        {"", "", ""},
    };
    for (const ResolveCase& c : cases) {
        std::string name = Expand(c.name);
        SCOPED_TRACE(name);
        s_console.clear();
        EXPECT_EQ(ReadPath(name), Expand(c.read));
        // A refused read is silent; a refused write prints the error, except for the empty name,
        // which is turned away without one.
        EXPECT_EQ(s_console, "");
        EXPECT_EQ(WritePath(name), Expand(c.write));
        if (c.write[0] == '\0' && name[0] != '\0')
            EXPECT_NE(s_console.find("Error! not allowing file operation with filename '"), std::string::npos);
        else
            EXPECT_EQ(s_console, "");
    }
}

TEST_F(LoadSaveAreas, RefusalNamesTheFoldedPath)
{
    // From the bundle, "a" goes down one level and two ".." go up two, which gives {root}/x; the
    // message shows that result and not the name as typed.
    EXPECT_EQ(WritePath("a\\..\\..\\x"), "");
    EXPECT_EQ(s_console, Expand("Error! not allowing file operation with filename '{root}/x'.\n"));
}

TEST_F(LoadSaveAreas, NullNameAndNullBufferResolveToNothing)
{
    char out[16] = "unchanged";
    LoadSave_ResolveBundlePath(out, sizeof out, nullptr);
    EXPECT_STREQ(out, "");
    std::strcpy(out, "unchanged");
    LoadSave_ResolveSavePath(out, sizeof out, nullptr);
    EXPECT_STREQ(out, "");
    LoadSave_ResolveSavePath(nullptr, 0, "x");
    EXPECT_EQ(s_console, "");
}

TEST_F(LoadSaveAreas, PathThatDoesNotFitIsRefusedWithoutWritingPastTheBuffer)
{
    std::string expected = save.string() + "/file.txt";
    std::vector<char> out(expected.size() + 8, '#');
    // The size leaves no room for the terminator, so the whole path is refused instead of cut. The
    // '#' bytes from that size on show that nothing was written past it; with one byte more the
    // path fits exactly.
    LoadSave_ResolveSavePath(out.data(), expected.size(), "file.txt");
    EXPECT_EQ(out[0], '\0');
    for (size_t i = expected.size(); i < out.size(); ++i)
        EXPECT_EQ(out[i], '#');
    LoadSave_ResolveSavePath(out.data(), expected.size() + 1, "file.txt");
    EXPECT_EQ(std::string(out.data()), expected);
    EXPECT_EQ(out[expected.size() + 1], '#');
}

TEST_F(LoadSaveAreas, RelativeNamesFollowTheAreasWhereverTheCurrentDirectoryIs)
{
    fs::current_path(outside);
    EXPECT_EQ(ReadPath("f.txt"), bundle.string() + "/f.txt");
    EXPECT_EQ(WritePath("f.txt"), save.string() + "/f.txt");
    // An absolute bundle path is only known as the game's while the game file's folder is set.
    std::string inBundle = bundle.string() + "/f.txt";
    EXPECT_EQ(ReadPath(inBundle), "");
    LoadSave_SetWorkingDirectory(bundle.string().c_str());
    EXPECT_EQ(ReadPath(inBundle), inBundle);
    EXPECT_EQ(WritePath(inBundle), save.string() + "/f.txt");
    EXPECT_EQ(ReadPath("../../x"), "");
}

TEST_F(LoadSaveAreas, SaveAreaInsideTheCurrentDirectoryKeepsItsPaths)
{
    fs::current_path(root);
    // The save area lies in the current directory here. Moving the path as if it were a game path
    // would give save/save/slot1.sav, so paths already in the save area are left as they are.
    std::string inSave = save.string() + "/slot1.sav";
    EXPECT_EQ(WritePath(inSave), inSave);
    EXPECT_EQ(WritePath("slot1.sav"), save.string() + "/slot1.sav");
}

TEST_F(LoadSaveAreas, RootCurrentDirectoryStillConfinesAbsolutePaths)
{
    // Below "/" each absolute path lies in the current directory, so it is taken as relative to it
    // and placed in the area: /etc/passwd becomes bundle/etc/passwd. A path already inside the
    // bundle is not nested a second time.
    fs::current_path("/");
    EXPECT_EQ(ReadPath("/etc/passwd"), bundle.string() + "/etc/passwd");
    EXPECT_EQ(WritePath("/etc/passwd"), save.string() + "/etc/passwd");
    EXPECT_EQ(ReadPath(bundle.string() + "/f"), bundle.string() + "/f");
}

TEST_F(LoadSaveAreas, UnsetAreasTakeNoFiles)
{
    // Null and the empty text both unset an area. A relative name then has nowhere to go and is
    // refused rather than placed in the current directory.
    LoadSave_SetSaveDirectory(nullptr);
    EXPECT_EQ(WritePath("f.txt"), "");
    EXPECT_NE(s_console.find("Error! not allowing"), std::string::npos);
    EXPECT_FALSE(LoadSave_WriteSaveFile("f.txt", "x", 1));
    LoadSave_SetBundleDirectory("");
    EXPECT_EQ(ReadPath("f.txt"), "");
}

TEST_F(LoadSaveAreas, SandboxOffUsesOutsidePathsUnchanged)
{
    // The switch only lifts the refusal. Names are still folded and relative ones still start in
    // their area: "../../x" climbs from the bundle past the root to its parent.
    LoadSave_SetFileSandboxDisabled(true);
    EXPECT_EQ(ReadPath("/etc/passwd"), "/etc/passwd");
    EXPECT_EQ(WritePath("/etc/passwd"), "/etc/passwd");
    EXPECT_EQ(ReadPath("../../x"), root.parent_path().string() + "/x");
    EXPECT_EQ(s_console, "");
    EXPECT_EQ(ReadPath("f"), bundle.string() + "/f");
    EXPECT_EQ(WritePath("f"), save.string() + "/f");
}

TEST_F(LoadSaveAreas, AllowListsOpenChosenPathsOnly)
{
    std::string chosen = outside.string() + "/chosen.sav";
    // The last argument selects a whole folder (true) or one exact path (false). Reading and
    // writing have separate lists, so this entry does not open the path for ReadPath.
    AllowList_Add(LoadSave_WriteAllowList, chosen.c_str(), false);
    EXPECT_EQ(WritePath(chosen), chosen);
    EXPECT_EQ(s_console, "");
    EXPECT_EQ(WritePath(outside.string() + "/other.sav"), "");
    EXPECT_EQ(ReadPath(chosen), "");

    // A chosen file inside the current directory is moved into the save area all the same.
    s_console.clear();
    std::string inBundle = bundle.string() + "/picked.txt";
    AllowList_Add(LoadSave_WriteAllowList, inBundle.c_str(), false);
    EXPECT_EQ(WritePath(inBundle), save.string() + "/picked.txt");
    EXPECT_EQ(s_console, "Warning! Save location - redirected to: '" + save.string() + "/picked.txt'\n");

    std::string folder = outside.string() + "/library";
    AllowList_Add(LoadSave_ReadAllowList, folder.c_str(), true);
    EXPECT_EQ(ReadPath(folder + "/deep/a.png"), folder + "/deep/a.png");
    // The ".." is folded before the list is asked, so this becomes outside/secret; the next name
    // only shares the letters of "library" and is no path below it.
    EXPECT_EQ(ReadPath(folder + "/../secret"), "");
    EXPECT_EQ(ReadPath(folder + "x/a.png"), "");
}

// matchPrefix is true only when the hit comes from a folder entry, so an exact hit has match
// alone.
struct MatchCase {
    const char* path;
    bool match;
    bool matchPrefix;
};

TEST(AllowList, MatchesExactAndPrefixEntries)
{
    AllowList list{nullptr};
    const char* copy = AllowList_Add(list, "/data/one.txt", false);
    EXPECT_STREQ(copy, "/data/one.txt");
    AllowList_Add(list, "/lib/", true);
    // Slashes and backslashes count as equal. An entry without a closing separator matches itself
    // and what lies below it, not "tmpx"; one with it, like "/lib/", does not match "/lib".
    AllowList_Add(list, "C:\\games\\tmp", true);
    // An empty folder entry would be a prefix of everything; "/other" below shows that it matches
    // nothing.
    AllowList_Add(list, "", true);
    const MatchCase cases[] = {
        {"/data/one.txt", true, false}, {"/data/one.txt2", false, false},
        {"/data/one", false, false},    {"/lib/a/b", true, true},
        {"/lib/", true, true},          {"/lib", false, false},
        {"/library", false, false},     {"C:/games/tmp/x", true, true},
        {"C:\\games\\tmp", true, true}, {"C:/games/tmpx", false, false},
        {"/other", false, false},       {"", false, false},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(AllowList_Match(list, c.path), c.match);
        EXPECT_EQ(AllowList_MatchPrefix(list, c.path), c.matchPrefix);
    }
    EXPECT_FALSE(AllowList_Match(list, nullptr));
    EXPECT_EQ(AllowList_Add(list, nullptr, false), nullptr);
    while (AllowListEntry* entry = list.load()) {
        // Unlinked before it is freed, since next is read from the entry itself; the path copy is
        // a separate block.
        list.store(entry->next);
        MemoryManager::Free(entry->path);
        MemoryManager::Free(entry);
    }
}

TEST_F(LoadSaveAreas, WriteCreatesParentsInTheSaveAreaAndReadsBack)
{
    // The length is given because of the embedded zero; without it the string would end after
    // "ab".
    const std::string bytes("ab\0cd\xff", 6);
    ASSERT_TRUE(LoadSave_WriteSaveFile("deep/er/file.bin", bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_EQ(ReadFile(save / "deep/er/file.bin"), bytes);
    EXPECT_FALSE(fs::exists(bundle / "deep"));

    int32_t size = -1;
    char* block = LoadSave_ReadSaveFile("deep\\er\\file.bin", &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 6);
    EXPECT_EQ(std::string(block, 6), bytes);
    // One zero byte follows the data and is not counted in size, so text can be used as a C
    // string.
    EXPECT_EQ(block[6], '\0');
    MemoryManager::Free(block);

    EXPECT_TRUE(LoadSave_SaveFileExists("deep/er/file.bin"));
    EXPECT_FALSE(LoadSave_BundleFileExists("deep/er/file.bin"));
    EXPECT_EQ(LoadSave_SaveFileSize("deep/er/file.bin"), 6);
    EXPECT_EQ(LoadSave_BundleFileSize("deep/er/file.bin"), -1);
    EXPECT_EQ(LoadSave_ReadBundleFile("deep/er/file.bin", &size), nullptr);

    // Writing again truncates.
    ASSERT_TRUE(LoadSave_WriteSaveFile("deep/er/file.bin", "z", 1));
    EXPECT_EQ(ReadFile(save / "deep/er/file.bin"), "z");
    EXPECT_EQ(std::distance(fs::directory_iterator(save / "deep/er"), fs::directory_iterator()), 1);
}

// The disk fills part way (the file may grow to 4 KiB): the save fails, says so in one line, and
// the file keeps what it held with nothing left beside it.
TEST_F(LoadSaveAreas, AFailedWriteLeavesTheFileThatWasThere)
{
    ASSERT_TRUE(LoadSave_WriteSaveFile("slot.sav", "old", 3));
    // 64 KiB against a limit of 4096 bytes, so the write has to break off part way.
    const std::string large(size_t{64} << 10, 'n');
    const std::string said = "Failed to save " + (save / "slot.sav").string() + ": " + std::strerror(EFBIG) + "\n";
    // Both checks run inside the callback, and its return value carries the outcome out as a
    // number.
    const int answer = RunWithFileSizeLimit(4096, [&] {
        if (LoadSave_WriteSaveFile("slot.sav", large.data(), static_cast<uint32_t>(large.size())))
            return 1;
        return s_console == said ? 0 : 2;
    });
    EXPECT_EQ(answer, 0) << "1: the save succeeded; 2: the console did not say \"" << said << "\"";
    EXPECT_EQ(ReadFile(save / "slot.sav"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(save), fs::directory_iterator()), 1);
}

// directory_destroy removes only what this allows: a folder below the save area, never the area
// itself however it is named, nor the game's folder, what holds it or what it holds.
TEST_F(LoadSaveAreas, OnlyFoldersBelowTheSaveAreaMayBeRemovedWhole)
{
    fs::create_directories(save / "slot1/inner");
    // A link back to the save area: by name it lies below it, but it resolves to the area itself
    // and is refused.
    fs::create_directory_symlink(save, save / "itself");
    // Paths are judged by where they lead: "slot1/.." is the area itself, while "not_yet" counts
    // although it does not exist.
    const struct {
        std::string path;
        bool below;
    } cases[] = {
        {(save / "slot1").string(), true},
        {(save / "slot1/inner/").string(), true},
        {(save / "not_yet").string(), true},
        {save.string(), false},
        {save.string() + "/", false},
        {(save / "slot1/..").string(), false},
        {(save / ".").string(), false},
        {(save / "itself").string(), false},
        {outside.string(), false},
        {root.string(), false},
        {"/", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(LoadSave_BelowSaveArea(c.path.c_str()), c.below);
    }
    // A game whose folder lies in the save area keeps it.
    fs::create_directories(save / "game/levels");
    LoadSave_SetBundleDirectory((save / "game").c_str());
    EXPECT_FALSE(LoadSave_BelowSaveArea((save / "game").c_str()));
    EXPECT_FALSE(LoadSave_BelowSaveArea((save / "game/levels").c_str()));
    EXPECT_TRUE(LoadSave_BelowSaveArea((save / "slot1").c_str()));
    // A save area inside the game's folder keeps its own folders removable.
    LoadSave_SetBundleDirectory(root.c_str());
    EXPECT_TRUE(LoadSave_BelowSaveArea((save / "slot1").c_str()));
    EXPECT_FALSE(LoadSave_BelowSaveArea(save.c_str()));
}

TEST_F(LoadSaveAreas, RefusedNamesAreNeverOpened)
{
    WriteFile(outside / "target.txt", "keep");
    // One target written as relative, absolute and with backslashes, and one whose folder does not
    // exist, to show that a refusal comes before parent folders are made.
    const std::string names[] = {"../outside/target.txt", (outside / "target.txt").string(), "..\\outside\\target.txt",
                                 "../outside/new/made.txt"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(LoadSave_WriteSaveFile(name.c_str(), "overwritten", 11));
        EXPECT_EQ(LoadSave_ReadSaveFile(name.c_str(), nullptr), nullptr);
        EXPECT_EQ(LoadSave_ReadBundleFile(name.c_str(), nullptr), nullptr);
        EXPECT_FALSE(LoadSave_SaveFileExists(name.c_str()));
        EXPECT_FALSE(LoadSave_BundleFileExists(name.c_str()));
        EXPECT_EQ(LoadSave_SaveFileSize(name.c_str()), -1);
        EXPECT_FALSE(LoadSave_DeleteSaveFile(name.c_str()));
    }
    EXPECT_EQ(ReadFile(outside / "target.txt"), "keep");
    EXPECT_FALSE(fs::exists(outside / "new"));
}

TEST_F(LoadSaveAreas, ReadsBesideTheGame)
{
    WriteFile(bundle / "data/level.txt", "level one");
    WriteFile(bundle / "empty.txt", "");
    int32_t size = -1;
    char* block = LoadSave_ReadBundleFile("data/level.txt", &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 9);
    EXPECT_STREQ(block, "level one");
    MemoryManager::Free(block);

    // An empty file gives a block holding only the terminator; null is kept for files that cannot
    // be read.
    block = LoadSave_ReadBundleFile("empty.txt", &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(block[0], '\0');
    MemoryManager::Free(block);

    EXPECT_TRUE(LoadSave_BundleFileExists("data/level.txt"));
    EXPECT_FALSE(LoadSave_SaveFileExists("data/level.txt"));
    EXPECT_EQ(LoadSave_BundleFileSize("empty.txt"), 0);
    EXPECT_EQ(LoadSave_ReadBundleFile("missing.txt", &size), nullptr);
}

TEST_F(LoadSaveAreas, AGameFileIsReadFromTheSaveAreaBeforeTheGameFolder)
{
    WriteFile(bundle / "both.txt", "shipped");
    WriteFile(save / "both.txt", "saved");
    WriteFile(bundle / "shipped.txt", "only shipped");
    WriteFile(outside / "target.txt", "outside both areas");
    // Copies the text out before freeing the block, so the result does not point into it; "(none)"
    // stands for null and differs from an empty file.
    const auto read = [](const char* name) {
        int32_t size = -1;
        char* block = LoadSave_ReadGameFile(name, &size);
        const std::string text = block != nullptr ? std::string(block, static_cast<size_t>(size)) : "(none)";
        MemoryManager::Free(block);
        return text;
    };
    EXPECT_EQ(read("both.txt"), "saved");
    EXPECT_EQ(read("shipped.txt"), "only shipped");
    EXPECT_EQ(read("missing.txt"), "(none)");
    EXPECT_EQ(read("../outside/target.txt"), "(none)");
    EXPECT_TRUE(LoadSave_GameFileExists("both.txt"));
    EXPECT_TRUE(LoadSave_GameFileExists("shipped.txt"));
    WriteFile(save / "saved.txt", "only saved");
    EXPECT_TRUE(LoadSave_GameFileExists("saved.txt"));
    EXPECT_FALSE(LoadSave_GameFileExists("missing.txt"));
    EXPECT_FALSE(LoadSave_GameFileExists("../outside/target.txt"));

    const auto resolved = [](const char* name, size_t size) {
        char out[2048] = "unchanged";
        LoadSave_ResolveGameFilePath(out, size, name);
        return std::string(out);
    };
    // Unlike the bundle and save resolvers, this one looks at the disk: a name with no file in
    // either area has no path.
    EXPECT_EQ(resolved("both.txt", 2048), (save / "both.txt").string());
    EXPECT_EQ(resolved("shipped.txt", 2048), (bundle / "shipped.txt").string());
    EXPECT_EQ(resolved("saved.txt", 2048), (save / "saved.txt").string());
    EXPECT_EQ(resolved("missing.txt", 2048), "");
    EXPECT_EQ(resolved("../outside/target.txt", 2048), "");
    EXPECT_EQ(resolved(nullptr, 2048), "");
    EXPECT_EQ(resolved("both.txt", 8), "") << "a path that does not fit is no path";
}

TEST_F(LoadSaveAreas, DirectoriesAreNotFiles)
{
    // The same folder is given once as a full path and once as a name in the save area; deleting
    // must fail and leave it in place.
    fs::create_directories(save / "folder");
    std::string path = (save / "folder").string();
    EXPECT_FALSE(LoadSave_FileExists(path.c_str()));
    EXPECT_EQ(LoadSave_FileSize(path.c_str()), -1);
    EXPECT_EQ(LoadSave_ReadWholeFile(path.c_str(), nullptr), nullptr);
    EXPECT_EQ(LoadSave_fopen(path.c_str(), "rb"), nullptr);
    EXPECT_FALSE(LoadSave_SaveFileExists("folder"));
    EXPECT_FALSE(LoadSave_WriteSaveFile("folder", "x", 1));
    EXPECT_FALSE(LoadSave_DeleteSaveFile("folder"));
    EXPECT_TRUE(fs::is_directory(save / "folder"));
}

TEST_F(LoadSaveAreas, DeletesOnlyInTheSaveArea)
{
    WriteFile(save / "old.sav", "1");
    // Same name in both areas: the delete takes the save copy, and the second call fails instead
    // of falling back to the bundle.
    WriteFile(bundle / "old.sav", "2");
    EXPECT_TRUE(LoadSave_DeleteSaveFile("old.sav"));
    EXPECT_FALSE(fs::exists(save / "old.sav"));
    EXPECT_TRUE(fs::exists(bundle / "old.sav"));
    EXPECT_FALSE(LoadSave_DeleteSaveFile("old.sav"));
}

TEST_F(LoadSaveAreas, WholeFileAndStreamOnFullPaths)
{
    // These functions take the path as it is, so the outside folder works without an allow-list
    // entry.
    std::string path = (outside / "log.txt").string();
    FILE* file = LoadSave_fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("hello", file);
    std::fclose(file);
    EXPECT_TRUE(LoadSave_FileExists(path.c_str()));
    EXPECT_EQ(LoadSave_FileSize(path.c_str()), 5);
    char* block = LoadSave_ReadWholeFile(path.c_str(), nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "hello");
    MemoryManager::Free(block);
    EXPECT_EQ(LoadSave_fopen(nullptr, "rb"), nullptr);
    EXPECT_EQ(LoadSave_fopen(path.c_str(), nullptr), nullptr);
    EXPECT_EQ(LoadSave_ReadWholeFile("", nullptr), nullptr);
    EXPECT_EQ(LoadSave_FileSize((outside / "none").string().c_str()), -1);
}

TEST_F(LoadSaveAreas, CreatesTheParentChainOfAPath)
{
    // Only the part before the last separator becomes folders; z.txt is not made.
    LoadSave_CreateParentDirectories((save.string() + "/x/y/z.txt").c_str());
    EXPECT_TRUE(fs::is_directory(save / "x/y"));
    EXPECT_FALSE(fs::exists(save / "x/y/z.txt"));
    LoadSave_CreateParentDirectories((save.string() + "\\w\\v.txt").c_str());
    EXPECT_TRUE(fs::is_directory(save / "w"));
    LoadSave_CreateParentDirectories("noseparator");
    EXPECT_FALSE(fs::exists(bundle / "noseparator"));
    LoadSave_CreateParentDirectories(nullptr);
}
} // namespace

// A symbolic link inside the game's folder or the save area leads nowhere outside them: reads and
// writes through it are refused, and the save's temporary file is never written through a link.
TEST_F(LoadSaveAreas, SymbolicLinksDoNotLeadOutOfTheAreas)
{
    WriteFile(outside / "secret.txt", "secret");
    fs::create_directory_symlink(outside, bundle / "out_dir");
    fs::create_symlink(outside / "secret.txt", bundle / "secret_link.txt");
    fs::create_directory_symlink(outside, save / "out_dir");
    fs::create_symlink(outside / "secret.txt", save / "secret_link.txt");
    // Points to a file that does not exist yet; writing through it would create outside/made.txt.
    fs::create_symlink(outside / "made.txt", save / "dangling.txt");
    for (const char* name : {"out_dir/secret.txt", "secret_link.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(LoadSave_ReadBundleFile(name, nullptr), nullptr);
        EXPECT_EQ(LoadSave_ReadSaveFile(name, nullptr), nullptr);
        EXPECT_FALSE(LoadSave_BundleFileExists(name));
        EXPECT_FALSE(LoadSave_WriteSaveFile(name, "overwritten", 11));
        EXPECT_EQ(WritePath(name), "");
    }
    EXPECT_FALSE(LoadSave_WriteSaveFile("out_dir/new.txt", "x", 1));
    EXPECT_FALSE(LoadSave_WriteSaveFile("dangling.txt", "x", 1));
    EXPECT_EQ(ReadFile(outside / "secret.txt"), "secret");
    EXPECT_FALSE(fs::exists(outside / "new.txt"));
    EXPECT_FALSE(fs::exists(outside / "made.txt"));

    // A link out of the area under a name a temporary file once had changes nothing.
    fs::create_symlink(outside / "secret.txt", save / "slot.sav.tmp");
    EXPECT_TRUE(LoadSave_WriteSaveFile("slot.sav", "saved", 5));
    EXPECT_EQ(ReadFile(save / "slot.sav"), "saved");
    EXPECT_EQ(ReadFile(outside / "secret.txt"), "secret");

    // A stream opened for writing does not follow a link either.
    fs::create_symlink(outside / "secret.txt", save / "stream.bin");
    // "wb" truncates on opening, so following the link would already have emptied secret.txt
    // before a byte was written.
    EXPECT_EQ(LoadSave_fopen((save / "stream.bin").c_str(), "wb"), nullptr);
    EXPECT_EQ(ReadFile(outside / "secret.txt"), "secret");

    // Links that stay inside an area are followed as before.
    WriteFile(save / "real.txt", "inside");
    // The target decides, not the link: this one stays in the save area, so it is read through.
    fs::create_symlink(save / "real.txt", save / "inner_link.txt");
    int32_t size = 0;
    char* block = LoadSave_ReadSaveFile("inner_link.txt", &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(block, size_t(size)), "inside");
    MemoryManager::Free(block);
}
