#pragma once
// Memory figures offered to the tracked allocator's reports.

#include <cstdint>

// Bytes in use: the tracked heap bytes less the bytes held in free pool elements.
int64_t Debug_GetMemoryUsage();
