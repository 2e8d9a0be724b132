// The one file writer: a temporary file beside the target, renamed over it once written and synced,
// on a disk that fills (a file-size limit in a child process) as well as on one that does not, and
// the sweep of temporary files that ended processes left.
#include "Host/Os/ReplacingFile.h"
#include "ScratchDirectory.h"
#include "support/FileSizeLimit.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {
class ReplacingFileTest : public ScratchDirectory {
protected:
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
            names.push_back(fs::relative(entry.path(), root).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Writes the text through a replacing file; what Commit answered.
    static bool Replace(const std::string& target, const std::string& text, std::string* failure = nullptr)
    {
        host::ReplacingFile file;
        if (!file.Open(target))
            return false;
        std::fwrite(text.data(), 1, text.size(), file.Stream());
        const bool committed = file.Commit();
        if (failure != nullptr)
            *failure = file.Failure();
        return committed;
    }

    // A process id that names no process: a child that has ended and been reaped.
    static pid_t EndedProcess()
    {
        const pid_t child = fork();
        if (child == 0)
            _exit(0);
        int status = 0;
        waitpid(child, &status, 0);
        return child;
    }
};

TEST_F(ReplacingFileTest, ACommittedFileReplacesTheTargetAndLeavesNothingBeside)
{
    WriteFile(Path("save.dat"), "old");
    EXPECT_TRUE(Replace(Path("save.dat"), "new content"));
    EXPECT_EQ(ReadFile(Path("save.dat")), "new content");
    EXPECT_TRUE(Replace(Path("fresh.dat"), ""));
    EXPECT_EQ(Names(), (std::vector<std::string>{"fresh.dat", "save.dat"}));
}

TEST_F(ReplacingFileTest, AFileNeverCommittedLeavesTheTargetAsItWas)
{
    WriteFile(Path("save.dat"), "old");
    {
        host::ReplacingFile file;
        ASSERT_TRUE(file.Open(Path("save.dat")));
        std::fputs("half", file.Stream());
    }
    EXPECT_EQ(ReadFile(Path("save.dat")), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"save.dat"});
}

TEST_F(ReplacingFileTest, AFullDiskKeepsTheOldFileAndSaysWhy)
{
    const std::string old(3000, 'o');
    WriteFile(Path("save.dat"), old);
    // Small writes wait in the stream's buffer and fail at the commit; a large one fails at once.
    for (const size_t size : {size_t{6000}, size_t{1} << 20}) {
        SCOPED_TRACE(size);
        const int answer = RunWithFileSizeLimit(4096, [&] {
            std::string failure;
            if (Replace(Path("save.dat"), std::string(size, 'n'), &failure))
                return 1;
            return failure == std::strerror(EFBIG) ? 0 : 2;
        });
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(ReadFile(Path("save.dat")), old);
        EXPECT_EQ(Names(), std::vector<std::string>{"save.dat"});
    }
}

TEST_F(ReplacingFileTest, AFolderThatCannotTakeTheFileFailsWithItsReason)
{
    host::ReplacingFile file;
    EXPECT_FALSE(file.Open(Path("missing/save.dat")));
    EXPECT_EQ(file.Failure(), std::strerror(ENOENT));
    fs::create_directory(root / "folder.dat");
    std::string failure;
    EXPECT_FALSE(Replace(Path("folder.dat"), "x", &failure));
    EXPECT_FALSE(failure.empty());
    EXPECT_EQ(Names(), std::vector<std::string>{"folder.dat"});
}

TEST_F(ReplacingFileTest, TemporariesOfEndedProcessesAreRemovedAndNothingElse)
{
    const std::string ended = std::to_string(EndedProcess());
    const std::string running = std::to_string(getpid());
    fs::create_directories(root / "save/slot/deeper");
    fs::create_directories(root / "outside");
    const std::vector<std::string> removed = {"save/save.dat.zv" + ended + "-1.tmp",
                                              "save/slot/deeper/a.png.zv" + ended + "-7.tmp"};
    const std::vector<std::string> kept = {
        "save/save.dat",
        "save/notes.tmp",                        // a game's own file
        "save/save.dat.zv" + running + "-2.tmp", // a writer still at work
        "save/save.dat.zv12x-1.tmp",             // not a process id
        "save/save.dat.zv" + ended + "-.tmp",    // no count
        "save/.zv" + ended + "-1.tmp",           // no target
        "outside/b.zv" + ended + "-1.tmp",       // reached only through a link
    };
    for (const std::string& name : removed)
        WriteFile(Path(name), "x");
    for (const std::string& name : kept)
        WriteFile(Path(name), "x");
    fs::create_directory_symlink(root / "outside", root / "save/slot/link");
    host::RemoveAbandonedTemporaries(Path("save"));
    for (const std::string& name : removed)
        EXPECT_FALSE(fs::exists(root / name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(root / name)) << name;
}
} // namespace
