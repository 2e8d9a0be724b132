#include "Host/Os/StackTrace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <string>

namespace {
__attribute__((noinline)) int CaptureHere(void** frames, int count)
{
    int captured = host::CaptureStack(frames, count);
    asm volatile("" ::: "memory"); // keeps this frame on the stack
    return captured;
}
} // namespace

TEST(StackTrace, CaptureStartsAtTheCallerAndKeepsToTheCount)
{
    void* frames[64];
    int captured = CaptureHere(frames, 64);
    ASSERT_GE(captured, 3);
    // The first address returns into CaptureHere, not into CaptureStack.
    const auto caller = reinterpret_cast<uintptr_t>(&CaptureHere);
    EXPECT_GE(reinterpret_cast<uintptr_t>(frames[0]), caller);
    EXPECT_LT(reinterpret_cast<uintptr_t>(frames[0]), caller + 1024);

    void* two[2] = {nullptr, nullptr};
    EXPECT_EQ(CaptureHere(two, 2), 2);
    EXPECT_EQ(two[0], frames[0]); // the same return point inside CaptureHere
    EXPECT_EQ(host::CaptureStack(two, 0), 0);
    EXPECT_EQ(host::CaptureStack(nullptr, 4), 0);
}

TEST(StackTrace, SymbolsAreNamedAndDemangled)
{
    char name[256];
    uintptr_t start = 0;
    // A function the C++ library exports: its mangled name comes back readable.
    auto terminate = reinterpret_cast<const void*>(&std::terminate);
    ASSERT_TRUE(host::FindSymbol(terminate, name, sizeof name, &start));
    EXPECT_EQ(std::string(name), "std::terminate()");
    EXPECT_EQ(start, reinterpret_cast<uintptr_t>(terminate));

    // A name longer than the buffer is cut, never overrun.
    char small[6];
    ASSERT_TRUE(host::FindSymbol(terminate, small, sizeof small, &start));
    EXPECT_EQ(std::string(small), "std::");

    // An address in no module has no symbol: "?" and the address itself.
    const auto nowhere = reinterpret_cast<const void*>(uintptr_t(16));
    EXPECT_FALSE(host::FindSymbol(nowhere, name, sizeof name, &start));
    EXPECT_EQ(std::string(name), "?");
    EXPECT_EQ(start, uintptr_t(16));
}
