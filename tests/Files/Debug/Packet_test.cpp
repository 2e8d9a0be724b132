/*
 * Checks the exact bytes that the debugger's packet helpers write and the limits its request
 * readers keep. The writing tests fill a growing IBuffer and compare its contents with literal
 * little-endian bytes or expected widths. The reading tests supply short byte arrays, some with a
 * length prefix larger than what follows, and expect a null text or a zero instead of a read past
 * the end.
 */
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Value.h"
#include "Files/Debug/Debug_Packet.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
std::vector<uint8_t> Bytes(const IBuffer& buffer)
{
    // m_Position is taken as the end of the written bytes, so this must run before anything seeks
    // back in the buffer.
    return std::vector<uint8_t>(buffer.m_pData, buffer.m_pData + buffer.m_Position);
}
} // namespace

TEST(DebugPacket, StringsCarryTheirTerminator)
{
    struct Case {
        const char* text;
        std::vector<uint8_t> wire;
    } cases[] = {
        {"", {1, 0, 0, 0, 0}},
        {nullptr, {7, 0, 0, 0, '<', 'n', 'u', 'l', 'l', '>', 0}},
        {"ab", {3, 0, 0, 0, 'a', 'b', 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "null");
        IBuffer buffer(0, BUFFER_GROW, 1);
        Debug_WriteString(&buffer, c.text);
        EXPECT_EQ(Bytes(buffer), c.wire);
    }
}

TEST(DebugPacket, ValueWidthsFollowTheKind)
{
    // A live object and a null one must both take 16 bytes: 4 for the kind, 8 for the address and
    // 4 for the object kind.
    KKObjectBase* object = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    struct Case {
        const char* name;
        RValue value;
        int32_t bytes;
    } cases[] = {
        {"number", RValue{{.val = 2.0}, 0, KIND_NUMBER}, 12},
        {"bool", RValue{{.val = 1.0}, 0, KIND_BOOL}, 12},
        {"int32", RValue{{.v64 = -5}, 0, KIND_INT32}, 8},
        {"int64", RValue{{.v64 = 5}, 0, KIND_INT64}, 12},
        {"undefined", RValue{{.v64 = 0}, 0, KIND_UNDEFINED}, 4},
        {"unset", RValue{{.v64 = 0}, 0, KIND_UNSET}, 4},
        {"null object", RValue{{.pObj = nullptr}, 0, KIND_OBJECT}, 16},
        {"object", RValue{{.pObj = object}, 0, KIND_OBJECT}, 16},
        {"flagged number", RValue{{.val = 3.0}, 0, KIND_NUMBER | 0x10000000u}, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IBuffer buffer(0, BUFFER_GROW, 1);
        Debug_WriteValue(&c.value, &buffer);
        ASSERT_EQ(buffer.m_Position, c.bytes);
        uint32_t kind;
        std::memcpy(&kind, buffer.m_pData, 4);
        // The kind word goes out with its flag bits. The flagged number still takes 4 + 8 = 12
        // bytes, so the flag must not affect the choice of width.
        EXPECT_EQ(kind, c.value.kind);
        if (RValue_Kind(c.value) == KIND_OBJECT) {
            uint64_t address;
            int32_t objectKind;
            std::memcpy(&address, buffer.m_pData + 4, 8);
            std::memcpy(&objectKind, buffer.m_pData + 12, 4);
            EXPECT_EQ(address, reinterpret_cast<uint64_t>(c.value.pObj));
            EXPECT_EQ(objectKind, 0);
        }
    }
    KKObjectBase::FreeObject(object, false);
}

TEST(DebugPacket, EnvelopePatchesTheSize)
{
    IBuffer buffer(0, BUFFER_GROW, 1);
    Debug_BeginPacket(&buffer, 15);
    buffer.WriteNumber(BUFFER_S32, -1);
    const int32_t at = Debug_BeginCount(&buffer);
    buffer.WriteNumber(BUFFER_U8, 9);
    Debug_PatchCount(&buffer, at, 1);
    // Without a client the finished packet can still be read from the buffer. Its size counts the
    // whole packet: 4 bytes each for magic, size, command, the -1 and the count, plus one data
    // byte, makes 21.
    Debug_EndPacket(nullptr, &buffer);
    const std::vector<uint8_t> expected = {0xDE, 0xC0, 0x11, 0xBE, 21,   0, 0, 0, 15, 0, 0,
                                           0,    0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0,  9};
    EXPECT_EQ(Bytes(buffer), expected);
}

TEST(DebugPacket, RequestReadsStopAtTheEnd)
{
    const uint8_t bytes[] = {5, 0, 0, 0, 'h', 'i', '!', 0, 0xFF, 0xFF, 0xFF, 0x7F};
    DebugRequest request(bytes, sizeof(bytes));
    char* text = request.String();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "hi!");
    MemoryManager::Free(text);
    EXPECT_FALSE(request.Failed());
    // A count that the rest of the request cannot hold.
    EXPECT_FALSE(request.Holds(0x7FFFFFFF, 4));
    // The string took 8 of the 12 bytes, so 4 are left and an 8-byte read fails. The failure
    // sticks: the U32 after it would have fitted, yet it gives 0 and nothing remains.
    EXPECT_EQ(request.U64(), 0u);
    EXPECT_TRUE(request.Failed());
    EXPECT_EQ(request.U32(), 0u);
    EXPECT_EQ(request.Remaining(), 0);

    const uint8_t longString[] = {200, 0, 0, 0, 'x'};
    DebugRequest shortRequest(longString, sizeof(longString));
    EXPECT_EQ(shortRequest.String(), nullptr);
    EXPECT_TRUE(shortRequest.Failed());
}

TEST(DebugPacket, ReadStringCopiesTheCountedBytesOrRefusesAShortRequest)
{
    uint8_t whole[] = {3, 0, 0, 0, 'a', 'b', 'c'};
    IBuffer complete(whole, sizeof(whole), BUFFER_FIXED, 1, false);
    char* text = Debug_ReadString(&complete);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "abc");
    // Four bytes of length and three of text were consumed. The request holds no terminator, so
    // the copy has to add its own, and the caller frees that copy.
    EXPECT_EQ(complete.m_Position, 7);
    MemoryManager::Free(text);

    uint8_t cut[] = {10, 0, 0, 0, 'a', 'b'};
    IBuffer shortRequest(cut, sizeof(cut), BUFFER_FIXED, 1, false);
    EXPECT_EQ(Debug_ReadString(&shortRequest), nullptr);
}
