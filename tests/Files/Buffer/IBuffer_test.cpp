/*
 * Checks IBuffer's typed reads and writes, growth, alignment and seeking, and the table that hands
 * out buffers by number. The tests compare return codes, m_Position, m_Size and raw bytes. The
 * table test works on slots shared by the whole program and empties them with FreeAllBuffers at
 * its end.
 */
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(IBuffer, TypedWritesAreLittleEndianWithoutPadding)
{
    IBuffer buffer(0, BUFFER_GROW, 1);
    buffer.WriteNumber(BUFFER_U8, 0xAB);
    buffer.WriteNumber(BUFFER_U32, -1);
    buffer.WriteNumber(BUFFER_S16, -2);
    buffer.WriteNumber(BUFFER_F64, 1.5);
    buffer.WriteU64(0x0102030405060708ull);
    buffer.WriteString("ab");
    // 1.5 has the bits 3FF8000000000000 and comes out lowest byte first, so F8 3F ends its eight
    // bytes. In all 1 + 4 + 2 + 8 + 8 + 3 = 26 bytes, the last one being the text's terminator.
    const uint8_t expected[] = {0xAB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0, 0, 0, 0,   0,   0,
                                0xF8, 0x3F, 8,    7,    6,    5,    4,    3, 2, 1, 'a', 'b', 0};
    ASSERT_EQ(buffer.m_Position, static_cast<int32_t>(sizeof(expected)));
    EXPECT_EQ(std::memcmp(buffer.m_pData, expected, sizeof(expected)), 0);
    EXPECT_EQ(buffer.m_UsedSize, static_cast<int32_t>(sizeof(expected)));
}

TEST(IBuffer, GrowBufferDoublesFromFour)
{
    IBuffer buffer(0, BUFFER_GROW, 1);
    // The fifth byte takes the size from 4 to 8, the ninth from 8 to 16.
    const int32_t sizes[] = {4, 4, 4, 4, 8, 8, 8, 8, 16};
    for (int32_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        buffer.WriteNumber(BUFFER_U8, i);
        EXPECT_EQ(buffer.m_Size, sizes[i]);
    }
}

TEST(IBuffer, ReadsPastTheEndFailWithMinusThree)
{
    uint8_t bytes[3] = {1, 2, 3};
    IBuffer buffer(bytes, 3, BUFFER_FIXED, 1, false);
    RValue value{};
    EXPECT_EQ(buffer.Read(BUFFER_U16, &value), 0);
    EXPECT_EQ(value.v32, 0x0201);
    EXPECT_EQ(buffer.Read(BUFFER_U32, &value), -1);
    EXPECT_EQ(value.val, -3.0);
    EXPECT_EQ(buffer.WriteNumber(BUFFER_U32, 1), -2);
    EXPECT_EQ(bytes[2], 3);
    buffer.Seek(0, 0);
    EXPECT_EQ(buffer.ReadBlock(bytes, 1, 10), 3);
}

TEST(IBuffer, AlignmentMovesTheCursorAndFixedBuffersRefuseOverflow)
{
    IBuffer buffer(12, BUFFER_FIXED, 4);
    // Aligned to 4, position 10 becomes 12, where no byte is left; the cursor keeps that move
    // although the write fails.
    buffer.Seek(0, 10);
    EXPECT_EQ(buffer.WriteNumber(BUFFER_U32, 7), -2);
    EXPECT_EQ(buffer.m_Position, 12);
    buffer.Seek(0, 1);
    EXPECT_EQ(buffer.WriteNumber(BUFFER_U32, 7), 0);
    EXPECT_EQ(buffer.m_Position, 8);
}

TEST(IBuffer, SeekRules)
{
    IBuffer buffer(10, BUFFER_FIXED, 1);
    buffer.Seek(0, 2);
    // 2 - 5 would be -3, so the seek stops at 0. There is no such stop past the end.
    EXPECT_EQ(buffer.Seek(1, -5), 0);
    EXPECT_EQ(buffer.Seek(2, 0), 10);
    EXPECT_EQ(buffer.Seek(0, -4), 0);
    EXPECT_EQ(buffer.Seek(0, 100), 100);
}

TEST(IBuffer, StringsRoundTripAndNullBecomesCodeFour)
{
    IBuffer buffer(0, BUFFER_GROW, 1);
    buffer.WriteString(nullptr);
    buffer.WriteString("zv");
    buffer.Seek(0, 0);
    // ReadString hands out memory that the caller has to free.
    char* first = buffer.ReadString();
    char* second = buffer.ReadString();
    EXPECT_STREQ(first, "\x04");
    EXPECT_STREQ(second, "zv");
    MemoryManager::Free(first);
    MemoryManager::Free(second);
}

TEST(IBuffer, TableHandsOutLowestFreeSlotAndCopyGrows)
{
    const int32_t a = CreateBuffer(4, BUFFER_GROW, 1);
    const int32_t b = CreateBuffer(8, BUFFER_FIXED, 1);
    ASSERT_NE(GetIBuffer(a), nullptr);
    EXPECT_EQ(GetIBuffer(-1), nullptr);
    EXPECT_EQ(GetIBuffer(Buffer_TableLength()), nullptr);
    GetIBuffer(b)->WriteNumber(BUFFER_U32, 0x11223344);
    // Eight bytes at offset 2 need 10, and the size becomes exactly that, not a doubled 16.
    GetIBuffer(b)->Copy(0, 8, GetIBuffer(a), 2);
    EXPECT_EQ(GetIBuffer(a)->m_Size, 10);
    EXPECT_EQ(GetIBuffer(a)->m_pData[2], 0x44);
    DeleteIBuffer(a);
    EXPECT_EQ(GetIBuffer(a), nullptr);
    EXPECT_EQ(CreateBuffer(1, BUFFER_GROW, 1), a);
    FreeAllBuffers();
    EXPECT_EQ(GetIBuffer(b), nullptr);
}
