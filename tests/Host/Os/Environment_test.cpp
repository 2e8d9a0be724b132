/*
 * Checks the environment, working directory and temporary file services against the real process
 * state. Because variables and the working directory belong to the whole process, small guard
 * objects save them on construction and restore them on destruction, even when an assertion leaves
 * a test early. Texts returned by the services are owned by the caller and go back to
 * MemoryManager through a smart pointer. The temporary directory is read from the variables by its
 * init call, so tests set variables first, then init, then ask for names.
 */
#include "Host/Os/Environment.h"
#include "Host/Os/Files.h"
#include "Host/Os/TempDirectory.h"

#include "Platform/MemoryManager.h"
#include "Platform/Random.h"
#include "ScratchDirectory.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// The returned texts come from MemoryManager, so the default delete would hand them to the wrong
// allocator.
struct TrackedFree {
    void operator()(char* p) const { MemoryManager::Free(p); }
};
using Text = std::unique_ptr<char, TrackedFree>;

// Sets or clears a variable for one test and puts the old value back afterwards.
class EnvironmentVariable {
public:
    explicit EnvironmentVariable(const char* name) : name(name)
    {
        // The value is copied because a later setenv or unsetenv may invalidate the pointer from
        // getenv. An unset variable leaves the optional empty, which keeps it distinct from one
        // set to "".
        if (const char* value = std::getenv(name))
            saved = value;
    }
    ~EnvironmentVariable()
    {
        if (saved)
            setenv(name, saved->c_str(), 1);
        else
            unsetenv(name);
    }
    void Set(const char* value)
    {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; the tests pass literals.
    const char* name;
    std::optional<std::string> saved;
};

// Restores the working directory when a test changed it.
class WorkingDirectory {
public:
    // current_path throws when the working directory no longer exists, so construct this before
    // entering a folder that will be removed.
    WorkingDirectory() : saved(fs::current_path()) {}
    ~WorkingDirectory() { fs::current_path(saved); }

private:
    fs::path saved;
};
} // namespace

using Environment = ScratchDirectory;

TEST_F(Environment, VariablesComeBackAsNewTexts)
{
    EnvironmentVariable variable("ZV_TEST_VARIABLE");
    variable.Set("wert ä €");
    Text value(GetEnvironmentVariableUTF8("ZV_TEST_VARIABLE"));
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value.get(), "wert ä €");
    EXPECT_TRUE(MemoryManager::IsAllocated(value.get()));

    // A variable set to nothing gives an empty text, not null; null is reserved for an unset one.
    variable.Set("");
    Text empty(GetEnvironmentVariableUTF8("ZV_TEST_VARIABLE"));
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty.get(), "");

    variable.Set(nullptr);
    EXPECT_EQ(GetEnvironmentVariableUTF8("ZV_TEST_VARIABLE"), nullptr);
    EXPECT_EQ(GetEnvironmentVariableUTF8(nullptr), nullptr);
}

TEST_F(Environment, CurrentDirectoryKeepsNonAsciiNamesWhole)
{
    WorkingDirectory restore;
    fs::path unicode = root / "Zörvane ünïcødé 目录 🎮";
    fs::create_directory(unicode);
    fs::current_path(unicode);
    Text cwd(GetCurrentDirectoryUTF8());
    ASSERT_NE(cwd, nullptr);
    // The system reports the directory with links resolved, so the expected path is made canonical
    // too.
    EXPECT_EQ(fs::path(cwd.get()), fs::canonical(unicode));
    EXPECT_TRUE(MemoryManager::IsAllocated(cwd.get()));
}

TEST_F(Environment, CurrentDirectoryLongerThanTheSystemPathLimit)
{
    // Entered one level at a time: a path this long cannot be named whole to the system.
    std::string expected = fs::canonical(root).string();
    {
        WorkingDirectory restore;
        fs::current_path(root);
        // Each level adds 101 characters with its slash, so 45 levels add 4545, more than the 4096
        // of PATH_MAX on Linux.
        for (int i = 0; i < 45; ++i) {
            const std::string name(100, static_cast<char>('a' + i % 26));
            ASSERT_EQ(mkdir(name.c_str(), 0700), 0);
            ASSERT_EQ(chdir(name.c_str()), 0);
            expected += "/" + name;
        }
        ASSERT_GT(expected.size(), static_cast<size_t>(PATH_MAX));
        Text cwd(GetCurrentDirectoryUTF8());
        ASSERT_NE(cwd, nullptr);
        EXPECT_EQ(std::string(cwd.get()), expected);
    }
    // The inner scope has already moved back out of the tree. Level 0 is named with a hundred
    // 'a's, so deleting that one folder takes all the levels below it along.
    EXPECT_TRUE(DeleteDirectoryTree(Path(std::string(100, 'a')).c_str()));
}

TEST_F(Environment, CurrentDirectoryIsNullOnceItIsGone)
{
    WorkingDirectory restore;
    fs::create_directory(Path("gone"));
    fs::current_path(Path("gone"));
    fs::remove(Path("gone"));
    EXPECT_EQ(GetCurrentDirectoryUTF8(), nullptr);
}

TEST(TempDirectory, FirstSetVariableWins)
{
    EnvironmentVariable tmpdir("TMPDIR"), temp("temp"), tmp("tmp");
    struct Case {
        const char* tmpdir;
        const char* temp;
        const char* tmp;
        const char* expected;
    } cases[] = {
        {"/x/tmpdir", "/x/temp", "/x/tmp", "/x/tmpdir"},
        {nullptr, "/x/temp", "/x/tmp", "/x/temp"},
        {nullptr, nullptr, "/x/tmp", "/x/tmp"},
        {nullptr, nullptr, nullptr, "/tmp"},
        {"", "", "/x/tmp", "/x/tmp"},
        {"", nullptr, nullptr, "/tmp"},
    };
    // An empty variable counts as unset: with "", "" and "/x/tmp" the third one wins, and with
    // nothing usable the result is "/tmp".
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tmpdir ? c.tmpdir : "-") + " " + (c.temp ? c.temp : "-") + " " +
                     (c.tmp ? c.tmp : "-"));
        tmpdir.Set(c.tmpdir);
        temp.Set(c.temp);
        tmp.Set(c.tmp);
        // Init runs again for each case so that it picks up the variables just set.
        EXPECT_STREQ(TempDirectory_Init(), c.expected);
        Text copy(TempDirectory_Get());
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy.get(), c.expected);
        EXPECT_TRUE(MemoryManager::IsAllocated(copy.get()));
    }
}

TEST_F(Environment, TempFileNameSkipsNamesInUse)
{
    EnvironmentVariable tmpdir("TMPDIR");
    tmpdir.Set(root.c_str());
    TempDirectory_Init();

    // Seed 42 draws 89732 and then 91830 from a range of 100000.
    WriteFile(Path("a89732.tmp"), "in use");
    Random_SetSeed(42);
    Text name(TempFileName(".tmp"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name.get()), Path("a91830.tmp"));
    EXPECT_FALSE(fs::exists(name.get()));
    EXPECT_TRUE(MemoryManager::IsAllocated(name.get()));

    // A directory of that name is in use as well.
    fs::create_directory(Path("a89732"));
    // Seeding again restarts the same draws, so the name now taken by the directory is tried
    // first.
    Random_SetSeed(42);
    Text bare(TempFileName(""));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(std::string(bare.get()), Path("a91830"));

    // No doubled separator when the directory ends in one.
    tmpdir.Set((root.string() + "/").c_str());
    TempDirectory_Init();
    Random_SetSeed(42);
    Text slashed(TempFileName(".dat"));
    // The first draw is accepted this time: 89732 is in use only with ".tmp" and with no
    // extension, and the whole name is what counts.
    EXPECT_EQ(std::string(slashed.get()), Path("a89732.dat"));
}
