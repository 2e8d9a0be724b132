// Loads arbitrary file bytes into a buffer of any kind, size and alignment with offsets the input
// picks, then drives the buffer with a sequence of operations read from the input (typed writes and
// reads, peeks, pokes, seeks, fills, copies, resizes and checksums); no access may leave a buffer.

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Value.h"
#include "Fuzz_Input.h"
#include "Fuzz_SaveArea.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

namespace {
// A cursor over the fuzz input. Past the end Byte returns 0 and stays put, so callers need no
// length checks; Small gives -128 to 127, with 0xFF read as -1.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    int32_t Small() { return static_cast<int8_t>(Byte()); }
};

// Takes three bytes: 7, 50, 3 make kind 2, size 2 and alignment 8. Size 0 is possible, and the
// fast kind needs its own class.
IBuffer* Make(Input& in)
{
    const int32_t kind = in.Byte() % 5;
    const int32_t size = in.Byte() % 48;
    const int32_t alignment = 1 << (in.Byte() % 5);
    if (kind == BUFFER_FAST)
        return new Buffer_Fast(size, kind, alignment);
    return new Buffer_Standard(size, kind, alignment);
}

// Each step takes four bytes, and some operations a fifth, so 64 steps use at most 320. The last
// step may run partly on zeros.
void Drive(IBuffer* buffer, IBuffer* other, Input& in)
{
    for (int step = 0; step < 64 && in.at < in.size; ++step) {
        const uint8_t op = in.Byte() % 10;
        const int32_t type = in.Byte() % 15;
        const int32_t a = in.Small();
        const int32_t b = in.Small();
        RValue value{};
        if (type == BUFFER_STRING || type == BUFFER_TEXT)
            KKSetString(&value, a < 0 ? "" : "zv text");
        else {
            // Goes from -128064 to 127063.5, so narrow integer types get values beyond their range
            // as well as fractions.
            value.val = a * 1000.5;
            value.kind = KIND_NUMBER;
        }
        RValue out{};
        switch (op) {
        case 0:
            buffer->Write(type, &value);
            break;
        case 1:
            buffer->Read(type, &out);
            break;
        case 2:
            buffer->Peek(a, type, &out);
            break;
        case 3:
            buffer->Poke(a, type, &value);
            break;
        case 4:
            buffer->Seek(in.Byte() % 4, a);
            break;
        case 5:
            buffer->Fill(a, b, type, &value, in.Small(), (op & 1) != 0);
            break;
        case 6:
            buffer->Copy(a, b, other, in.Small());
            break;
        case 7:
            // Later steps work on the new size, which may be 0.
            buffer->Resize(in.Byte() % 64);
            break;
        case 8:
            buffer->MD5(&out, a, b);
            buffer->SHA1(&out, a, b);
            buffer->CRC32(&out, a, b);
            break;
        default: {
            uint8_t block[64] = {};
            // The masks keep the counts non-negative and below the block's 64 bytes: b = -1 gives
            // 63 here and 31 for the array.
            buffer->WriteBlock(block, 1, b & 0x3F);
            buffer->ReadBlock(block, 1, a & 0x1F);
            buffer->WriteArray(1, block, b & 0x1F);
            break;
        }
        }
        RValue_Free(&value);
        RValue_Free(&out);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuietStdout();
    if (size > (1u << 16))
        return 0;
    Input in{data, size};
    IBuffer* buffer = Make(in);
    IBuffer* other = Make(in);
    // Separate statements fix the order in which bytes are taken; C++ leaves it open among the
    // arguments of one call.
    const int32_t srcOffset = in.Small();
    const int32_t length = in.Small();
    const int32_t destOffset = in.Small();
    const size_t fileBytes = in.Byte();
    // Cut to what is left: a count of 200 with 50 bytes remaining writes 50. The bytes after the
    // file become Drive's operations.
    const size_t fileLength = std::min(fileBytes, in.size - in.at);
    FuzzWriteFile(FuzzSaveArea("zv_bufload") / "in.bin", data + in.at, fileLength);
    in.at += fileLength;
    // The result is not looked at, so the buffer is driven whether or not the load succeeded.
    buffer->Load("in.bin", srcOffset, length, destOffset);
    Drive(buffer, other, in);
    delete buffer;
    delete other;
    return 0;
}
