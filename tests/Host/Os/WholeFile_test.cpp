#include "Host/Os/WholeFile.h"

#include "ScratchDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

using WholeFiles = ScratchDirectory;

namespace {
std::string Pattern(size_t size, int seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 4096 + size_t(seed));
    return bytes;
}
} // namespace

TEST_F(WholeFiles, ReadsEveryByteWithANulAfterThemIntoWritableMemory)
{
    // Bytes that are not text: a few, exactly one page and exactly two (the NUL byte then lies
    // past the file's pages), megabytes below, at and past the size a copy puts on huge pages.
    const auto page = size_t(sysconf(_SC_PAGESIZE));
    for (const size_t size :
         {size_t{3}, page, 2 * page, size_t{5} << 20, (size_t{8} << 20) - 1, (size_t{9} << 20) + 3}) {
        SCOPED_TRACE(size);
        const std::string bytes = Pattern(size, 0);
        WriteFile(Path("game.win"), bytes);
        host::WholeFile file = host::ReadWholeFile(Path("game.win").c_str());
        ASSERT_NE(file.data, nullptr);
        ASSERT_EQ(file.size, bytes.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data), file.size), bytes);
        EXPECT_EQ(file.data[file.size], 0);
        EXPECT_GT(file.mapped, file.size);
        EXPECT_TRUE(file.fromFile) << "a regular file is mapped, not copied";
        file.data[0] ^= 0xFF; // the loader patches the block in place
        file.data[file.size - 1] ^= 0xFF;
        host::FreeWholeFile(file);
        EXPECT_EQ(file.data, nullptr);
        EXPECT_EQ(ReadFile(Path("game.win")), bytes) << "the file itself is never written";
    }
}

TEST_F(WholeFiles, PathsWithBackslashesAndEmptyFilesAreRead)
{
    WriteFile(Path("empty.win"), "");
    std::string path = Path("empty.win");
    path[path.rfind('/')] = '\\';
    host::WholeFile file = host::ReadWholeFile(path.c_str());
    ASSERT_NE(file.data, nullptr);
    EXPECT_EQ(file.size, 0u);
    EXPECT_EQ(file.data[0], 0);
    host::FreeWholeFile(file);
}

TEST_F(WholeFiles, WhatCannotBeReadGivesNoBlock)
{
    for (const std::string& path : {Path("missing.win"), root.string(), std::string()}) {
        SCOPED_TRACE(path);
        host::WholeFile file = host::ReadWholeFile(path.c_str());
        EXPECT_EQ(file.data, nullptr);
        EXPECT_EQ(file.size, 0u);
        host::FreeWholeFile(file);
    }
    EXPECT_EQ(host::ReadWholeFile(nullptr).data, nullptr);
}

TEST_F(WholeFiles, AFileReplacedByANewOneLeavesTheMappedBytesAsTheyWere)
{
    const std::string before = Pattern(size_t{3} << 20, 1);
    WriteFile(Path("game.win"), before);
    host::WholeFile file = host::ReadWholeFile(Path("game.win").c_str());
    ASSERT_NE(file.data, nullptr);
    file.data[4096] ^= 0x5A;
    // Installers and build tools write a new file and rename it over the old one.
    WriteFile(Path("game.win.new"), Pattern(size_t{1} << 20, 2));
    std::filesystem::rename(Path("game.win.new"), Path("game.win"));
    std::string seen(reinterpret_cast<const char*>(file.data), file.size);
    seen[4096] = static_cast<char>(seen[4096] ^ 0x5A);
    EXPECT_EQ(seen, before);
    host::FreeWholeFile(file);
}

TEST_F(WholeFiles, APipeIsReadToItsEnd)
{
    // More than the first step of the growing block, written in pieces by another thread.
    const std::string bytes = Pattern((size_t{3} << 20) + 17, 3);
    ASSERT_EQ(mkfifo(Path("pipe.win").c_str(), 0600), 0);
    std::thread writer([&] {
        std::ofstream out(Path("pipe.win"), std::ios::binary);
        for (size_t at = 0; at < bytes.size(); at += 100000)
            out.write(bytes.data() + at, std::streamsize(std::min<size_t>(100000, bytes.size() - at)));
    });
    host::WholeFile file = host::ReadWholeFile(Path("pipe.win").c_str());
    writer.join();
    ASSERT_NE(file.data, nullptr);
    EXPECT_FALSE(file.fromFile);
    ASSERT_EQ(file.size, bytes.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data), file.size), bytes);
    EXPECT_EQ(file.data[file.size], 0);
    host::FreeWholeFile(file);
}
