#pragma once
// The services of the instance, room and script code that the interpreter's instructions call,
// in the least form the interpreter needs: variables of instances and structs through their
// slots, the global object, the script table and the room's instance list.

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

// Left by the variable reads: no instance was found for the target.
extern bool g_VariableNoInstance;

KKObjectBase* Instance_FindByID(int32_t id);
// The first instance an id or object index denotes; null when none.
KKObjectBase* Code_GetFirstInstance(int32_t id);
const char* Object_GetName(int32_t objectIndex);
const char* Instance_GetTypeName(KKObjectBase* self, KKObjectBase* other, int32_t target, int32_t slot);

// Reads and writes through an object or instance id, an instance or struct, or the global object.
bool Variable_GetValue(int32_t target, int32_t slot, int32_t index, RValue* result, bool forWriting, bool grow);
bool Variable_GetValue_Direct(KKObjectBase* target, int32_t slot, int32_t index, RValue* result, bool forWriting,
                              bool grow);
bool Variable_SetValue(int32_t target, int32_t slot, int32_t index, RValue* value);
bool Variable_SetValue_Direct(KKObjectBase* target, int32_t slot, int32_t index, RValue* value);
bool Variable_Global_IsDeclared(int32_t slot);
bool Variable_Global_GetValue(int32_t slot, int32_t index, RValue* result, bool forWriting, bool grow);
bool Variable_Global_SetValue(int32_t slot, int32_t index, RValue* value);
bool Variable_GlobalScope_GetValue(int32_t slot, int32_t index, RValue* result, bool forWriting);
bool Variable_GlobalScope_SetValue(int32_t slot, int32_t index, RValue* value);
bool Variable_GlobalScope_Delete(int32_t slot, int32_t index);

// The game's string table (texts of push.s) and the debugger string table of the expression being
// evaluated (texts of push.ds; entries may be null).
extern const char** g_ppStrings;
extern int32_t g_StringCount;
extern const char** g_ppDebugStrings;
extern int32_t g_DebugStringCount;
