/*
 * Checks with GoogleTest where the runner keeps its files and what it shows while starting: the
 * save, data and program paths, the splitting of file names at "@" signs, and the splash image.
 * The code under test holds process-wide state, so fixtures set it up around each test and undo it
 * afterwards in reverse, and loops over cases reset it where an earlier result would stick.
 * Results are read back from the real file system, from captured console text, from a forked
 * child's exit status, or from a fake renderer that logs its calls.
 */
#include "Files/Base/Console.h"
#include "Files/Runner/Runner_Directories.h"
#include "Files/Runner/Runner_Splash.h"
#include "Files/Support/LoadSave.h"
#include "Host/Crash/CrashHandler.h"
#include "Host/Os/ScratchDirectory.h"
#include "Platform/MemoryManager.h"
#include "Platform/Sanitizer.h"
#include "Zorvane_CommandLine.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {
// Filled by CaptureConsole through the console hook. Text accumulates, so a test that compares the
// whole string must start from a cleared one.
std::string s_console;

void CaptureConsole(const char* text)
{
    s_console += text;
}

// Sets an environment variable for one test and puts the old value back afterwards.
class ScopedEnvironment {
public:
    // A null value unsets the variable. The old value is copied into a string before the change,
    // because the pointer from getenv may become invalid once the environment is modified.
    ScopedEnvironment(const char* name, const char* value) : name_(name)
    {
        const char* old = std::getenv(name);
        hadValue_ = old != nullptr;
        old_ = hadValue_ ? old : "";
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // A variable that was unset before is unset again, not left as an empty string. Guards on the
    // same variable may nest, since destructors run in reverse order.
    ~ScopedEnvironment()
    {
        if (hadValue_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::string old_;
    bool hadValue_ = false;
};

// A scratch folder with "home", "data" and "config" in it; the save directory is forgotten before
// and after each test and console text is captured.
class SaveDirectory : public ScratchDirectory {
protected:
    // The base runs first because Path needs the scratch folder. The console hook is set last,
    // after the captured text is cleared, so a test starts with an empty string.
    void SetUp() override
    {
        ScratchDirectory::SetUp();
        fs::create_directories(Path("home"));
        ResetSaveDirectory();
        s_console.clear();
        savedErrorConsole = ErrorConsole;
        // Error output goes through the same console object as normal output, so it would show up
        // in the captured text too.
        ErrorConsole = &OutputConsole;
        g_ConsoleSettings.forwardToDebugger = CaptureConsole;
    }
    void TearDown() override
    {
        ResetSaveDirectory();
        g_ConsoleSettings.forwardToDebugger = nullptr;
        ErrorConsole = savedErrorConsole;
        ScratchDirectory::TearDown();
    }

    tagIConsole* savedErrorConsole = nullptr;
};

TEST_F(SaveDirectory, FollowsTheXdgFolders)
{
    ScopedEnvironment home("HOME", Path("home").c_str());
    struct Case {
        const char* dataHome; // null: unset
        const char* configHome;
        bool roaming;
        std::string expected;
    };
    const std::string data = Path("data");
    const std::string config = Path("config");
    // Needs a name of its own: the cases hold bare c_str() pointers, and a temporary string would
    // be gone before the loop reads it.
    const std::string dataWithSeparator = data + "/";
    // The roaming flag picks the config folder instead of the data folder. A base that already
    // ends in a slash gets no second one, so "data/" still gives "data/My Game/".
    const Case cases[] = {
        {data.c_str(), config.c_str(), false, data + "/My Game/"},
        {data.c_str(), config.c_str(), true, config + "/My Game/"},
        {nullptr, nullptr, false, Path("home") + "/.local/share/My Game/"},
        {nullptr, nullptr, true, Path("home") + "/.config/My Game/"},
        // Empty or relative values are not used.
        {"", "", false, Path("home") + "/.local/share/My Game/"},
        {"relative/data", "relative/config", true, Path("home") + "/.config/My Game/"},
        {dataWithSeparator.c_str(), nullptr, false, data + "/My Game/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ScopedEnvironment dataHome("XDG_DATA_HOME", c.dataHome);
        ScopedEnvironment configHome("XDG_CONFIG_HOME", c.configHome);
        // Without this the first case's directory would be kept and the later cases would not see
        // their own variables.
        ResetSaveDirectory();
        s_console.clear();
        SetSaveDirectoryGame("My Game", c.roaming);
        EXPECT_EQ(std::string(GetSaveDirectory()), c.expected);
        // Exact equality also proves that the line is printed once and that nothing else is
        // written.
        EXPECT_EQ(s_console, "SavePrePend = " + c.expected + "\n");
    }
}

TEST_F(SaveDirectory, IsComputedOnceAndKept)
{
    ScopedEnvironment dataHome("XDG_DATA_HOME", Path("data").c_str());
    SetSaveDirectoryGame("Kept", false);
    std::string first = GetSaveDirectory();
    // Changing the variable after the first computation must not move the directory. The text
    // still equals a single line, so the second call computed nothing anew.
    ScopedEnvironment moved("XDG_DATA_HOME", Path("elsewhere").c_str());
    EXPECT_EQ(std::string(GetSaveDirectory()), first);
    EXPECT_EQ(s_console, "SavePrePend = " + first + "\n");
    ResetSaveDirectory();
    SetSaveDirectoryGame("Kept", false);
    EXPECT_EQ(std::string(GetSaveDirectory()), Path("elsewhere") + "/Kept/");
}

TEST_F(SaveDirectory, StaysEmptyWithoutAGameName)
{
    ScopedEnvironment dataHome("XDG_DATA_HOME", Path("data").c_str());
    // No name has been set since the reset in SetUp. Missing, empty and null names all give an
    // empty string, and no path line is logged for them.
    EXPECT_STREQ(GetSaveDirectory(), "");
    SetSaveDirectoryGame("", false);
    EXPECT_STREQ(GetSaveDirectory(), "");

    SetSaveDirectoryGame(nullptr, false);
    EXPECT_STREQ(GetSaveDirectory(), "");
    EXPECT_TRUE(s_console.empty());
}

TEST_F(SaveDirectory, GameNameStaysOneFolderInside)
{
    const std::string data = Path("data");
    ScopedEnvironment dataHome("XDG_DATA_HOME", data.c_str());
    struct Case {
        const char* name;
        const char* folder;
    };
    // Slashes and backslashes become underscores while dots inside a longer name remain, so
    // "../../escape" turns into ".._.._escape". A name that is just "." or ".." has its dots
    // replaced as well, as it would otherwise mean the folder itself or its parent.
    const Case cases[] = {
        {"../../escape", ".._.._escape"}, {"..", "__"},     {".", "_"},
        {"a\\..\\b", "a_.._b"},           {"/abs", "_abs"}, {"v1.2 game", "v1.2 game"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSaveDirectory();
        SetSaveDirectoryGame(c.name, false);
        EXPECT_EQ(std::string(GetSaveDirectory()), data + "/" + c.folder + "/");
    }
}

TEST_F(SaveDirectory, CrashReportsGoThereWithoutADumpDirectory)
{
    if (kSanitizedBuild)
        GTEST_SKIP() << "a sanitizer build installs no crash handler";
    ScopedEnvironment dataHome("XDG_DATA_HOME", Path("data").c_str());
    fs::create_directories(Path("data"));
    // Text still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        // The null argument gives the handler no dump directory. The save directory is set
        // afterwards and computed before the signal is raised, so it is known by the time of the
        // crash.
        host::InstallCrashHandlers(nullptr, false);
        SetSaveDirectoryGame("Crashing Game", false);
        GetSaveDirectory();
        std::raise(SIGSEGV);
        // Reached when raise returns. The code 41 then fails the exit status check in the parent,
        // and _exit keeps the child from running on into the parent's test code.
        _exit(41);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child must end through an exit with the handler's code; being killed by the signal
    // itself does not count.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == host::CrashExitCode(SIGSEGV));
    std::vector<fs::path> reports;
    for (const auto& entry : fs::directory_iterator(Path("data/Crashing Game")))
        reports.push_back(entry.path());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].extension(), ".dmp");
}

TEST(DataDirectory, IsTheGameFilesFolder)
{
    struct Case {
        const char* gamePath;
        const char* expected;
    };
    // The part after the last separator is cut off and the result ends in a forward slash, even
    // where that separator was a backslash. A backslash earlier in the path stays as it is, and a
    // bare file name gives "./".
    const Case cases[] = {
        {"/games/space/data.win", "/games/space/"},
        {"C:\\games\\space\\data.win", "C:\\games\\space/"},
        {"/games/with\\back/data.win", "/games/with\\back/"},
        {"data.win", "./"},
        {"/data.win", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gamePath);
        SetDataDirectory(c.gamePath);
        EXPECT_STREQ(GetDataDirectory(), c.expected);
    }
    // Kept until the run-state reset forgets it; no path keeps none.
    ResetDataDirectory();
    EXPECT_STREQ(GetDataDirectory(), "");
    // A real path is set first so that the null call has something to clear.
    SetDataDirectory("/other/game.win");
    SetDataDirectory(nullptr);
    EXPECT_STREQ(GetDataDirectory(), "");
    SetDataDirectory("");
    EXPECT_STREQ(GetDataDirectory(), "");
}

TEST(ProgramPath, IsTheRunningExecutable)
{
    std::string path = GetProgramPath();
    EXPECT_EQ(path, fs::canonical("/proc/self/exe").string());
    EXPECT_EQ(GetProgramPath(), GetProgramPath());
}

// Runs in a scratch working directory, put back afterwards.
class RenameAt : public ScratchDirectory {
protected:
    // The working directory belongs to the whole process, so the old one is saved before moving
    // into the scratch folder.
    void SetUp() override
    {
        ScratchDirectory::SetUp();
        previous = fs::current_path();
        fs::current_path(root);
    }
    // Leaves the scratch folder before the base tears it down, so the process does not stand in a
    // folder that may be gone.
    void TearDown() override
    {
        fs::current_path(previous);
        ScratchDirectory::TearDown();
    }

    fs::path previous;
};

TEST_F(RenameAt, EachAtSignBecomesADirectoryLevel)
{
    WriteFile(Path("levels@one.txt"), "1");
    WriteFile(Path("a@b@c.dat"), "abc");
    WriteFile(Path("plain.txt"), "p");
    // A level that already exists as a folder is reused, and the file is moved into it.
    fs::create_directory(Path("existing"));
    WriteFile(Path("existing@kept.txt"), "k");
    RenameAtFiles();
    EXPECT_EQ(ReadFile(Path("levels/one.txt")), "1");
    EXPECT_EQ(ReadFile(Path("a/b/c.dat")), "abc");
    EXPECT_EQ(ReadFile(Path("existing/kept.txt")), "k");
    EXPECT_TRUE(fs::exists(Path("plain.txt")));
    EXPECT_FALSE(fs::exists(Path("levels@one.txt")));
    EXPECT_FALSE(fs::exists(Path("a@b@c.dat")));
}

TEST_F(RenameAt, NothingLeavesTheWorkingDirectory)
{
    fs::create_directory(Path("inner"));
    const char* refused[] = {"..@escape.txt", "inner@..@..@escape.txt", "@rooted.txt", "a@@b.txt", "trailing@",
                             ".@dot.txt",     "inner@.@x.txt"};
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        WriteFile(Path(name), "stay");
        EXPECT_FALSE(RenameAtFile(name));
        EXPECT_EQ(ReadFile(Path(name)), "stay");
    }
    // The bulk pass must refuse the same names as the single call.
    RenameAtFiles();
    for (const char* name : refused)
        EXPECT_TRUE(fs::exists(Path(name))) << name;
    EXPECT_FALSE(fs::exists(root.parent_path() / "escape.txt"));
    EXPECT_FALSE(fs::exists("/rooted.txt"));
    // Counts the entries by building a vector from the iterator pair. Zero means the refused names
    // left no partial folders or files in "inner".
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(Path("inner")), fs::directory_iterator()).size(), 0u);
}

TEST_F(RenameAt, LinksHiddenReadOnlyAndDirectoriesStay)
{
    fs::path outside = root / "outside";
    fs::create_directory(Path("outside"));
    fs::create_directory(Path("sub"));
    fs::create_directory_symlink(outside, Path("link"));
    WriteFile(Path("link@into.txt"), "no");
    WriteFile(Path(".hidden@file.txt"), "h");
    WriteFile(Path("read@only.txt"), "r");
    // Taking away the owner's write permission is what makes this file read-only for the test.
    fs::permissions(Path("read@only.txt"), fs::perms::owner_write, fs::perm_options::remove);
    fs::create_directory(Path("dir@name"));
    WriteFile(Path("target.txt"), "t");
    fs::create_symlink(Path("target.txt"), Path("sym@link.txt"));
    WriteFile(Path("outside@taken.txt"), "new");
    WriteFile(Path("outside/taken.txt"), "old");

    RenameAtFiles();
    // A level that is a symbolic link is never entered.
    EXPECT_EQ(ReadFile(Path("link@into.txt")), "no");
    EXPECT_FALSE(fs::exists(outside / "into.txt"));
    EXPECT_TRUE(fs::exists(Path(".hidden@file.txt")));
    EXPECT_TRUE(fs::exists(Path("read@only.txt")));
    EXPECT_TRUE(fs::is_directory(Path("dir@name")));
    EXPECT_TRUE(fs::is_symlink(Path("sym@link.txt")));
    // An existing file is never replaced.
    EXPECT_EQ(ReadFile(Path("outside/taken.txt")), "old");
    EXPECT_EQ(ReadFile(Path("outside@taken.txt")), "new");
    EXPECT_FALSE(RenameAtFile("no-at-sign.txt"));
    EXPECT_FALSE(RenameAtFile(nullptr));
}

TEST_F(RenameAt, OverlongNamesAreRefused)
{
    // Names are limited by the file system; a 2048-byte name is refused before it is looked at.
    std::string name(2048, 'x');
    // The sign is present so that the refusal cannot come from a name without one.
    name[10] = '@';
    EXPECT_FALSE(RenameAtFile(name.c_str()));
}

TEST(SplashLetterbox, KeepsTheImagesAspect)
{
    struct Case {
        int32_t backWidth, backHeight, imageWidth, imageHeight;
        SplashRect expected;
    };
    // Edges are fractions of the back buffer. An 800x300 image on 800x600 fills the width and half
    // the height, giving top 0.25 and bottom 0.75; a square on 800x400 is 400 wide, giving 0.25 to
    // 0.75 across. A zero height on either side yields the full rectangle.
    const Case cases[] = {
        {800, 600, 400, 300, {0.0f, 0.0f, 1.0f, 1.0f}},
        {800,
         600,
         800,
         300,
         {0.0f, (1.0f - (800.0f / 600.0f) / (800.0f / 300.0f)) / 2.0f, 1.0f,
          1.0f - (1.0f - (800.0f / 600.0f) / (800.0f / 300.0f)) / 2.0f}},
        {800, 400, 200, 200, {0.25f, 0.0f, 0.75f, 1.0f}},
        {200, 800, 200, 200, {0.0f, 0.375f, 1.0f, 0.625f}},
        {800, 0, 200, 200, {0.0f, 0.0f, 1.0f, 1.0f}},
        {800, 600, 200, 0, {0.0f, 0.0f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.backWidth << "x" << c.backHeight << " " << c.imageWidth << "x"
                                        << c.imageHeight);
        SplashRect r = Splash_Letterbox(c.backWidth, c.backHeight, c.imageWidth, c.imageHeight);
        EXPECT_FLOAT_EQ(r.left, c.expected.left);
        EXPECT_FLOAT_EQ(r.top, c.expected.top);
        EXPECT_FLOAT_EQ(r.right, c.expected.right);
        EXPECT_FLOAT_EQ(r.bottom, c.expected.bottom);
    }
}

// Builds the first 29 bytes of a PNG: signature, chunk length, "IHDR", both sizes and five more
// bytes. There is no checksum or pixel data, so it serves header reading but cannot be decoded.
std::string PngHeader(uint32_t width, uint32_t height)
{
    std::string png = "\x89PNG\r\n\x1A\n";
    // The length is given explicitly because the literal contains zero bytes, which would
    // otherwise end the string at once.
    png += std::string("\0\0\0\x0D", 4) + "IHDR";
    // Sizes are written highest byte first, so 0x12345 becomes 00 01 23 45.
    for (uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            png += static_cast<char>((value >> shift) & 0xFF);
    png += std::string("\x08\x06\0\0\0", 5);
    return png;
}

TEST(SplashImage, SizeComesFromTheHeader)
{
    int32_t w = 0;
    int32_t h = 0;
    std::string png = PngHeader(640, 0x12345);
    ASSERT_TRUE(Splash_ImageSize(reinterpret_cast<const unsigned char*>(png.data()), png.size(), &w, &h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 0x12345);
    // The height ends at byte 24, so 23 bytes are one too few. The second entry keeps its length
    // but has a wrong signature, the third has a zero width, and 0x80000000 does not fit a
    // positive int32_t.
    const std::string bad[] = {png.substr(0, 23), "GIF89a" + png.substr(6), PngHeader(0, 10),
                               PngHeader(0x80000000u, 1)};
    for (const std::string& bytes : bad) {
        SCOPED_TRACE(bytes.size());
        EXPECT_FALSE(Splash_ImageSize(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &w, &h));
    }
    EXPECT_FALSE(Splash_ImageSize(nullptr, 100, &w, &h));
}

struct SplashDraw {
    size_t size;
    int32_t backWidth, backHeight;
    SplashRect pixels;
};
std::vector<SplashDraw> s_draws;
int s_freed = 0;

// The entries are matched by position: report the back buffer size, draw, free. The size is fixed
// at 800x400, which the pixel values expected below depend on.
const SplashRenderer kFakeRenderer = {
    [](int32_t* width, int32_t* height) {
        *width = 800;
        *height = 400;
        return true;
    },
    [](const unsigned char*, size_t size, int32_t backWidth, int32_t backHeight, SplashRect pixels) {
        s_draws.push_back({size, backWidth, backHeight, pixels});
    },
    [] { ++s_freed; },
};

// A bundle folder for "splash.png" and a fake graphics side that records what it is asked.
class Splash : public ScratchDirectory {
protected:
    void SetUp() override
    {
        ScratchDirectory::SetUp();
        LoadSave_SetBundleDirectory(root.c_str());
        Splash_SetRenderer(&kFakeRenderer);
        s_draws.clear();
        s_freed = 0;
    }
    void TearDown() override
    {
        // Frees the splash while the fake renderer and the bundle folder are still set, so no kept
        // image bytes carry over into the next test.
        DrawSplash(-1);
        Splash_SetRenderer(nullptr);
        LoadSave_SetBundleDirectory(nullptr);
        ScratchDirectory::TearDown();
    }
};

TEST_F(Splash, MissingFileMeansNoSplash)
{
    EXPECT_FALSE(SplashWanted());
    DrawSplash(0);
    EXPECT_TRUE(s_draws.empty());
}

TEST_F(Splash, DrawsTheLetterboxedImageAndFreesIt)
{
    std::string png = PngHeader(200, 200);
    WriteFile(Path("splash.png"), png);
    EXPECT_TRUE(SplashWanted());
    // A 200x200 image on 800x400 scales to 400x400, so the fractions 0.25 and 0.75 become pixels
    // 200 and 600.
    DrawSplash(0);
    ASSERT_EQ(s_draws.size(), 1u);
    EXPECT_EQ(s_draws[0].size, png.size());
    EXPECT_EQ(s_draws[0].backWidth, 800);
    EXPECT_FLOAT_EQ(s_draws[0].pixels.left, 200.0f);
    EXPECT_FLOAT_EQ(s_draws[0].pixels.top, 0.0f);
    EXPECT_FLOAT_EQ(s_draws[0].pixels.right, 600.0f);
    EXPECT_FLOAT_EQ(s_draws[0].pixels.bottom, 400.0f);

    // The bytes are kept: a changed file is not read again until the splash is freed.
    WriteFile(Path("splash.png"), PngHeader(800, 200) + "longer");
    DrawSplash(1);
    ASSERT_EQ(s_draws.size(), 2u);
    EXPECT_EQ(s_draws[1].size, png.size());
    DrawSplash(-1);
    EXPECT_EQ(s_freed, 1);
    // After the free, the file is read again: the size grows by the six bytes of "longer", and
    // 800x200 on 800x400 leaves 100 pixels above the image.
    DrawSplash(2);
    ASSERT_EQ(s_draws.size(), 3u);
    EXPECT_EQ(s_draws[2].size, png.size() + 6);
    EXPECT_FLOAT_EQ(s_draws[2].pixels.top, 100.0f);
}

TEST_F(Splash, NothingIsDrawnWithoutGraphicsOrWithABadImage)
{
    // Longer than the 24 bytes a header needs, so it is refused for its content and not for its
    // length.
    WriteFile(Path("splash.png"), "not a png at all, but long enough");
    DrawSplash(0);
    EXPECT_TRUE(s_draws.empty());
    // Drops whatever was kept of the bad file, so the next draw starts from a valid image and the
    // missing renderer is the reason nothing is drawn.
    DrawSplash(-1);
    WriteFile(Path("splash.png"), PngHeader(10, 10));
    Splash_SetRenderer(nullptr);
    DrawSplash(0);
    EXPECT_TRUE(s_draws.empty());
}
} // namespace
