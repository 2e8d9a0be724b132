/*
 * Checks the functions that cut a path into directory, name, extension and drive, then the slash
 * conversion and the test for web addresses. The four cutting functions return a block that the
 * caller must free, so their results go through Take, which checks and releases them. A null path
 * counts as an empty one throughout.
 */
#include "Platform/FilePaths.h"

#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
// Takes a returned text: it must be a live block of the tracked allocator (a heap block, or a pool
// element once another test here started the pools) that holds it whole; gives its content and
// frees it.
std::string Take(char* text)
{
    EXPECT_NE(text, nullptr);
    // The EXPECT above does not leave the function, so null is turned into a marker here before
    // strlen could read it.
    if (text == nullptr)
        return "<null>";
    // Strictly greater, because the block must also hold the terminator.
    EXPECT_GT(MemoryManager::GetSize(text), std::strlen(text));
    std::string content(text);
    MemoryManager::Free(text);
    return content;
}

struct PathCase {
    const char* path;
    const char* expected;
};

// Runs one extracting function over a table. The function is passed as a pointer, so the name,
// extension and drive tests share this loop.
void Check(char* (*extract)(const char*), const PathCase* cases, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].path != nullptr ? cases[i].path : "<null>");
        EXPECT_EQ(Take(extract(cases[i].path)), cases[i].expected);
    }
}
} // namespace

TEST(Paths, ExtractFileDir)
{
    struct DirCase {
        const char* path;
        bool withSeparator;
        const char* expected;
    };
    // The cut is at the last separator of either kind. For "/b.txt" nothing stands before it, so
    // the result is empty without the separator and "/" with it. A path with no separator gives an
    // empty text in both modes.
    const DirCase cases[] = {
        {"C:\\a\\b.txt", false, "C:\\a"},
        {"C:\\a\\b.txt", true, "C:\\a\\"},
        {"b.txt", false, ""},
        {"b.txt", true, ""},
        {"/b.txt", false, ""},
        {"/b.txt", true, "/"},
        {"a/b\\c", false, "a/b"},
        {"saves/slot1/", false, "saves/slot1"},
        {"", true, ""},
        {nullptr, false, ""},
    };
    for (const DirCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.path != nullptr ? c.path : "<null>") << " " << c.withSeparator);
        EXPECT_EQ(Take(ExtractFileDir(c.path, c.withSeparator)), c.expected);
    }
}

TEST(Paths, ExtractFileName)
{
    // Whatever follows the last separator is the name, so a path that ends in one has an empty
    // name.
    const PathCase cases[] = {
        {"C:/a/b.txt", "b.txt"},
        {"C:\\a\\b.txt", "b.txt"},
        {"a\\b/c.d", "c.d"},
        {"b.txt", "b.txt"},
        {"dir/", ""},
        {"", ""},
        {nullptr, ""},
    };
    Check(ExtractFileName, cases, std::size(cases));
}

TEST(Paths, ExtractFileExt)
{
    // The extension runs from the last dot and includes it, but a dot before the last separator
    // does not count: "dir.v2/readme" has none. A lone trailing dot is kept as ".".
    const PathCase cases[] = {
        {"archive.tar.gz", ".gz"},
        {"README", ""},
        {"C:\\a\\b.txt", ".txt"},
        {"name.", "."},
        {".hidden", ".hidden"},
        {"dir.v2/readme", ""},
        {"dir.v2\\readme.md", ".md"},
        {"", ""},
        {nullptr, ""},
    };
    Check(ExtractFileExt, cases, std::size(cases));
}

TEST(Paths, ExtractFileDrive)
{
    // A drive is a letter followed by a colon, returned in the case it was written. A digit before
    // the colon or a letter alone gives an empty text.
    const PathCase cases[] = {
        {"C:\\a\\b.txt", "C:"},
        {"c:/a", "c:"},
        {"Z:", "Z:"},
        {"/home/user/b.txt", ""},
        {"b.txt", ""},
        {"1:\\a", ""},
        {"C", ""},
        {"\\\\server\\share\\b.txt", ""},
        {"", ""},
        {nullptr, ""},
    };
    Check(ExtractFileDrive, cases, std::size(cases));
}

TEST(Paths, NativePathTurnsBackslashesIntoSlashes)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"a\\b\\c.txt", "a/b/c.txt"},
        {"/x/y", "/x/y"},
        {"mixed\\and/slashes\\", "mixed/and/slashes/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // The result is compared directly and needs no Take, as there is no block for the caller
        // to free.
        EXPECT_EQ(NativePath(c.in), c.out);
    }
    EXPECT_EQ(NativePath(nullptr), "");
}

TEST(Paths, OnlyHttpAndHttpsAddressesAreAddresses)
{
    struct Case {
        const char* name;
        bool address;
    } cases[] = {
        {"http://host/a.png", true},
        {"https://host/a.png", true},
        {"http://", true},
        {"https:/host/a.png", false},
        {"HTTP://host/a.png", false}, // the scheme counts as written
        {"ftp://host/a.png", false},
        {"httpfile.png", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
        EXPECT_EQ(IsHttpAddress(c.name), c.address);
    }
}
