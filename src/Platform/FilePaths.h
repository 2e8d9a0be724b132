#pragma once
// Path-string helpers. Both '\\' and '/' separate path elements. Results are new texts of the
// tracked allocator, owned by the caller; an empty result is an empty text, never null. A null
// path counts as an empty one.

#include <string>

// The part before the last separator, with that separator when withSeparator is set.
char* ExtractFileDir(const char* path, bool withSeparator);

// The part after the last separator, or the whole path when it has none.
char* ExtractFileName(const char* path);

// The file name's extension: from its last '.' (the dot included) to the end, or empty. A dot in
// a directory part is no extension.
char* ExtractFileExt(const char* path);

// The drive of a game path: "X:" when the path starts with a letter and ':', else empty.
char* ExtractFileDrive(const char* path);

// The path with every '\\' turned into '/', the form the system's file calls take; a standard string,
// unlike the texts above.
std::string NativePath(const char* path);

// True when the name is an "http://" or "https://" address (scheme as written) rather than a file.
bool IsHttpAddress(const char* name);
