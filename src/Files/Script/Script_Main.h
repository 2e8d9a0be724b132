#pragma once
// The script table: one slot per script of the game file, filled by the scripts chunk "SCPT",
// given code records by Script_Prepare, which also runs the global-initialisation code, and run
// for the engine's callers by Script_Perform. Script ids are the slot index + 100000; every
// function here that takes an id also takes the plain index.

#include "Files/Code/Code_Function.h"

#include <cstdint>

class CCode;
class CInstance;
class CScript;
struct RValue;

// Slot count; one record and one owned name copy per slot (null for an empty slot).
extern int32_t Script_Main_number;
extern CScript** Script_Main_items;
extern char** Script_Main_names;
// Code records of the global-initialisation code, one per "GLOB" entry, made by Script_Prepare.
extern CCode** Script_GlobalInit_codes;
extern int32_t Script_GlobalInit_number;

// The arguments handed to a script run: the second field points at the values.
struct ScriptArgumentBlock {
    int32_t count;
    RValue* values;
};

// How scripts and global-initialisation code run: the interpreter installs its entry points at
// start-up. Without them nothing runs.
struct ScriptCodeRunners {
    // Runs a global-initialisation code record with the global object as self and other; false
    // when the run ended the game, so that no further global initialisation runs.
    bool (*runGlobalInit)(CCode* code);
    // Runs a script's code record for self and other into result, with argc arguments at args as
    // the script's arguments.
    void (*runScript)(CCode* code, CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue* args);
};
extern ScriptCodeRunners g_ScriptCodeRunners;

// The "SCPT" loader: one slot per entry (offset 0: an empty slot). A table held before is freed.
// Bad offsets fail the load with Form_LoadError.
bool Script_Load(uint8_t* body, uint32_t length, uint8_t* data);
// Makes every script's code record, then makes and runs the global-initialisation code in order.
// False, after the run-time error "COMPILATION ERROR in Script: ...", when a script cannot be
// compiled.
bool Script_Prepare();
// Runs script id for self and other into result with count arguments from the block (null: none),
// then releases every argument, leaving it undefined. False, running nothing and leaving the
// arguments alone, for an id outside the table, an empty slot, a script not yet prepared or when
// no interpreter is installed; true when it ran or its bytecode is empty.
bool Script_Perform(int32_t id, CInstance* self, CInstance* other, int32_t count, RValue* result,
                    ScriptArgumentBlock* block);
// Frees every record and name and empties the table (before each load).
void Script_Init();
// Frees the table and the global-initialisation code records (shutdown).
void Script_Free();

int32_t Script_Number();
// Record of slot index, or null outside the table.
CScript* Script_Data(int32_t index);
// True when the id names a filled slot.
bool Script_Exists(int32_t id);
CCode* Script_GetCode(CScript* script);
// Index of the filled slot whose stored name is exactly this one; the highest index wins; -1.
int32_t Script_Find(const char* name);
// Id of the highest filled slot whose stored name is "zvl_Script_" + name or the name itself; -1.
int32_t Script_FindName(const char* name);
// The stored name without a leading "zvl_Script_"; "<undefined>" for an empty or missing slot.
const char* Script_GetName(int32_t id);
// The stored name as is; "<undefined>" for an empty or missing slot.
const char* Script_GetRawName(int32_t index);
// The first record whose code record has this code index; null when none.
CScript* Script_FindByCodeIndex(int32_t codeIndex);
// The first record whose native entry is this function: scripts are made from bytecode only and
// have none, so the answer is always null.
CScript* Script_FindByFunction(BuiltinFunction function);
// The highest record that is not nested in other code and shares the bytecode of the named
// script; null when none.
CScript* Script_FindSibling(const char* name);
