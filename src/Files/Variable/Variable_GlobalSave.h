#pragma once
// The global-variables block of the saved-game stream: the number of global variables, each
// global slot's saved value, then the declared-global table (its length and one s32 per entry).

class IBuffer;
struct SavedError;
class SavedBlock;

#include <memory>

bool Variable_Global_Save(IBuffer* stream);
// Reads the whole block into a block that, committed, replaces the globals and the table. Null,
// with the reason in error, for a bad block; "Save game format has changed" when the number of
// global variables differs from this game's.
std::unique_ptr<SavedBlock> Variable_Global_Load(IBuffer* stream, SavedError* error);
// Makes the saved-game stream use the two above.
void Variable_Global_InstallSaveHooks();
