#pragma once
// The services of the instance, room and script code that the interpreter's instructions call,
// in the least form the interpreter needs: the room's instance list and the string tables.
// Variables are reached through the variable-access layer and scripts through the script loader.

#include "Files/Script/Script_Main.h"
#include "Files/Variable/Variable_Access.h"
#include "Files/Variable/Variable_Global.h"

#include <cstdint>

class CCode;
class KKObjectBase;
struct RValue;

// The room's active instances in list order.
extern KKObjectBase** g_RoomInstances;
extern int32_t g_RoomInstanceCount;

KKObjectBase* Instance_FindByID(int32_t id);
const char* Object_GetName(int32_t objectIndex);

// The game's string table (texts of push.s) and the debugger string table of the expression being
// evaluated (texts of push.ds; entries may be null).
extern const char** g_ppStrings;
extern int32_t g_StringCount;
extern const char** g_ppDebugStrings;
extern int32_t g_DebugStringCount;
