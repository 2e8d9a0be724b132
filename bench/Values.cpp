/*
 * Times the basic operations on script values: copying and freeing numbers and strings, and
 * reaching a struct's properties by slot id. Values start as plain numbers from MakeNumber, so
 * their kind is set before any copy or free looks at them. Strings and structs made here are
 * released after the timed loop.
 */
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Value.h"

#include <benchmark/benchmark.h>

namespace {
RValue MakeNumber(double value)
{
    RValue v;
    v.val = value;
    v.flags = 0;
    v.kind = KIND_NUMBER;
    return v;
}

void BM_Value_CopyNumber(benchmark::State& state)
{
    RValue src = MakeNumber(1.5);
    RValue dst = MakeNumber(0);
    for (auto _ : state) {
        RValue_Copy(&dst, &src);
        benchmark::DoNotOptimize(dst);
    }
}
BENCHMARK(BM_Value_CopyNumber);

void BM_Value_CopyAndFreeString(benchmark::State& state)
{
    RValue src = MakeNumber(0);
    KKSetString(&src, "a shared string");
    RValue dst = MakeNumber(0);
    for (auto _ : state) {
        RValue_Copy(&dst, &src);
        benchmark::DoNotOptimize(dst);
        RValue_Free(&dst);
        // Marks dst as a plain number again after the free, so the next pass copies over a value
        // that holds no string.
        dst.kind = KIND_NUMBER;
    }
    RValue_Free(&src);
}
BENCHMARK(BM_Value_CopyAndFreeString);

void BM_Value_FreeNumber(benchmark::State& state)
{
    RValue v = MakeNumber(2);
    for (auto _ : state) {
        RValue_Free(&v);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_Value_FreeNumber);

void BM_Value_MakeAndReleaseString(benchmark::State& state)
{
    RValue v = MakeNumber(0);
    for (auto _ : state) {
        KKSetString(&v, "short text");
        benchmark::DoNotOptimize(v);
    }
    RValue_Free(&v);
}
BENCHMARK(BM_Value_MakeAndReleaseString);

// Property reads and writes by slot id on a struct with `range(0)` properties.
void BM_PropertyMap_GetById(benchmark::State& state)
{
    const int32_t count = static_cast<int32_t>(state.range(0));
    KKObjectBase* object = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    // The properties are all added before timing starts, under consecutive ids from 100000, so the
    // loop below only looks up ids that exist.
    for (int32_t id = 0; id < count; ++id)
        *object->GetOrAddSlot(100000 + id) = MakeNumber(id);
    int32_t id = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(object->GetVarRef(100000 + id));
        // Walks the ids in turn and wraps without a division: with 4 properties the order is 0, 1,
        // 2, 3, 0.
        id = id + 1 == count ? 0 : id + 1;
    }
    KKObjectBase::FreeObject(object, false);
}
BENCHMARK(BM_PropertyMap_GetById)->Arg(4)->Arg(64)->Arg(4096);

void BM_PropertyMap_SetById(benchmark::State& state)
{
    const int32_t count = static_cast<int32_t>(state.range(0));
    KKObjectBase* object = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    const RValue value = MakeNumber(3);
    // No properties are added beforehand here, unlike in the read benchmark: the first count
    // passes each meet a new id, and later passes write to ids already used.
    int32_t id = 0;
    for (auto _ : state) {
        RValue_Copy(object->GetOwnVarRef(100000 + id), &value);
        id = id + 1 == count ? 0 : id + 1;
    }
    KKObjectBase::FreeObject(object, false);
}
BENCHMARK(BM_PropertyMap_SetById)->Arg(4)->Arg(64)->Arg(4096);
} // namespace
