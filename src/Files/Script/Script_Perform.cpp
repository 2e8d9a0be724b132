#include "Files/Script/Script_Perform.h"

#include "Files/Code/Code_Code.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Services.h"

bool Script_Perform(int32_t index, KKObjectBase* self, KKObjectBase* other, int32_t argc, RValue* result, RValue* args)
{
    CCode* code = Script_GetCode(Script_Data(index >= 100000 ? index - 100000 : index));
    if (code == nullptr || code->bytecode == nullptr)
        return false;
    VM_ExecCode(code, self, other, result, nullptr, argc, args);
    return true;
}
