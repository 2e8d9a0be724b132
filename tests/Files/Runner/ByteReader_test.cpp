/*
 * Checks a bounds-checked reader over a block of bytes. Sequential reads move a cursor and share
 * one failure mark: once a request does not fit, the mark stays set and later reads give zero, so
 * a caller can read several values and test Ok once at the end. Lookups by offset report failure
 * through their result instead and leave the reader's mark alone. Sub and At hand out readers of
 * their own over the same bytes.
 */
#include "Platform/ByteReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {
// The block is 12 bytes long, so 12 is the last valid position and 13 the first invalid one. The
// last four bytes are 0x3F800000 in little-endian order, which is 1.0f.
const std::vector<uint8_t> kBytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x00, 0x00, 0x80, 0x3F};
} // namespace

TEST(ByteReader, ReadsLittleEndianValuesInOrder)
{
    ByteReader r(kBytes.data(), kBytes.size());
    EXPECT_EQ(r.U8(), 0x01);
    EXPECT_EQ(r.U16(), 0x0302);
    EXPECT_EQ(r.U32(), 0x07060504u);
    // 1 + 2 + 4 bytes have been read. The U16 began at offset 1 and the U32 at 3, so reads need no
    // alignment.
    EXPECT_EQ(r.Position(), 7u);
    EXPECT_EQ(r.I8(), 0x08);
    EXPECT_EQ(r.U16(), 0u);
    EXPECT_EQ(r.Remaining(), 2u);
    EXPECT_TRUE(r.Ok());

    r.Seek(8);
    EXPECT_FLOAT_EQ(r.F32(), 1.0f);
    r.Seek(0);
    EXPECT_EQ(r.U64(), 0x0807060504030201ull);
    EXPECT_TRUE(r.Ok());
}

TEST(ByteReader, ReadingPastTheEndFailsAndStaysFailed)
{
    ByteReader r(kBytes.data(), kBytes.size());
    // Two bytes remain from offset 10, too few for a U32.
    r.Seek(10);
    EXPECT_EQ(r.U32(), 0u) << "a value that does not fit reads as zero";
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.Position(), 10u) << "the cursor stays where the failed read began";
    r.Seek(0);
    EXPECT_EQ(r.U8(), 0u) << "a failed reader reads nothing, even in range";
    EXPECT_FALSE(r.Ok());
}

TEST(ByteReader, BoundsChecksRejectEveryOutOfRangeRequest)
{
    struct Case {
        const char* name;
        bool (*run)(ByteReader&);
    };
    // A lambda returns true if the reader lets the bad request through. In the SIZE_MAX case, 4 +
    // SIZE_MAX wraps round to 3, so a check on the sum would pass. The count cases read the first
    // word, 0x04030201, as the count, far more than the 8 bytes after it can hold.
    const Case cases[] = {
        {"seek past the end", [](ByteReader& r) { return r.Seek(13); }},
        {"skip past the end", [](ByteReader& r) { return r.Skip(13); }},
        {"bytes past the end", [](ByteReader& r) { return r.Bytes(13) != nullptr; }},
        {"bytes of size_t max", [](ByteReader& r) { return r.Skip(4) && r.Bytes(SIZE_MAX) != nullptr; }},
        {"sub past the end", [](ByteReader& r) { return r.Sub(13).Ok(); }},
        {"count of u32 words beyond the data", [](ByteReader& r) { return r.Count(4) != 0 || r.Ok(); }},
        {"count of huge elements", [](ByteReader& r) { return r.Count(SIZE_MAX) != 0 || r.Ok(); }},
        {"text without its NUL", [](ByteReader& r) { return r.Seek(11) && r.CString() != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new reader for each case, because a failure would carry over into the next one.
        ByteReader r(kBytes.data(), kBytes.size());
        EXPECT_FALSE(c.run(r));
        EXPECT_FALSE(r.Ok());
    }
}

TEST(ByteReader, CountAcceptsWhatFits)
{
    const uint8_t data[] = {2, 0, 0, 0, 0xAA, 0, 0, 0, 0xBB, 0, 0, 0};
    ByteReader r(data, sizeof data);
    // Count reads the u32 count and checks it against the element size: 2 * 4 bytes fill the 8
    // that remain exactly. One byte less, as in tooMany, makes it fail.
    EXPECT_EQ(r.Count(4), 2u);
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.Remaining(), 8u);

    ByteReader tooMany(data, sizeof data - 1);
    EXPECT_EQ(tooMany.Count(4), 0u);
    EXPECT_FALSE(tooMany.Ok());

    const uint8_t any[] = {0xFF, 0xFF, 0xFF, 0xFF};
    ByteReader sizeless(any, sizeof any);
    // With an element size of 0 the data puts no limit on the result, so a caller cannot rely on
    // it being small.
    EXPECT_EQ(sizeless.Count(0), 0xFFFFFFFFu) << "a count of nothing needs no room";
    EXPECT_TRUE(sizeless.Ok());
}

TEST(ByteReader, TextsMustEndInsideTheBlock)
{
    const char data[] = {'a', 'b', 0, 'c', 'd'};
    ByteReader r(data, sizeof data);
    EXPECT_STREQ(r.CString(), "ab");
    EXPECT_EQ(r.Position(), 3u);
    EXPECT_EQ(r.CStringAt(3), nullptr) << "\"cd\" has no NUL inside the block";
    // Offset 5 is the end of the block, where no byte is left to hold a NUL.
    EXPECT_EQ(r.CStringAt(5), nullptr);
    EXPECT_EQ(r.CStringAt(std::numeric_limits<size_t>::max()), nullptr);
    EXPECT_STREQ(r.CStringAt(1), "b");
    EXPECT_TRUE(r.Ok()) << "random access leaves the failure mark alone";
}

TEST(ByteReader, StoredTextsGiveWhatASearchGives)
{
    // Texts after their u32 length: "ab" with its length, "xyz" with a length past its NUL, "q"
    // whose length word is 0 (its NUL lies further on), then "cd" with a length that runs past
    // the block and no NUL after it.
    const uint8_t data[] = {2, 0, 0, 0, 'a', 'b', 0, 9,  0, 0, 0, 'x', 'y', 'z',
                            0, 0, 0, 0, 0,   'q', 0, 40, 0, 0, 0, 'c', 'd'};
    // The reader is const, so these lookups cannot move its cursor.
    const ByteReader r(data, sizeof data);
    struct Case {
        size_t offset;
        const char* text; // null: none
    } cases[] = {{4, "ab"}, {5, "b"},    {11, "xyz"},   {19, "q"},     {25, nullptr},
                 {2, ""},   {0, "\x02"}, {26, nullptr}, {27, nullptr}, {std::numeric_limits<size_t>::max(), nullptr}};
    // Offset 4 has the length 2 before it, and 4 + 2 is the NUL. Offset 5 points into a text, so
    // the four bytes before it are no length, and offsets 0 and 2 have fewer than four bytes
    // before them. The right text must come back all the same.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        const char* stored = r.StoredCStringAt(c.offset);
        // Compares the pointers, so both lookups must give the same place in the block and not
        // just equal text.
        EXPECT_EQ(stored, r.CStringAt(c.offset));
        if (c.text == nullptr)
            EXPECT_EQ(stored, nullptr);
        else
            EXPECT_STREQ(stored, c.text);
    }
    ByteReader failed(data, sizeof data);
    failed.Fail();
    EXPECT_EQ(failed.StoredCStringAt(4), nullptr) << "a failed reader reads nothing";
}

TEST(ByteReader, SubReadersAndRandomAccessStayInTheirBlock)
{
    ByteReader r(kBytes.data(), kBytes.size());
    r.Skip(2);
    ByteReader sub = r.Sub(4);
    EXPECT_EQ(r.Position(), 6u);
    EXPECT_EQ(sub.Size(), 4u);
    // The sub-reader covers bytes 2 to 5, and this read uses them up. The next one fails although
    // the parent has more data.
    EXPECT_EQ(sub.U32(), 0x06050403u);
    EXPECT_EQ(sub.U8(), 0u);
    EXPECT_FALSE(sub.Ok());
    EXPECT_TRUE(r.Ok()) << "a sub-reader's failure is its own";

    uint32_t value = 0xDEAD;
    EXPECT_TRUE(r.ReadAt(8, value));
    EXPECT_EQ(value, 0x3F800000u);
    // Four bytes from offset 9 would need byte 12, one past the end.
    EXPECT_FALSE(r.ReadAt(9, value));
    EXPECT_EQ(value, 0x3F800000u) << "a failed random read leaves the value alone";

    ByteReader at = r.At(4);
    EXPECT_EQ(at.U16(), 0x0605);
    EXPECT_FALSE(r.At(13).Ok());
    EXPECT_TRUE(r.At(12).Ok()) << "the end itself is a position";
    EXPECT_TRUE(r.Fits(8, 4));
    EXPECT_FALSE(r.Fits(8, 5));
    // A start past the end is refused even for zero bytes. In the next check 1 + SIZE_MAX would
    // wrap round to 0.
    EXPECT_FALSE(r.Fits(13, 0));
    EXPECT_FALSE(r.Fits(1, SIZE_MAX));
}

TEST(ByteReader, NullAndEmptyBlocks)
{
    ByteReader none(nullptr, 0);
    EXPECT_TRUE(none.Ok());
    EXPECT_EQ(none.U8(), 0u);
    EXPECT_FALSE(none.Ok());

    ByteReader broken(nullptr, 16);
    EXPECT_FALSE(broken.Ok()) << "a null block with a size is no data at all";
    EXPECT_EQ(broken.Size(), 0u);

    // Requests for zero bytes succeed in an empty block, but a text needs at least its NUL.
    ByteReader empty(kBytes.data(), 0);
    EXPECT_TRUE(empty.Skip(0));
    EXPECT_TRUE(empty.Sub(0).Ok());
    EXPECT_EQ(empty.CString(), nullptr);
}

TEST(ByteReader, ReadsPackedRecords)
{
    struct Record {
        uint32_t id;
        uint16_t kind;
        uint16_t flags;
    };
    // The record must have no padding, so that its fields line up with the 4 + 2 + 2 bytes that
    // follow the leading 0xFF.
    static_assert(sizeof(Record) == 8);
    const uint8_t data[] = {0xFF, 7, 0, 0, 0, 2, 0, 1, 0};
    ByteReader r(data, sizeof data);
    r.Skip(1); // records may sit at any alignment
    Record record = r.Read<Record>();
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(record.id, 7u);
    EXPECT_EQ(record.kind, 2u);
    EXPECT_EQ(record.flags, 1u);
}
