#pragma once
// What the interpreter's instructions reach beyond the interpreter: instances by id, object names
// and the string tables. Variables are reached through the variable-access layer, scripts through
// the script loader, and the room's instances through the current room itself.

#include "Files/Script/Script_Main.h"
#include "Files/Variable/Variable_Access.h"
#include "Files/Variable/Variable_Global.h"

#include <cstdint>

class CCode;
class KKObjectBase;
struct RValue;

KKObjectBase* Instance_FindByID(int32_t id);
const char* Object_GetName(int32_t objectIndex);

// The game's string table (texts of push.s) and the debugger string table of the expression being
// evaluated (texts of push.ds; entries may be null).
extern const char** g_ppStrings;
extern int32_t g_StringCount;
extern const char** g_ppDebugStrings;
extern int32_t g_DebugStringCount;
