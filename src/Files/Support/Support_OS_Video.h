#pragma once
// The entries of the map that "os_get_info" starts from: the video adapter and device.

#include <string>
#include <vector>

struct OS_VideoInfoEntry {
    enum class Kind {
        Text,
        Real,
        Pointer,
    };
    const char* key;
    Kind kind;
    std::string text;
    double real;
    void* pointer;
};

// In the map's key order. Before the graphics device records its adapter the description is
// empty, the numbers 0 and the pointers null.
std::vector<OS_VideoInfoEntry> OS_GetVideoInfoEntries();
