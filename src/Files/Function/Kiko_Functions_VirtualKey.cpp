// virtual_key_add, _delete, _show and _hide (and their older Kiko_ names): the on-screen keys of
// the input layer's table. Handles are the record index + 1.
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Kiko_Functions.h"
#include "Files/IO/IO_VirtualKey.h"

namespace {
// The record of a handle, or null after the run-time error.
VirtualKey* RecordOf(const RValue* args)
{
    // Handle 1 is record 0, so a handle of 0 asks for index -1.
    VirtualKey* key = VirtualKey_Get(KKGetInt32(args, 0) - 1);
    if (key == nullptr)
        KKError("Illegal virtual key handle");
    // The null is handed back too, so the callers below test it and leave the table alone.
    return key;
}

void F_VirtualKeyAdd(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t x = KKGetInt32(args, 0);
    const int32_t y = KKGetInt32(args, 1);
    const int32_t width = KKGetInt32(args, 2);
    const int32_t height = KKGetInt32(args, 3);
    const int32_t keyCode = KKGetInt32(args, 4);
    VirtualKey* key = VirtualKey_FindFree();
    if (key == nullptr) {
        // With no free record the answer is -1, which cannot be mistaken for a handle, as those
        // start at 1.
        RValue_SetNumber(result, -1.0);
        return;
    }
    key->left = x;
    key->top = y;
    key->width = width;
    key->height = height;
    // The far edges are stored beside the size and have to change with it: x 10 and width 50 give
    // right 60.
    key->right = x + width;
    key->bottom = y + height;
    key->keyCode = keyCode;
    key->reserved0 = 0;
    key->mouseButton = 0;
    // Assigned whole rather than or-ed in, so flags left from the record's earlier use are gone.
    key->flags = VIRTUAL_KEY_IN_USE;
    RValue_SetNumber(result, key->index + 1);
}

void F_VirtualKeyDelete(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (VirtualKey* key = RecordOf(args))
        VirtualKey_Delete(key->index);
}

void F_VirtualKeyShow(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (VirtualKey* key = RecordOf(args))
        key->flags |= VIRTUAL_KEY_SHOWN;
}

void F_VirtualKeyHide(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The complement is computed as an int, and the cast brings it back to 16 bits; the other
    // flags keep their values.
    if (VirtualKey* key = RecordOf(args))
        key->flags &= static_cast<uint16_t>(~VIRTUAL_KEY_SHOWN);
}
} // namespace

void InitVirtualKeyFunctions()
{
    // Both names of a pair share one handler and so need the same argument count.
    Function_Add("virtual_key_add", F_VirtualKeyAdd, 5);
    Function_Add("Kiko_AddVirtualKey", F_VirtualKeyAdd, 5);
    Function_Add("virtual_key_delete", F_VirtualKeyDelete, 1);
    Function_Add("Kiko_DeleteVirtualKey", F_VirtualKeyDelete, 1);
    Function_Add("virtual_key_show", F_VirtualKeyShow, 1);
    Function_Add("Kiko_ShowVirtualKey", F_VirtualKeyShow, 1);
    Function_Add("virtual_key_hide", F_VirtualKeyHide, 1);
    Function_Add("Kiko_HideVirtualKey", F_VirtualKeyHide, 1);
}
