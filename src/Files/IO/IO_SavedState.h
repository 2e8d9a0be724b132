#pragma once
// The input layer's block of a saved game: the virtual-key table.

#include "Files/Buffer/Buffer_SaveHooks.h"

class IBuffer;
struct SavedError;

// Writes the tag 852, the table's count, then each record (flags and index as s16, the ten other
// fields as s32).
bool IO_WriteState(IBuffer* stream);
// Reads such a block; null with the reason for a wrong tag, a count above the table's 128 records
// or data that ends early. Committing puts the records in place of the table's.
SavedBlockPtr IO_ReadState(IBuffer* stream, SavedError* error);
// Installs the two as the saved game's input hooks.
void IO_InstallSaveHooks();
