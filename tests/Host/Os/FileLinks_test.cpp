#include "Host/Os/FileLinks.h"

#include "ScratchDirectory.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

using FileLinks = ScratchDirectory;

// Every link on the existing part is resolved, the missing rest is kept as written, and a path
// whose existing part cannot be settled (a dangling link, a relative name) gives nothing.
TEST_F(FileLinks, RealPathResolvesTheExistingHeadAndKeepsTheRest)
{
    char real[PATH_MAX];
    ASSERT_NE(realpath(root.c_str(), real), nullptr);
    const std::string base = real; // the scratch folder may itself lie behind a link
    fs::create_directories(Path("a/b"));
    WriteFile(Path("a/b/file.txt"), "x");
    fs::create_directory_symlink(Path("a/b"), Path("dirlink"));
    fs::create_directory_symlink("a", Path("relativelink"));
    fs::create_symlink(Path("dirlink/file.txt"), Path("chain"));
    fs::create_symlink(Path("missing/target"), Path("dangling"));
    struct Case {
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {Path("a/b/file.txt"), base + "/a/b/file.txt"},
        {Path("a/b/"), base + "/a/b"},
        {Path("dirlink/file.txt"), base + "/a/b/file.txt"},
        {Path("relativelink/b"), base + "/a/b"},
        {Path("chain"), base + "/a/b/file.txt"},
        {Path("dirlink/../b"), base + "/a/b"},
        {Path("dirlink/new/deeper.txt"), base + "/a/b/new/deeper.txt"},
        {Path("a/b/file.txt/below"), base + "/a/b/file.txt/below"},
        {Path("dangling"), ""},
        {Path("dangling/below"), ""},
        {"relative/name", ""},
        {"", ""},
        {"/", "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::RealPath(c.path), c.expected) << c.path;
}
