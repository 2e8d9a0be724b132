/*
 * Keeps one copy of the adapter details under a mutex, so a reader on another thread gets a whole
 * record, not a half-written one.
 */
#include "Host/Window/DisplayAdapter.h"

#include <mutex>

namespace {
std::mutex g_lock;
bool g_known = false;
host::AdapterDetails g_details;
} // namespace

void host::SetAdapterDetails(const AdapterDetails* details)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_known = details != nullptr;
    g_details = g_known ? *details : AdapterDetails{};
}

bool host::GetAdapterDetails(AdapterDetails* details)
{
    std::lock_guard<std::mutex> guard(g_lock);
    *details = g_details;
    return g_known;
}
