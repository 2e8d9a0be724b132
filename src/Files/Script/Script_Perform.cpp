/*
 * Runs a script of the table through the interpreter and checks values meant to refer to one.
 * Script_Perform lends the caller's values to the interpreter through g_pArgs and g_ArgCount,
 * executes the code, then clears the values.
 */
#include "Files/Script/Script_Perform.h"

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Exec.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Script/Script_Class.h"
#include "Files/Script/Script_Main.h"

bool Script_Perform(int32_t id, KKObjectBase* self, KKObjectBase* other, int32_t count, RValue* result,
                    ScriptArgumentBlock* block)
{
    CCode* code = Script_GetCode(Script_Data(id >= FUNCTION_SCRIPT_BASE ? id - FUNCTION_SCRIPT_BASE : id));
    if (code == nullptr)
        return false;
    // Empty bytecode counts as success, but neither the result nor the arguments are touched.
    if (code->bytecode == nullptr || code->bytecode->size == 0)
        return true;
    RValue* args = block != nullptr ? block->values : nullptr;
    // Without values the count becomes 0, so the clearing loop never indexes a null pointer.
    if (args == nullptr || count < 0)
        count = 0;
    // The script level's arguments are the interpreter's current argument globals; the caller's
    // come back however the run ends.
    struct ArgumentScope {
        // These initialisers read the old globals when saved is created, so it has to stand before
        // the two assignments below.
        RValue* args = g_pArgs;
        int32_t count = g_ArgCount;
        ~ArgumentScope()
        {
            g_pArgs = args;
            g_ArgCount = count;
        }
    } saved;
    g_pArgs = args;
    g_ArgCount = count;
    Code_ExecuteScript(self, other, code, result);
    for (int32_t i = 0; i < count; ++i)
        RValue_SetUndefined(&args[i]);
    return true;
}

bool Script_CheckReference(const RValue* value, const char* functionName)
{
    switch (RValue_Kind(*value)) {
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
        return true;
    case KIND_OBJECT:
        if (value->pObj != nullptr && value->pObj->m_objectKind == OBJECT_KIND_METHOD)
            return true;
        break;
    default:
        break;
    }
    KKError("%s :: invalid script reference", functionName);
    return false;
}
