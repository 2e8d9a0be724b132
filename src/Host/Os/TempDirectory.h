#pragma once
// The temporary directory, found once at start-up, and fresh file names inside it.

// Finds the temporary directory: the first set of TMPDIR, "temp" and "tmp", else "/tmp". Keeps
// it and returns the kept text.
const char* TempDirectory_Init();
// A new copy of the temporary directory (tracked allocator, owned by the caller).
char* TempDirectory_Get();
// A new name "a<number below 100000><extension>" in the temporary directory that names no
// existing entry, or null when none is free (tracked allocator, owned by the caller).
char* TempFileName(const char* extension);
