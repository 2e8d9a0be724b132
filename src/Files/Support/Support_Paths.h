#pragma once
// Path-string helpers. Both '\\' and '/' separate path elements. Results are new texts of the
// tracked allocator, owned by the caller; an empty result is an empty text, never null.

// The part before the last separator, with that separator when withSeparator is set.
char* ExtractFileDir(const char* path, bool withSeparator);
