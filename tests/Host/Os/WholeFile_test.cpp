#include "Host/Os/WholeFile.h"

#include "ScratchDirectory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using WholeFiles = ScratchDirectory;

TEST_F(WholeFiles, ReadsEveryByteWithANulAfterThemIntoWritableMemory)
{
    // Megabytes of bytes that are not text: below the size put on huge pages, at it (the NUL
    // byte fills the last one) and past it by part of a page.
    for (const size_t size : {size_t{5} << 20, (size_t{8} << 20) - 1, (size_t{9} << 20) + 3}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 7 + i / 4096);
        WriteFile(Path("game.win"), bytes);
        host::WholeFile file = host::ReadWholeFile(Path("game.win").c_str());
        ASSERT_NE(file.data, nullptr);
        ASSERT_EQ(file.size, bytes.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data), file.size), bytes);
        EXPECT_EQ(file.data[file.size], 0);
        EXPECT_GT(file.mapped, file.size);
        file.data[0] ^= 0xFF; // the loader patches the block in place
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
