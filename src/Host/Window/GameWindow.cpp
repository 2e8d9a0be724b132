/*
 * Holds the window's handle and client size in separate atomics, so threads can read and record
 * them without a lock; each value is stored on its own, not as a set.
 */
#include "Host/Window/GameWindow.h"

#include <atomic>

namespace {
std::atomic<void*> g_handle{nullptr};
std::atomic<int32_t> g_clientWidth{0};
std::atomic<int32_t> g_clientHeight{0};
} // namespace

void* host::GameWindowHandle()
{
    return g_handle.load();
}

void host::SetGameWindowHandle(void* handle)
{
    g_handle.store(handle);
}

int32_t host::GameWindowClientWidth()
{
    return g_clientWidth.load();
}

int32_t host::GameWindowClientHeight()
{
    return g_clientHeight.load();
}

void host::SetGameWindowClientSize(int32_t width, int32_t height)
{
    g_clientWidth.store(width > 0 ? width : 0);
    g_clientHeight.store(height > 0 ? height : 0);
}
