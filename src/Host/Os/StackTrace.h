#pragma once
// The calling thread's return addresses and the symbols they fall in, in place of the platform's
// stack walker and symbol handler.

#include <cstddef>
#include <cstdint>

namespace host {
// Fills frames with up to count return addresses, the innermost (this function's caller) first;
// the number captured.
int CaptureStack(void** frames, int count);

// The name of the symbol holding address (demangled when it is a C++ name, cut to fit) and the
// symbol's start; false when no symbol is known, with the module's file name (else "?") and the
// address itself.
bool FindSymbol(const void* address, char* name, size_t nameBytes, uintptr_t* symbolAddress);
} // namespace host
