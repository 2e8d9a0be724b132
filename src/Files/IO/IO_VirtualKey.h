#pragma once
// Virtual keys: on-screen rectangles in GUI coordinates that act as keys (or, with key code 0, as a
// mouse button of device 0) while a pointer is down inside them. They live for one room.

#include <cstdint>

struct VirtualKey {
    uint16_t flags; // bit 0 in use, bit 1 shown; 0 = free
    uint16_t index;
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    int32_t width;
    int32_t height;
    int32_t reserved0;
    int32_t reserved1;
    int32_t keyCode;
    int32_t mouseButton; // used when keyCode is 0: the button (1 to 5) to press instead
};
static_assert(sizeof(VirtualKey) == 44);

constexpr uint16_t VIRTUAL_KEY_IN_USE = 1;
constexpr uint16_t VIRTUAL_KEY_SHOWN = 2;
constexpr int32_t VIRTUAL_KEY_COUNT = 128;

// Makes the table (all free) and forgets the previous hit mask; frees it again.
void VirtualKey_Init();
void VirtualKey_Free();
// The table's record count (0 before VirtualKey_Init) and a record by index, null out of range.
int32_t VirtualKey_Count();
VirtualKey* VirtualKey_Get(int32_t index);
// One past the highest record handed out (by VirtualKey_Get or VirtualKey_FindFree) since the table
// was made or cleared: every record from there on is free, so the frame's passes stop there.
int32_t VirtualKey_HandedOut();
// The first free record, or null.
VirtualKey* VirtualKey_FindFree();
// Frees one record (index within the table) or all of them (room end).
void VirtualKey_Delete(int32_t index);
void VirtualKey_ClearAll();
// Hit-tests the frame's pointers against the keys in use and sets the frame's key (or button)
// pressed on entry, held while inside and released on leaving. Only records 0 to 31 can be hit:
// the hit mask of the previous frame is 32 bits wide.
void VirtualKey_Update();
