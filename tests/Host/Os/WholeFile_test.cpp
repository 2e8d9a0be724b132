/*
 * Checks the memory block a whole file is read into: its bytes, the NUL after them, patches made
 * in it, and what it holds when the file changes meanwhile. The tests write a file into the
 * scratch directory, read it with ReadWholeFile, compare, and give the block back with
 * FreeWholeFile. They look at both sides, since the block must not follow the file and the file
 * must not receive the patches. A leased value of zero or more marks a file mapped under a read
 * lease; a negative one marks bytes read into memory of their own.
 */
#include "Host/Os/WholeFile.h"

#include "ScratchDirectory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

using WholeFiles = ScratchDirectory;

TEST_F(WholeFiles, ReadsEveryByteWithANulAfterThemIntoWritableMemory)
{
    // Megabytes of bytes that are not text: ending on a page boundary (the NUL byte takes a page
    // of its own), one byte short of one, and past one by part of a page.
    for (const size_t size : {size_t{5} << 20, (size_t{8} << 20) - 1, (size_t{9} << 20) + 3}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        // The i / 4096 term shifts the pattern by one on each page, so a page in the wrong place
        // shows: byte 0 is 0, while byte 4096 is 28672 + 1, whose low byte is 1.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 7 + i / 4096);
        WriteFile(Path("game.win"), bytes);
        host::WholeFile file = host::ReadWholeFile(Path("game.win").c_str());
        ASSERT_NE(file.data, nullptr);
        ASSERT_EQ(file.size, bytes.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data), file.size), bytes);
        EXPECT_EQ(file.data[file.size], 0);
        // Holds even for 5 MiB exactly, where the bytes fill their last page and the NUL needs one
        // more.
        EXPECT_GT(file.mapped, file.size);
        file.data[0] ^= 0xFF; // the loader patches the block in place
        host::FreeWholeFile(file);
        // Freeing also clears the caller's pointer.
        EXPECT_EQ(file.data, nullptr);
        EXPECT_EQ(ReadFile(Path("game.win")), bytes) << "the file itself is never written";
    }
}

TEST_F(WholeFiles, WritesPreparedOverPartOfTheBlockChangeOnlyTheBlock)
{
    std::string bytes((size_t{3} << 20) + 100, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 13 + i / 4096);
    WriteFile(Path("game.win"), bytes);
    host::WholeFile file = host::ReadWholeFile(Path("game.win").c_str());
    ASSERT_NE(file.data, nullptr);
    // Ranges that start and end inside pages, one inside a single page, an empty one and none.
    struct Range {
        // The first range runs from 4097, one byte into the second page, to 2101254, six bytes
        // into another; the last covers the whole block and overlaps the others.
        size_t start;
        size_t length;
    } ranges[] = {{4097, (size_t{2} << 20) + 5}, {10, 100}, {500, 0}, {0, file.size}};
    for (const Range& range : ranges)
        host::PrepareWrites(file.data + range.start, range.length);
    host::PrepareWrites(nullptr, 4096);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data), file.size), bytes) << "advice changes no byte";
    std::string patched = bytes;
    // Steps of 1000 bytes write at least four times into each full page of the range, and patched
    // gets the same changes for the comparison.
    for (size_t at = 4097; at < (size_t{2} << 20); at += 1000) {
        file.data[at] ^= 0x5A;
        patched[at] = static_cast<char>(patched[at] ^ 0x5A);
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data), file.size), patched);
    host::FreeWholeFile(file);
    EXPECT_EQ(ReadFile(Path("game.win")), bytes) << "the file itself is never written";
}

TEST_F(WholeFiles, PathsWithBackslashesAndEmptyFilesAreRead)
{
    WriteFile(Path("empty.win"), "");
    std::string path = Path("empty.win");
    // Only the last separator is turned, so the file is found only if a backslash counts as a
    // slash.
    path[path.rfind('/')] = '\\';
    host::WholeFile file = host::ReadWholeFile(path.c_str());
    // An empty file is not a failure: it has a block with size 0 and just the NUL, where a file
    // that cannot be read has no block.
    ASSERT_NE(file.data, nullptr);
    EXPECT_EQ(file.size, 0u);
    EXPECT_EQ(file.data[0], 0);
    host::FreeWholeFile(file);
}

TEST_F(WholeFiles, WhatCannotBeReadGivesNoBlock)
{
    // In order a missing file, a directory and an empty path. Freeing such a result has to be
    // harmless, as callers need not check first.
    for (const std::string& path : {Path("missing.win"), root.string(), std::string()}) {
        SCOPED_TRACE(path);
        host::WholeFile file = host::ReadWholeFile(path.c_str());
        EXPECT_EQ(file.data, nullptr);
        EXPECT_EQ(file.size, 0u);
        host::FreeWholeFile(file);
    }
    EXPECT_EQ(host::ReadWholeFile(nullptr).data, nullptr);
}

namespace {
// The seed is added to each byte, so contents with seeds 1 and 7 differ at every position and any
// byte taken over from the rewritten file shows.
std::string PatternedBytes(size_t size, int seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 13 + i / 4096 + size_t(seed));
    return bytes;
}
} // namespace

TEST_F(WholeFiles, FilesRewrittenOrCutShortWhileHeldKeepTheBytesTheyWereReadWith)
{
    // Two blocks held at once (a game file and its debug symbols), of a few pages and of
    // megabytes: both files are written anew with other bytes, then cut to nothing.
    const std::string small = PatternedBytes(3 * 4096 + 17, 1);
    const std::string large = PatternedBytes(size_t{6} << 20, 2);
    WriteFile(Path("game.win"), small);
    WriteFile(Path("game.kkdebug"), large);
    host::WholeFile game = host::ReadWholeFile(Path("game.win").c_str());
    host::WholeFile debug = host::ReadWholeFile(Path("game.kkdebug").c_str());
    ASSERT_NE(game.data, nullptr);
    ASSERT_NE(debug.data, nullptr);
    EXPECT_GE(game.leased, 0) << "the scratch folder's file system gives read leases: the files are mapped";
    EXPECT_GE(debug.leased, 0);
    game.data[5] ^= 0x5A; // a patch made before the rewrite stays
    std::string patched = small;
    patched[5] = static_cast<char>(patched[5] ^ 0x5A);

    // Opening a leased file for writing makes the kernel notify the lease holder and hold the
    // writer back, which is the moment for the block to become independent of the file.
    WriteFile(Path("game.win"), PatternedBytes(small.size(), 7));
    // Cut from 6 MiB to four bytes: a page still mapped from the file beyond its new end would
    // fault when read.
    WriteFile(Path("game.kkdebug"), "FORM");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(game.data), game.size), patched);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(debug.data), debug.size), large);
    std::filesystem::resize_file(Path("game.win"), 0);
    std::filesystem::resize_file(Path("game.kkdebug"), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(game.data), game.size), patched);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(debug.data), debug.size), large);
    EXPECT_EQ(game.data[game.size], 0);
    game.data[game.size - 1] ^= 1; // the block stays writable
    EXPECT_EQ(ReadFile(Path("game.win")), "");
    host::FreeWholeFile(game);
    host::FreeWholeFile(debug);

    // The lease went with the block: the file is written again without waiting on anyone.
    WriteFile(Path("game.win"), small);
    // Reading anew gives the file's present bytes without the patch made in the earlier block.
    host::WholeFile again = host::ReadWholeFile(Path("game.win").c_str());
    ASSERT_NE(again.data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.data), again.size), small);
    host::FreeWholeFile(again);
}

TEST_F(WholeFiles, WritesPreparedOverMegabytesOfAMappedFileKeepEarlierPatchesAndOutliveARewrite)
{
    // Enough bytes for the prepared part to hold many huge pages; patches made before, inside
    // and on both sides of it.
    const std::string bytes = PatternedBytes((size_t{23} << 20) + 300, 3);
    WriteFile(Path("game.win"), bytes);
    host::WholeFile file = host::ReadWholeFile(Path("game.win").c_str());
    ASSERT_NE(file.data, nullptr);
    EXPECT_GE(file.leased, 0) << "the scratch folder's file system gives read leases: the file is mapped";
    std::string expected = bytes;
    // Changes the block and the expected copy alike, so the two can be compared at any point.
    const auto patch = [&](size_t at) {
        file.data[at] ^= 0x5A;
        expected[at] = static_cast<char>(expected[at] ^ 0x5A);
    };
    // The prepared part runs from 4097 to 21 MiB + 4108: offset 10 lies before it, the next three
    // inside, and the last byte behind it.
    for (const size_t at : {size_t{10}, size_t{3} << 20, (size_t{9} << 20) + 7, size_t{20} << 20, bytes.size() - 1})
        patch(at);
    host::PrepareWrites(file.data + 4097, (size_t{21} << 20) + 11);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data), file.size), expected) << "advice changes no byte";
    // Each step lands three bytes further into a page, 4097 at offset 1 and 8196 at offset 4, and
    // goes on past the prepared part to the end.
    for (size_t at = 4097; at < bytes.size(); at += 4099)
        patch(at);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data), file.size), expected);

    WriteFile(Path("game.win"), PatternedBytes(bytes.size(), 8));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data), file.size), expected) << "after the rewrite";
    EXPECT_EQ(file.data[file.size], 0);
    host::FreeWholeFile(file);
    EXPECT_EQ(ReadFile(Path("game.win")), PatternedBytes(bytes.size(), 8)) << "the block never wrote the file";
}

TEST_F(WholeFiles, AFileOpenForWritingElsewhereIsReadIntoABlockOfItsOwn)
{
    const std::string bytes = PatternedBytes(5 * 4096, 3);
    WriteFile(Path("game.win"), bytes);
    // Appending keeps the bytes already there, and the stream stays open across the read.
    std::ofstream writer(Path("game.win"), std::ios::binary | std::ios::app);
    host::WholeFile file = host::ReadWholeFile(Path("game.win").c_str());
    ASSERT_NE(file.data, nullptr);
    EXPECT_LT(file.leased, 0) << "no lease is given while the file is open for writing";
    writer << "more bytes" << std::flush;
    writer.close();
    // The file has first grown and is now one byte long; the block keeps the size and bytes of the
    // moment it was read.
    std::filesystem::resize_file(Path("game.win"), 1);
    ASSERT_EQ(file.size, bytes.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data), file.size), bytes);
    EXPECT_EQ(file.data[file.size], 0);
    host::FreeWholeFile(file);
}
