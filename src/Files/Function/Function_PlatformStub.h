#pragma once
// A name only another platform implements, registered so that games written for it still load.

#include <cstdint>

struct PlatformStub {
    const char* name;
    int32_t argumentCount; // the count it is registered with
};
