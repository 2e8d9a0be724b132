#pragma once
// What the graphics device knows of its video adapter, kept here for the system-information
// built-ins. Until a device records it, every field reads as zero, empty or null.

#include <cstdint>
#include <string>

namespace host {
struct AdapterDetails {
    std::string description; // UTF-8
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
    uint32_t subsystemId = 0;
    uint32_t revision = 0;
    uint64_t dedicatedVideoMemory = 0;
    uint64_t dedicatedSystemMemory = 0;
    uint64_t sharedSystemMemory = 0;
    void* device = nullptr;
    void* context = nullptr;
    void* swapChain = nullptr;
};

// Called by the graphics device once it knows its adapter; null forgets it again.
void SetAdapterDetails(const AdapterDetails* details);
// The recorded details; false (and an all-zero record) when no device has recorded any.
bool GetAdapterDetails(AdapterDetails* details);
} // namespace host
