#include "Files/Function/Function_File.h"

// The file built-ins are not in the runner yet: nothing is registered and no file is ever open.
void InitFileFunctions() {}
void FileFunctions_CloseAll() {}
