#pragma once
// The file built-ins ("file_bin_open", ...) and the files they keep open.

// Registers the family's built-ins.
void InitFileFunctions();
// Closes every binary and text file the built-ins opened (shutdown).
void FileFunctions_CloseAll();
