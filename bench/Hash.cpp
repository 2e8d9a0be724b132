// Hash map inserts and lookups with integer and text keys; digest and CRC-32 throughput.
#include "Files/Support/Support_Digest.h"
#include "Platform/CRC32.h"
#include "Platform/Hash.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {
// Builds fixed inputs before timing starts, then measures map operations per key and checksum work
// per byte. The generators give the same data on each run, so results from different builds can be
// compared. Insert benchmarks create the map inside the timed loop, while find benchmarks fill it
// once beforehand and then look up keys that are all present. The random integers cover the whole
// int32_t range, negative values included, and may repeat, so item rates count calls and not
// distinct keys.
std::vector<int32_t> RandomKeys(size_t n)
{
    std::mt19937 random(42);
    std::vector<int32_t> keys(n);
    for (int32_t& key : keys)
        key = static_cast<int32_t>(random());
    return keys;
}

// The texts share a 16-character prefix and differ only in the number after it, so a comparison
// has to go past the prefix to tell two apart. Index 2 gives "object_property_15838", and no two
// indices give the same name.
std::vector<std::string> Names(size_t n)
{
    std::vector<std::string> names(n);
    for (size_t i = 0; i < n; ++i)
        names[i] = "object_property_" + std::to_string(i * 7919);
    return names;
}

// The bytes start 7, 38, 69 and wrap modulo 256: index 9 gives 286, stored as 30. As 31 is odd,
// all 256 byte values occur before the sequence repeats.
std::vector<uint8_t> Bytes(size_t n)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i * 31 + 7);
    return bytes;
}

void BM_HashMapIntInsert(benchmark::State& state)
{
    const std::vector<int32_t> keys = RandomKeys(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // A new map in each round means that its construction, any growth and its destruction are
        // timed together with the inserts.
        CHashMap<int32_t, void*> map(8);
        for (int32_t key : keys)
            map.Insert(key, nullptr);
        // Reading the element count gives the inserts a visible result, so the compiler cannot
        // drop them.
        benchmark::DoNotOptimize(map.Elements());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashMapIntInsert)->Arg(16)->Arg(1024)->Arg(65536);

void BM_HashMapIntFind(benchmark::State& state)
{
    const std::vector<int32_t> keys = RandomKeys(static_cast<size_t>(state.range(0)));
    CHashMap<int32_t, void*> map(8);
    for (int32_t key : keys)
        map.Insert(key, nullptr);
    for (auto _ : state) {
        // Keys are looked up in the order they were inserted, so no miss is ever timed.
        for (int32_t key : keys)
            benchmark::DoNotOptimize(map.Find(key));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashMapIntFind)->Arg(16)->Arg(1024)->Arg(65536);

// Property maps are keyed by slot ids, which are small and dense.
void BM_HashMapIntFindDenseIds(benchmark::State& state)
{
    const int32_t n = static_cast<int32_t>(state.range(0));
    CHashMap<int32_t, void*> map(8);
    // The ids are consecutive: an argument of 16 inserts 100000 to 100015. This shows how the map
    // spreads neighbouring keys, compared with the random ones above.
    for (int32_t id = 100000; id < 100000 + n; ++id)
        map.Insert(id, nullptr);
    for (auto _ : state) {
        for (int32_t id = 100000; id < 100000 + n; ++id)
            benchmark::DoNotOptimize(map.Find(id));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_HashMapIntFindDenseIds)->Arg(16)->Arg(1024);

void BM_HashMapStringInsert(benchmark::State& state)
{
    const std::vector<std::string> names = Names(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // The keys are pointers into the strings of names, which is neither changed nor destroyed
        // while the map exists, so they stay valid.
        CHashMap<const char*, int32_t> map(128);
        for (size_t i = 0; i < names.size(); ++i)
            map.Insert(names[i].c_str(), static_cast<int32_t>(i));
        benchmark::DoNotOptimize(map.Elements());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashMapStringInsert)->Arg(128)->Arg(8192);

void BM_HashMapStringFind(benchmark::State& state)
{
    const std::vector<std::string> names = Names(static_cast<size_t>(state.range(0)));
    CHashMap<const char*, int32_t> map(128);
    for (size_t i = 0; i < names.size(); ++i)
        map.Insert(names[i].c_str(), static_cast<int32_t>(i));
    for (auto _ : state) {
        // Lookups pass the very pointers that were inserted, so equal text at a different address
        // is not covered here.
        for (const std::string& name : names)
            benchmark::DoNotOptimize(map.Find(name.c_str()));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashMapStringFind)->Arg(128)->Arg(8192);

void BM_MD5(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = Bytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // The context carries the running state, so each round starts a new one and calls init,
        // update and final in that order; the digest is read only after the final step.
        MD5Context context;
        MD5Init(&context);
        MD5Update(&context, bytes.data(), static_cast<uint32_t>(bytes.size()));
        MD5Final(&context);
        benchmark::DoNotOptimize(context.digest);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
// Padding adds at least 9 bytes, so a 64-byte message takes two 64-byte blocks and shows the fixed
// cost per digest. At 1 MB that cost disappears in the throughput. The same holds for SHA-1.
BENCHMARK(BM_MD5)->Arg(64)->Arg(1 << 20);

void BM_SHA1(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = Bytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        SHA1Context context;
        SHA1Reset(&context);
        SHA1Input(&context, bytes.data(), static_cast<uint32_t>(bytes.size()));
        // SHA1Result is called within the timed loop, so finishing the digest is part of the cost.
        benchmark::DoNotOptimize(SHA1Result(&context));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SHA1)->Arg(64)->Arg(1 << 20);

void BM_CRC32(benchmark::State& state)
{
    // The setup comes before the first checksum and outside the loop, so it is not timed.
    CRC32_Init();
    const std::vector<uint8_t> bytes = Bytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(CRC32_Buffer(bytes.data(), static_cast<int32_t>(bytes.size())));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CRC32)->Arg(16)->Arg(1 << 20);
} // namespace
