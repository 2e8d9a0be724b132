/*
 * Turns one snapshot of the host's adapter details into a list of keyed entries, each tagged with
 * the kind of value it holds. A reader must check the kind first, because the fields for the other
 * kinds are just empty, 0 or null.
 */
#include "Files/Support/Support_OS_Video.h"

#include "Host/Window/DisplayAdapter.h"

std::vector<OS_VideoInfoEntry> OS_GetVideoInfoEntries()
{
    host::AdapterDetails adapter;
    host::GetAdapterDetails(&adapter);
    using Kind = OS_VideoInfoEntry::Kind;
    auto real = [](const char* key, double value) { return OS_VideoInfoEntry{key, Kind::Real, {}, value, nullptr}; };
    auto pointer = [](const char* key, void* value) { return OS_VideoInfoEntry{key, Kind::Pointer, {}, 0.0, value}; };
    // The order of this list is the order callers see. Memory sizes become doubles, which hold
    // whole numbers exactly up to 2^53.
    return {
        OS_VideoInfoEntry{"video_adapter_description", Kind::Text, adapter.description, 0.0, nullptr},
        real("video_adapter_vendorid", adapter.vendorId),
        real("video_adapter_deviceid", adapter.deviceId),
        real("video_adapter_subsysid", adapter.subsystemId),
        real("video_adapter_revision", adapter.revision),
        real("video_adapter_dedicatedvideomemory", static_cast<double>(adapter.dedicatedVideoMemory)),
        real("video_adapter_dedicatedsystemmemory", static_cast<double>(adapter.dedicatedSystemMemory)),
        real("video_adapter_sharedsystemmemory", static_cast<double>(adapter.sharedSystemMemory)),
        pointer("video_d3d11_device", adapter.device),
        pointer("video_d3d11_context", adapter.context),
        pointer("video_d3d11_swapchain", adapter.swapChain),
    };
}
