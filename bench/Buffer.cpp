// Buffers: 100 MB of mixed typed writes and reads against a plain memcpy loop over the same bytes,
// 10 million elements of one type each way, and compress / decompress of 100 MB against zlib
// called directly.

#include "Files/Runner/Runner_VMServices.h"
#include "Files/Function/Function_Buffer.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Function.h"
#include "Platform/MemoryManager.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <vector>

namespace {
// Times the same traffic at different depths: typed calls on a buffer object, built-in functions
// called by id, and bare memcpy or zlib as the floor. Each typed benchmark makes one full write
// pass and one full read pass per iteration, and reports both as bytes processed. The element
// order, widths and counts are shared between a buffer benchmark and its memcpy partner, so a
// change to one has to be made in the other. The compression pair likewise works on identical
// bytes from Sample.
constexpr int32_t kBytes = 100 << 20;
// One round of the mix: u8, u16, u32, f32, f64, u64 = 27 bytes.
constexpr int32_t kRound = 27;
// The division rounds down: 104857600 / 27 is 3883614 rounds, which fill 104857578 bytes and leave
// the last 22 unused, so no round runs past the end of the fixed buffer.
constexpr int32_t kRounds = kBytes / kRound;

RValue Number(double value)
{
    RValue v{};
    v.val = value;
    v.kind = KIND_NUMBER;
    return v;
}

void BM_BufferWriteReadMixed(benchmark::State& state)
{
    // Alignment 1 packs the elements without gaps, which is what makes a round exactly 27 bytes.
    Buffer_Standard buffer(kBytes, BUFFER_FIXED, 1);
    // The order matches the widths 1, 2, 4, 4, 8, 8 in BM_MemcpyMixed, so both benchmarks touch
    // the same offsets.
    const int32_t types[] = {BUFFER_U8, BUFFER_U16, BUFFER_U32, BUFFER_F32, BUFFER_F64, BUFFER_U64};
    RValue value = Number(123.0);
    RValue out{};
    for (auto _ : state) {
        // Writing and reading both advance the position in the buffer, so it goes back to the
        // start before each pass; otherwise the reads would begin where the writes ended.
        buffer.Seek(0, 0);
        for (int32_t i = 0; i < kRounds; ++i)
            for (int32_t type : types)
                buffer.Write(type, &value);
        buffer.Seek(0, 0);
        for (int32_t i = 0; i < kRounds; ++i)
            for (int32_t type : types)
                buffer.Read(type, &out);
        benchmark::DoNotOptimize(out);
    }
    // The 2 counts the write pass and the read pass. Being a long long, it also keeps the product
    // in 64 bits.
    state.SetBytesProcessed(state.iterations() * 2ll * kRounds * kRound);
}
BENCHMARK(BM_BufferWriteReadMixed)->Unit(benchmark::kMillisecond);

void BM_MemcpyMixed(benchmark::State& state)
{
    std::vector<uint8_t> block(kBytes);
    const int32_t widths[] = {1, 2, 4, 4, 8, 8};
    // Eight bytes hold the widest element; narrower copies use only the front of the array.
    uint8_t scratch[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (auto _ : state) {
        size_t at = 0;
        for (int32_t i = 0; i < kRounds; ++i)
            for (int32_t w : widths) {
                std::memcpy(block.data() + at, scratch, static_cast<size_t>(w));
                at += static_cast<size_t>(w);
            }
        at = 0;
        for (int32_t i = 0; i < kRounds; ++i)
            for (int32_t w : widths) {
                std::memcpy(scratch, block.data() + at, static_cast<size_t>(w));
                at += static_cast<size_t>(w);
            }
        benchmark::DoNotOptimize(scratch);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 2ll * kRounds * kRound);
}
BENCHMARK(BM_MemcpyMixed)->Unit(benchmark::kMillisecond);

// 10 million elements of one type written and read back: through IBuffer::Write/Read, through the
// buffer_write/buffer_read built-ins called the way the interpreter calls them, and as a plain memcpy
// loop of the same width.
constexpr int32_t kElements = 10'000'000;

// Any type other than BUFFER_U8 and BUFFER_F32 counts as 8 bytes wide, so registering a benchmark
// with a 2-byte type, for example, needs a new case here.
int32_t TypeWidth(int32_t type)
{
    return type == BUFFER_U8 ? 1 : type == BUFFER_F32 ? 4 : 8;
}

void BM_BufferTyped(benchmark::State& state)
{
    const auto type = static_cast<int32_t>(state.range(0));
    const int32_t width = TypeWidth(type);
    // The largest case is 10,000,000 elements of 8 bytes, 80,000,000 bytes, which still fits an
    // int32_t.
    Buffer_Standard buffer(kElements * width, BUFFER_FIXED, 1);
    RValue value = Number(77.0);
    RValue out{};
    for (auto _ : state) {
        buffer.Seek(0, 0);
        for (int32_t i = 0; i < kElements; ++i)
            buffer.Write(type, &value);
        buffer.Seek(0, 0);
        for (int32_t i = 0; i < kElements; ++i)
            buffer.Read(type, &out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * 2ll * kElements * width);
}
BENCHMARK(BM_BufferTyped)->Arg(BUFFER_U8)->Arg(BUFFER_F32)->Arg(BUFFER_F64)->Unit(benchmark::kMillisecond);

void BM_BuiltinTyped(benchmark::State& state)
{
    // The library calls this function several times, for each argument and while it settles the
    // iteration count. The static initializer makes the setup run once per process.
    static const bool registered = [] {
        Runner_InstallVMServices();
        InitBufferFunctions();
        return true;
    }();
    benchmark::DoNotOptimize(registered);
    int32_t writeId = -1, readId = -1;
    // The ids are looked up by name before the loop, so the timing covers the calls but not the
    // search.
    Function_Find("buffer_write", &writeId);
    Function_Find("buffer_read", &readId);
    const auto type = static_cast<int32_t>(state.range(0));
    const int32_t width = TypeWidth(type);
    const int32_t id = CreateBuffer(kElements * width, BUFFER_FIXED, 1);
    IBuffer* buffer = GetIBuffer(id);
    // One array serves both built-ins: the write passes all three values, while the read passes a
    // count of 2 and so uses just the buffer id and the type.
    RValue args[3] = {Number(id), Number(type), Number(77.0)};
    for (auto _ : state) {
        buffer->Seek(0, 0);
        RValue result{};
        for (int32_t i = 0; i < kElements; ++i) {
            // The result is set back to undefined before each call, so no call starts with the
            // value left by the one before.
            result.kind = KIND_UNDEFINED;
            Function_CallBuiltin(writeId, &result, nullptr, nullptr, 3, args);
        }
        buffer->Seek(0, 0);
        for (int32_t i = 0; i < kElements; ++i) {
            result.kind = KIND_UNDEFINED;
            Function_CallBuiltin(readId, &result, nullptr, nullptr, 2, args);
        }
        benchmark::DoNotOptimize(result);
    }
    // The buffer was created through an id and is removed the same way. Without this, each call of
    // the benchmark would leave up to 80 MB behind.
    DeleteIBuffer(id);
    state.SetBytesProcessed(state.iterations() * 2ll * kElements * width);
}
BENCHMARK(BM_BuiltinTyped)->Arg(BUFFER_U8)->Arg(BUFFER_F32)->Arg(BUFFER_F64)->Unit(benchmark::kMillisecond);

void BM_MemcpyTyped(benchmark::State& state)
{
    const int32_t width = TypeWidth(static_cast<int32_t>(state.range(0)));
    std::vector<uint8_t> block(static_cast<size_t>(kElements) * static_cast<size_t>(width));
    uint8_t scratch[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (auto _ : state) {
        // The block is a whole number of elements long, so the last copy ends exactly at its end.
        for (size_t at = 0; at < block.size(); at += static_cast<size_t>(width)) {
            std::memcpy(block.data() + at, scratch, static_cast<size_t>(width));
            // The barrier after each copy keeps the compiler from merging neighbouring copies into
            // one large block move, so elements really are moved one at a time.
            benchmark::ClobberMemory();
        }
        for (size_t at = 0; at < block.size(); at += static_cast<size_t>(width)) {
            std::memcpy(scratch, block.data() + at, static_cast<size_t>(width));
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(scratch);
    }
    state.SetBytesProcessed(state.iterations() * 2ll * kElements * width);
}
BENCHMARK(BM_MemcpyTyped)->Arg(BUFFER_U8)->Arg(BUFFER_F32)->Arg(BUFFER_F64)->Unit(benchmark::kMillisecond);

// Compressible bytes: a counter pattern with some noise.
std::vector<uint8_t> Sample()
{
    std::vector<uint8_t> bytes(kBytes);
    // The fixed seed gives both compression benchmarks the same bytes.
    uint32_t seed = 1;
    for (size_t i = 0; i < bytes.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The low byte of i repeats every 256 bytes, and the noise changes only its two lowest
        // bits. For i = 0 the seed becomes 1015568748, whose top four bits are 3, so the first
        // byte is 0 ^ 3 = 3. The noise comes from high bits because the low bits of such a
        // generator repeat after short periods.
        bytes[i] = static_cast<uint8_t>((i & 0xFF) ^ ((seed >> 28) & 3));
    }
    return bytes;
}

void BM_BufferCompressDecompress(benchmark::State& state)
{
    std::vector<uint8_t> bytes = Sample();
    // The last argument is false here, where the vector owns and frees the memory, and true for
    // the packed block below, which nothing else in this function frees.
    Buffer_Standard buffer(bytes.data(), kBytes, BUFFER_FIXED, 1, false);
    // The contents did not arrive through Write, so the used size is set by hand.
    buffer.m_UsedSize = kBytes;
    for (auto _ : state) {
        int32_t packedCount = 0;
        uint8_t* packed = buffer.Compress(0, -1, &packedCount);
        Buffer_Standard compressed(packed, packedCount, BUFFER_FIXED, 1, true);
        compressed.m_UsedSize = packedCount;
        int32_t count = 0;
        uint8_t* restored = compressed.Decompress(&count);
        benchmark::DoNotOptimize(restored);
        // The restored block is the caller's to free, and goes back to the allocator it came from.
        // Its allocation and release are part of the measured time, whereas the zlib benchmark
        // reuses its two output blocks.
        MemoryManager::Free(restored);
    }
    state.SetBytesProcessed(state.iterations() * 2ll * kBytes);
}
BENCHMARK(BM_BufferCompressDecompress)->Unit(benchmark::kMillisecond);

void BM_ZlibCompressDecompress(benchmark::State& state)
{
    std::vector<uint8_t> bytes = Sample();
    // compressBound gives the largest size the packed data can reach, so compress cannot run out
    // of room.
    std::vector<uint8_t> packed(compressBound(kBytes));
    std::vector<uint8_t> restored(kBytes);
    for (auto _ : state) {
        // zlib reads this as the room available and overwrites it with the size produced. It is
        // set again in each round, or the next compress would be offered only the previous packed
        // size. The same holds for count below.
        uLongf packedCount = packed.size();
        compress(packed.data(), &packedCount, bytes.data(), kBytes);
        uLongf count = restored.size();
        uncompress(restored.data(), &count, packed.data(), packedCount);
        benchmark::DoNotOptimize(restored.data());
    }
    state.SetBytesProcessed(state.iterations() * 2ll * kBytes);
}
BENCHMARK(BM_ZlibCompressDecompress)->Unit(benchmark::kMillisecond);
} // namespace
