#include "Files/Function/Function_File.h"

// stand-in: the file family registers its built-ins and closes its open files here when it is built.
void InitFileFunctions() {}
void FileFunctions_CloseAll() {}
