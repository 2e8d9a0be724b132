#pragma once
// Global variables: the global object's slots, the global scope chain (the global object and its
// outer scopes) and the table of variable ids declared global.

#include <cstdint>
#include <vector>

struct RValue;

bool Variable_Global_GetValue(int32_t slot, int32_t arrayIndex, RValue* out, bool prepareArray, bool inAssignment);
bool Variable_Global_SetValue(int32_t slot, int32_t arrayIndex, RValue* value);
bool Variable_GlobalScope_GetValue(int32_t slot, int32_t arrayIndex, RValue* out);
bool Variable_GlobalScope_SetValue(int32_t slot, int32_t arrayIndex, RValue* value);
// False when the variable may not be deleted; true otherwise (also when it is not set anywhere).
bool Variable_GlobalScope_Delete(int32_t slot, int32_t arrayIndex);

// The global variables the game file declares: the variable ids of its variable chunk's entries of
// the global kind (older bytecode: of every name), in chunk order. Global slot i is the global object's cell of id i
// of this list (a global may share a built-in variable's name, and so its id); saved games hold these slots and no
// other property of the global object.
void Variable_Global_ClearSlots();
// Appends a declared global.
void Variable_Global_AddSlot(int32_t id);
const std::vector<int32_t>& Variable_Global_Slots();

// Start-up: the declared-global table, 10000 entries, none declared.
void Variable_Global_InitTable();
// Script-variable id 100000 + i is declared global when entry i is set.
bool Variable_Global_IsDeclared(int32_t id);
void Variable_Global_FreeTable();
// The declared-global table as bytes (0 or 1), for saved games; setting it replaces the table.
std::vector<uint8_t> Variable_Global_DeclaredTable();
void Variable_Global_SetDeclaredTable(const std::vector<uint8_t>& bytes);
