#pragma once
// The services of the instance, room and script code that the interpreter's instructions call,
// in the least form the interpreter needs: the script table, the room's instance list and the
// string tables; variables are reached through the variable-access layer.

#include "Files/Variable/Variable_Access.h"
#include "Files/Variable/Variable_Global.h"

#include <cstdint>

class CCode;
class KKObjectBase;
struct RValue;

// One script of the game: its code record and name.
class CScript {
public:
    CScript() = default;
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;
    virtual ~CScript() = default;

    CCode* m_pCode = nullptr;
    char* m_pSource = nullptr;
    int32_t m_index = 0;
    const char* m_pName = nullptr;
};

// The script table (index = script id - 100000); slots may be null.
extern CScript** g_ppScripts;
extern int32_t g_ScriptCount;

CScript* Script_Data(int32_t index);
CCode* Script_GetCode(CScript* script);
// id or id - 100000 names a filled slot.
bool Script_Exists(int32_t id);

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
