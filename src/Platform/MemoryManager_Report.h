#pragma once
// What the tracked allocator reports: the bytes it holds, for the debug overlay's memory bar and
// the memory reports, and where its own messages go.

#include <cstdint>

// Bytes in use: the tracked heap bytes less the bytes held in free pool elements.
int64_t MemoryManager_BytesInUse();

// The allocator's own messages (the bytes in use when memory runs out or a report is asked for, a
// resize of a block it never handed out) go here: start-up sends them to the debug console; until
// then, and with null, reports go to standard output and the message that stops the process to
// standard error.
using MemoryMessageOutput = void (*)(const char* text);
void MemoryManager_SetMessageOutput(MemoryMessageOutput output);
MemoryMessageOutput MemoryManager_GetMessageOutput();
