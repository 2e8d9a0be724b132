#pragma once
// The code entry table (every code record of the game by code number) and the single entry point
// through which engine code runs a code record.

#include <cstdint>

class CCode;
class KKObjectBase;
struct RValue;

struct CodeEntryTable {
    CCode** entries;
    int32_t capacity;
    int32_t count;
};

extern CodeEntryTable g_CodeEntries;

// Appends a record for the code index (null without a code chunk or for index 0xFFFFFFFF);
// returns its position, or -1 when the table cannot grow.
int32_t Code_AddEntry(uint32_t codeIndex);
// The entry at position; null outside the table.
CCode* Code_GetEntry(int32_t position);
// Deletes every record and empties the table.
void Code_FreeEntries();
// Runs the record for self and other into result; always true.
bool Code_Execute(KKObjectBase* self, KKObjectBase* other, CCode* code, RValue* result);
bool Code_ExecuteScript(KKObjectBase* self, KKObjectBase* other, CCode* code, RValue* result);
const char* CCode_GetName(const CCode* code);
// The event-running flag that event execution maintains.
bool Code_IsEventRunning();
void Code_SetEventRunning(int32_t value);
