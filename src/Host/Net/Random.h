#pragma once
// Unpredictable bytes from the system (getrandom), for keys a peer must not guess.

#include <cstddef>

namespace host {
void RandomBytes(void* out, size_t size);
} // namespace host
