// Under the address sanitizer the interpreter's value stacks and the recycled value cells are
// poisoned while free: reading below a stack's base or a cell after it was recycled is reported.
// Sanitizer builds only.
#include "Platform/Sanitizer.h"

#if defined(ZV_ADDRESS_SANITIZER)
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_ValuePool.h"
#include "Files/Code/VM_Exec.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {
void ReadBelowAValueStacksBase()
{
    // The pool hands stacks out from the top down: the one below this stack is free.
    auto* stack = static_cast<volatile uint8_t*>(VM_StackPool.Alloc(false));
    [[maybe_unused]] uint8_t value = stack[-static_cast<int>(sizeof(RValue))];
}

void ReadARecycledCell()
{
    RValue* cell = RValuePool_Alloc();
    cell->val = 1.0;
    RValuePool_Recycle(cell, nullptr);
    [[maybe_unused]] volatile double value = cell->val;
}
} // namespace

TEST(PoolSanitizer, StrayAccessesToValueStacksAndCellsAreReported)
{
    struct Case {
        const char* name;
        void (*access)();
    };
    const Case cases[] = {
        {"below a value stack's base", ReadBelowAValueStacksBase},
        {"a recycled value cell", ReadARecycledCell},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(c.access(), "AddressSanitizer: use-after-poison");
    }
}

TEST(PoolSanitizer, ACellHandedOutAgainIsUsable)
{
    RValue* cell = RValuePool_Alloc();
    RValuePool_Recycle(cell, nullptr);
    RValue* again = RValuePool_Alloc();
    EXPECT_EQ(again, cell);
    again->val = 2.5;
    EXPECT_EQ(again->val, 2.5);
    RValuePool_Recycle(again, nullptr);
}
#endif
