#pragma once
// The script table: one slot per script of the game file, filled by the scripts chunk "SCPT" and
// given code records by Script_Compile; Script_RunGlobalInit then runs the global-initialisation code. Script
// ids are the slot index + 100000; every function here that takes an id also takes the index.

#include "Files/Code/Code_Function.h"
#include "Files/Code/VM_Services.h"
#include "Files/Script/Script_Class.h"

#include <cstdint>

struct FormChunk;
class CCode;

// Slots: one record and one owned name copy per slot (both null for an empty slot).
extern CScript** g_ppScripts;
extern char** g_ppScriptNames;
extern int32_t g_ScriptCount;
// Changes whenever the slots' names may have changed (a load, a free): the name index is built
// again then, and not when only the scripts' code records change (compiling every script at load).
extern uint32_t g_ScriptNamesVersion;
// Code records of the global-initialisation code, one per "GLOB" entry, made by Script_RunGlobalInit.
extern CCode** g_ppGlobalInitCode;
extern int32_t g_GlobalInitCodeCount;

// The "SCPT" loader: one slot per entry (offset 0: an empty slot). A table held before is freed.
// Bad offsets fail the load with Form_LoadError.
bool Script_Load(const FormChunk& chunk);
// Makes every script's code record. False, after the run-time error "COMPILATION ERROR in Script:
// ...", when a script cannot be compiled.
bool Script_Compile();
// Makes and runs the global-initialisation code in order with the global object as self and other,
// stopping before the next one once gameEnded (asked before each) says a run ended the game. False
// when the records cannot be allocated.
bool Script_RunGlobalInit(bool (*gameEnded)());
// Frees every record and name and empties the table (before each load).
void Script_Init();
// Frees the table and the global-initialisation code records (shutdown).
void Script_Free();

int32_t Script_Number();
// Record of slot index, or null outside the table. Inline: every script call from bytecode looks
// its code up through here.
inline CScript* Script_Data(int32_t index)
{
    return index >= 0 && index < g_ScriptCount && g_ppScripts != nullptr ? g_ppScripts[index] : nullptr;
}
// True when the id names a filled slot.
bool Script_Exists(int32_t id);
inline CCode* Script_GetCode(CScript* script)
{
    return script != nullptr ? script->GetCode() : nullptr;
}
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

// The function id behind a method or function object (the caller guarantees one): a script's id
// (100000 and above) or a built-in's registry index; all bits set when it names nothing.
uint32_t Method_GetScriptIndex(const RValue* method);

// The highest record that is not nested in other code and shares the bytecode of the named
// script; null when none.
CScript* Script_FindSibling(const char* name);
