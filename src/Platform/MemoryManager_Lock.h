#pragma once
// The tracked allocator's lock, shared by its source files.

class Mutex;

// "MemoryManagerMutex", created on first use by whichever thread comes first.
Mutex& MemoryManagerMutex();
