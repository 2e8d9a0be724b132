/*
 * Turns pointers held inside on-screen rectangles into key or mouse-button input. Each
 * VirtualKey_Update builds a bit mask of the records hit, compares it with the previous mask and
 * sends a press, hold or release accordingly. The handed-out mark, raised whenever a record is
 * fetched, bounds those passes. VirtualKey_Init must come first, since until then the table is
 * empty and lookups give null.
 */
#include "Files/IO/IO_VirtualKey.h"

#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_Keyboard.h"
#include "Files/IO/IO_WindowHooks.h"

#include <algorithm>
#include <memory>

namespace {
std::unique_ptr<VirtualKey[]> s_keys;
int32_t s_count = 0;
int32_t s_handedOut = 0;
// Bit k is set when record k was hit in the last pass.
uint32_t s_previousMask = 0;
constexpr int32_t kMaskBits = 32;

bool InUse(const VirtualKey& key)
{
    return (key.flags & VIRTUAL_KEY_IN_USE) != 0;
}

uint32_t HitMask()
{
    uint32_t mask = 0;
    PointerRecord* pointers = IO_FramePointerRecords();
    for (int32_t p = 0; p < IO_POINTER_RECORDS; ++p) {
        PointerRecord& pointer = pointers[p];
        if (pointer.state >= 0)
            continue;
        float guiX = 0.0f, guiY = 0.0f;
        IO_WindowToGUI(pointer.x, pointer.y, &guiX, &guiY);
        const auto x = static_cast<int32_t>(guiX);
        const auto y = static_cast<int32_t>(guiY);
        for (int32_t k = 0; k < s_handedOut && k < kMaskBits; ++k) {
            const VirtualKey& key = s_keys[k];
            // Right and bottom edges are outside: left 10 and right 20 take x from 10 to 19, so
            // neighbours sharing an edge don't both fire. Overlapping keys do.
            if (InUse(key) && key.left <= x && x < key.right && key.top <= y && y < key.bottom)
                mask |= 1u << k;
        }
        // Seen once: the main loop copies the window's table over it again before the next frame.
        pointer.state = 0;
    }
    return mask;
}

// Hit and changed means pressed, hit alone means held, changed alone means released.
void Apply(const VirtualKey& key, bool hit, bool changed)
{
    if (!hit && !changed)
        return;
    if (key.keyCode != 0) {
        if (hit && changed)
            IO_SetKeyPressed(key.keyCode);
        else if (hit)
            IO_SetKeyDown(key.keyCode);
        else
            IO_SetKeyReleased(key.keyCode);
        return;
    }
    if (hit && changed)
        IO_SetButtonPressed(key.mouseButton, 0);
    else if (hit)
        IO_SetButtonDown(key.mouseButton, 0);
    else
        IO_SetButtonReleased(key.mouseButton, 0);
}
} // namespace

void VirtualKey_Init()
{
    s_keys = std::make_unique<VirtualKey[]>(VIRTUAL_KEY_COUNT);
    s_count = VIRTUAL_KEY_COUNT;
    for (int32_t i = 0; i < s_count; ++i) {
        s_keys[i] = VirtualKey{};
        // The index repeats the record's position, which a saved block relies on to put it back.
        s_keys[i].index = static_cast<uint16_t>(i);
    }
    s_handedOut = 0;
    s_previousMask = 0;
}

void VirtualKey_Free()
{
    s_keys.reset();
    s_count = 0;
    s_handedOut = 0;
}

int32_t VirtualKey_Count()
{
    return s_count;
}

VirtualKey* VirtualKey_Get(int32_t index)
{
    if (index < 0 || index >= s_count)
        return nullptr;
    // Fetching index 5 raises the mark to at least 6. It never drops here, even when the record is
    // later deleted.
    s_handedOut = std::max(s_handedOut, index + 1);
    return &s_keys[index];
}

int32_t VirtualKey_HandedOut()
{
    return s_handedOut;
}

VirtualKey* VirtualKey_FindFree()
{
    // A record counts as free until its flags are set, so two calls without setting them return
    // the same one.
    for (int32_t i = 0; i < s_count; ++i)
        if (s_keys[i].flags == 0)
            return VirtualKey_Get(i);
    return nullptr;
}

void VirtualKey_Delete(int32_t index)
{
    if (VirtualKey* key = VirtualKey_Get(index))
        key->flags = 0;
}

void VirtualKey_ClearAll()
{
    // Clearing the flags is enough to free a record; its rectangle and index remain.
    for (int32_t i = 0; i < s_count; ++i)
        s_keys[i].flags = 0;
    s_handedOut = 0;
}

void VirtualKey_Update()
{
    // The old mask is tested too, so that after VirtualKey_ClearAll one more pass runs and resets
    // it to 0. A stale bit would make a new key's first hit look like a hold.
    if (s_handedOut == 0 && s_previousMask == 0)
        return;
    const uint32_t mask = HitMask();
    // With a previous mask of 3 and a current one of 6, the change is 5: record 0 is released,
    // record 1 held and record 2 pressed.
    const uint32_t changedMask = mask ^ s_previousMask;
    for (int32_t k = 0; k < s_handedOut && k < kMaskBits; ++k)
        if (InUse(s_keys[k]))
            Apply(s_keys[k], (mask >> k & 1u) != 0, (changedMask >> k & 1u) != 0);
    s_previousMask = mask;
}
