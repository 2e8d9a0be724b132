#pragma once
// The temporary directory, found once at start-up, and fresh file names inside it.

// Finds the temporary directory: the first set of TMPDIR, "temp" and "tmp", else "/tmp". Keeps
// it and returns the kept text.
const char* TempDirectory_Init();
// A new copy of the temporary directory (tracked allocator, owned by the caller).
char* TempDirectory_Get();
