/*
 * Checks the file services on real files inside a scratch folder: existence tests, creating,
 * deleting and renaming, plus the text helpers for separators. Many paths are passed with
 * backslashes while the outcome is checked through std::filesystem with forward slashes, which
 * shows that the services convert separators themselves. Null and empty arguments are expected to
 * fail quietly. Some services edit the caller's text in place, so those tests pass writable string
 * buffers instead of literals.
 */
#include "Host/Os/Files.h"

#include "ScratchDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

using Files = ScratchDirectory;

namespace {
// Works on its own copy, so the caller's path keeps its forward slashes for the std::filesystem
// checks.
std::string WithBackslashes(std::string path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}
} // namespace

TEST_F(Files, ExistenceTestsTellFilesFromDirectories)
{
    WriteFile(Path("file.txt"), "x");
    fs::create_directory(Path("dir"));
    struct Case {
        std::string path;
        bool file;
        bool directory;
    } cases[] = {
        {Path("file.txt"), true, false},
        {Path("dir"), false, true},
        {Path("missing"), false, false},
        {WithBackslashes(Path("file.txt")), true, false},
        {WithBackslashes(Path("dir")), false, true},
        {"/dev/null", false, false},
    };
    // The device /dev/null exists but is neither a regular file nor a directory, so both tests
    // must deny it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileExists(c.path.c_str()), c.file);
        EXPECT_EQ(DirectoryExists(c.path.c_str()), c.directory);
    }
    EXPECT_FALSE(FileExists(nullptr));
    EXPECT_FALSE(DirectoryExists(nullptr));
}

TEST_F(Files, DirectoryCreateMakesMissingParents)
{
    // DirectoryCreate writes into this buffer. Cutting the last separator moves the terminator but
    // not the std::string's size, so the result is compared as C text; comparing the strings
    // themselves would fail.
    std::string nested = WithBackslashes(Path("a/b/c")) + "\\";
    EXPECT_TRUE(DirectoryCreate(nested.data()));
    EXPECT_STREQ(nested.c_str(), WithBackslashes(Path("a/b/c")).c_str())
        << "the trailing separator is removed in place";
    EXPECT_TRUE(fs::is_directory(Path("a/b/c")));

    // The tree exists by now, and that still counts as success, unlike with CreateDirectoryUTF8.
    std::string again = Path("a/b/c/");
    EXPECT_TRUE(DirectoryCreate(again.data()));
    EXPECT_STREQ(again.c_str(), Path("a/b/c").c_str());

    // A bare drive name succeeds without creating anything; a folder really named "C:" in the
    // working directory would be wrong.
    std::string drive = "C:";
    EXPECT_TRUE(DirectoryCreate(drive.data()));
    EXPECT_FALSE(fs::exists("C:"));

    // A single name without any separator is refused. The path is relative to the working
    // directory, so the test first makes sure that nothing of that name is there already.
    std::string relative = "zv_no_such_single_name";
    ASSERT_FALSE(fs::exists(relative));
    EXPECT_FALSE(DirectoryCreate(relative.data()));
    EXPECT_FALSE(fs::exists(relative));

    std::string empty;
    EXPECT_FALSE(DirectoryCreate(empty.data()));
    EXPECT_FALSE(DirectoryCreate(nullptr));

    // A plain file stands where a parent folder is needed, so the missing level cannot be made.
    WriteFile(Path("blocker"), "x");
    std::string underFile = Path("blocker/sub");
    EXPECT_FALSE(DirectoryCreate(underFile.data()));
}

TEST_F(Files, CreateDirectoryMakesOneLevel)
{
    EXPECT_TRUE(CreateDirectoryUTF8(Path("one").c_str()));
    EXPECT_TRUE(fs::is_directory(Path("one")));
    EXPECT_FALSE(CreateDirectoryUTF8(Path("one").c_str())) << "already there";
    EXPECT_FALSE(CreateDirectoryUTF8(Path("two/three").c_str())) << "parent missing";
    EXPECT_FALSE(CreateDirectoryUTF8(nullptr));
}

TEST_F(Files, DeleteDirectoryTreeRemovesEverything)
{
    // Several entries at each level, so no position in the listing goes unchecked.
    fs::create_directories(Path("tree/sub/deeper"));
    fs::create_directories(Path("tree/empty"));
    for (const char* name : {"tree/a.txt", "tree/.hidden", "tree/z.bin", "tree/sub/b.txt", "tree/sub/deeper/c.txt"})
        WriteFile(Path(name), "data");
    WriteFile(Path("tree/readonly.txt"), "r");
    // A read-only file does not hinder removal by itself, since on POSIX systems unlinking needs
    // write permission on the folder, not on the file.
    chmod(Path("tree/readonly.txt").c_str(), 0444);
    fs::create_directories(Path("tree/locked"));
    WriteFile(Path("tree/locked/inside.txt"), "i");
    chmod(Path("tree/locked/inside.txt").c_str(), 0444);
    // Without write permission on the folder, an ordinary user cannot unlink its contents, so
    // deletion has to change the mode first. This chmod comes last because the file inside could
    // not be created after it.
    chmod(Path("tree/locked").c_str(), 0555);

    EXPECT_TRUE(DeleteDirectoryTree(WithBackslashes(Path("tree")).c_str()));
    EXPECT_FALSE(fs::exists(Path("tree")));
}

TEST_F(Files, DeleteDirectoryTreeRemovesLinksWithoutFollowingThem)
{
    fs::create_directories(Path("outside"));
    WriteFile(Path("outside/keep.txt"), "keep");
    fs::create_directories(Path("tree"));
    // One link leads to a folder and one to a file, both outside the tree; only the links
    // themselves may go.
    fs::create_directory_symlink(Path("outside"), Path("tree/link"));
    fs::create_symlink(Path("outside/keep.txt"), Path("tree/filelink"));

    EXPECT_TRUE(DeleteDirectoryTree(Path("tree").c_str()));
    EXPECT_FALSE(fs::exists(Path("tree")));
    EXPECT_EQ(ReadFile(Path("outside/keep.txt")), "keep");
}

TEST_F(Files, DeleteDirectoryTreeFailsOnWhatIsNoDirectory)
{
    WriteFile(Path("file.txt"), "x");
    // Refusing must also leave the file in place, as the next check confirms.
    EXPECT_FALSE(DeleteDirectoryTree(Path("file.txt").c_str()));
    EXPECT_TRUE(fs::exists(Path("file.txt")));
    EXPECT_FALSE(DeleteDirectoryTree(Path("missing").c_str()));
    EXPECT_FALSE(DeleteDirectoryTree(""));
    EXPECT_FALSE(DeleteDirectoryTree(nullptr));
}

TEST_F(Files, RenameNeverReplacesAnExistingFile)
{
    WriteFile(Path("old.txt"), "old");
    WriteFile(Path("taken.txt"), "taken");
    // A plain POSIX rename would silently replace the target. The call must fail instead and leave
    // both files with their own contents.
    EXPECT_NE(RenameFileUTF8(Path("old.txt").c_str(), Path("taken.txt").c_str()), 0);
    EXPECT_EQ(ReadFile(Path("old.txt")), "old");
    EXPECT_EQ(ReadFile(Path("taken.txt")), "taken");

    // Zero means success here, the reverse of the bool results of the other services.
    EXPECT_EQ(RenameFileUTF8(WithBackslashes(Path("old.txt")).c_str(), Path("new.txt").c_str()), 0);
    EXPECT_FALSE(fs::exists(Path("old.txt")));
    EXPECT_EQ(ReadFile(Path("new.txt")), "old");

    EXPECT_NE(RenameFileUTF8(Path("missing").c_str(), Path("other").c_str()), 0);
    EXPECT_NE(RenameFileUTF8(nullptr, Path("other").c_str()), 0);
}

TEST_F(Files, CurrentDirectoryNamesTheWorkingFolderOrNothingOnceItIsGone)
{
    const fs::path previous = fs::current_path();
    fs::create_directory(Path("here"));
    fs::create_directory(Path("gone"));
    ASSERT_EQ(chdir(Path("here").c_str()), 0);
    // Both results are taken while the process stands in the folder concerned and compared only
    // after the old working directory is back.
    const std::string here = CurrentDirectory();
    ASSERT_EQ(chdir(Path("gone").c_str()), 0);
    // Linux lets a folder be removed while a process stands in it; asking for the working
    // directory then fails, which comes back as an empty string.
    fs::remove(Path("gone"));
    const std::string gone = CurrentDirectory();
    fs::current_path(previous);
    EXPECT_EQ(here, fs::canonical(Path("here")).string());
    EXPECT_EQ(gone, "");
}

TEST(HostPaths, SeparatorHelpers)
{
    struct StripCase {
        const char* in;
        const char* out;
    } strips[] = {{"dir\\", "dir"}, {"dir/", "dir"}, {"dir\\\\", "dir\\"}, {"\\", "\\"}, {"dir", "dir"}, {"", ""}};
    // At most one separator is removed, so two trailing backslashes become one, and a text that is
    // only a separator stays whole because it names the root.
    for (const StripCase& c : strips) {
        SCOPED_TRACE(c.in);
        std::string text = c.in;
        StripTrailingBackslash(text.data());
        EXPECT_STREQ(text.c_str(), c.out);
    }
    StripTrailingBackslash(nullptr);

    EXPECT_TRUE(IsDotOrDotDot("."));
    EXPECT_TRUE(IsDotOrDotDot(".."));
    // Only the exact names "." and ".." match; a mere leading dot is not enough, or hidden files
    // would be skipped too.
    EXPECT_FALSE(IsDotOrDotDot("..."));
    EXPECT_FALSE(IsDotOrDotDot(".hidden"));
    EXPECT_FALSE(IsDotOrDotDot(""));

    struct AtCase {
        const char* text;
        int index;
        bool expected;
    } ats[] = {{"a\\b", 1, true}, {"a/b", 1, true}, {"\\ab", 0, false}, {"a\\", 1, true},
               {"a\\", 2, false}, {"ab", 1, false}, {"a\\", -1, false}, {nullptr, 1, false}};
    // Index 0 is refused even when a backslash stands there, as in "\ab". For "a\" index 1
    // matches, while index 2 is the terminator and -1 lies before the text; both give false, as
    // does a null text.
    for (const AtCase& c : ats) {
        // A std::string must not be built from a null pointer, so the null case gets a printable
        // label.
        SCOPED_TRACE(std::string(c.text != nullptr ? c.text : "(null)") + " @" + std::to_string(c.index));
        EXPECT_EQ(IsBackslashAt(c.text, c.index), c.expected);
    }
}

TEST_F(Files, ShutdownHookLeavesTheFileServicesWorking)
{
    WriteFile(Path("kept.txt"), "kept");
    // After this call the services must go on working, for an existing file as well as for new
    // folders.
    FileSupport_End();
    EXPECT_TRUE(FileExists(Path("kept.txt").c_str()));
    std::string fresh = Path("after/end");
    EXPECT_TRUE(DirectoryCreate(fresh.data()));
    EXPECT_TRUE(DirectoryExists(Path("after/end").c_str()));
    EXPECT_EQ(ReadFile(Path("kept.txt")), "kept");
}
