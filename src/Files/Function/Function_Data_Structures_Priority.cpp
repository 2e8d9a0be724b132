/*
 * Puts the ds_priority functions of the script language on top of one id table. Creation stores a
 * new CDS_Priority in DsPriorityTable and hands the script its id as a number. The other built-ins
 * turn that id back into the object through PriorityArgument and leave the real work to it. When
 * the lookup gives null they stop, and the result keeps whatever the caller put there.
 * InitDSPriorityFunctions binds the functions to their script names.
 */
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Data_Structures_Family.h"
#include "Files/Support/Support_Data_Structures_Sequences.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

namespace {
// Looks up the object whose id is in args[index]. Callers must test for null before using it. The
// table goes on owning the object, so callers other than destroy must not delete it.
CDS_Priority* PriorityArgument(const RValue* args, int index)
{
    return DsArgument(DsPriorityTable(), args, index);
}

void F_DsPriorityCreate(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, DsPriorityTable().Add(new CDS_Priority()));
}

void F_DsPriorityDestroy(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The lookup comes first so that Take is reached only with an id that has an object. Take then
    // yields the pointer by the same id, and this function becomes its owner and deletes it.
    if (PriorityArgument(args, 0) != nullptr)
        delete DsPriorityTable().Take(KKGetInt32(args, 0));
}

void F_DsPriorityClear(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CDS_Priority* priority = PriorityArgument(args, 0))
        priority->Clear();
}

void F_DsPriorityCopy(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The target is resolved before the source, so with a bad target the source id is not looked
    // at. A bad source leaves the target's contents as they were.
    CDS_Priority* priority = PriorityArgument(args, 0);
    if (priority == nullptr)
        return;
    if (const CDS_Priority* source = PriorityArgument(args, 1))
        priority->Assign(source);
}

void F_DsPrioritySize(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (const CDS_Priority* priority = PriorityArgument(args, 0))
        RValue_SetNumber(result, priority->Size());
}

void F_DsPriorityEmpty(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (const CDS_Priority* priority = PriorityArgument(args, 0))
        RValue_SetNumber(result, priority->Empty() ? 1.0 : 0.0);
}

void F_DsPriorityAdd(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Arguments go on in script order, the value first and its priority second; ChangePriority
    // below takes them the same way.
    if (CDS_Priority* priority = PriorityArgument(args, 0))
        priority->Add(args[1], args[2]);
}

void F_DsPriorityChangePriority(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CDS_Priority* priority = PriorityArgument(args, 0))
        priority->ChangePriority(args[1], args[2]);
}

void F_DsPriorityFindPriority(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Searches by value and returns its priority, the reverse of what the min and max functions
    // do.
    if (const CDS_Priority* priority = PriorityArgument(args, 0))
        DsResultCopy(result, priority->FindPriority(args[1]));
}

void F_DsPriorityDeleteValue(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CDS_Priority* priority = PriorityArgument(args, 0))
        priority->DeleteValue(args[1]);
}

void F_DsPriorityDeleteMin(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // DeleteMin fills the result itself, because the entry leaves the queue in the same step.
    // FindMin leaves the entry in place, so its value is copied out with DsResultCopy instead. The
    // max pair follows the same split.
    if (CDS_Priority* priority = PriorityArgument(args, 0))
        priority->DeleteMin(result);
}

void F_DsPriorityFindMin(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (const CDS_Priority* priority = PriorityArgument(args, 0))
        DsResultCopy(result, priority->FindMin());
}

void F_DsPriorityDeleteMax(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CDS_Priority* priority = PriorityArgument(args, 0))
        priority->DeleteMax(result);
}

void F_DsPriorityFindMax(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (const CDS_Priority* priority = PriorityArgument(args, 0))
        DsResultCopy(result, priority->FindMax());
}
void F_DsPriorityWrite(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (const CDS_Priority* priority = PriorityArgument(args, 0)) {
        // WriteToString sets this pointer to the text it makes. DsResultText then receives the
        // text, and it is not used here afterwards.
        char* text = nullptr;
        priority->WriteToString(&text);
        DsResultText(result, text);
    }
}

void F_DsPriorityRead(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    CDS_Priority* priority = PriorityArgument(args, 0);
    if (priority == nullptr)
        return;
    const char* text = KKGetString(args, 1);
    // argc is tested before args[2] is touched, so a call with two arguments reads nothing past
    // its end and counts as not legacy.
    const bool legacy = argc > 2 && KKGetBool(args, 2);
    DsReportRead("ds_priority_read", priority->ReadFromString(text, legacy));
}
} // namespace

void InitDSPriorityFunctions()
{
    // The last number counts the arguments including the id. Most functions index args without
    // looking at argc, so the count has to cover the highest index read: ds_priority_add reads up
    // to args[2] and is registered with 3.
    Function_Add("ds_priority_create", F_DsPriorityCreate, 0);
    Function_Add("ds_priority_destroy", F_DsPriorityDestroy, 1);
    Function_Add("ds_priority_clear", F_DsPriorityClear, 1);
    Function_Add("ds_priority_copy", F_DsPriorityCopy, 2);
    Function_Add("ds_priority_size", F_DsPrioritySize, 1);
    Function_Add("ds_priority_empty", F_DsPriorityEmpty, 1);
    Function_Add("ds_priority_add", F_DsPriorityAdd, 3);
    Function_Add("ds_priority_change_priority", F_DsPriorityChangePriority, 3);
    Function_Add("ds_priority_find_priority", F_DsPriorityFindPriority, 2);
    Function_Add("ds_priority_delete_value", F_DsPriorityDeleteValue, 2);
    Function_Add("ds_priority_delete_min", F_DsPriorityDeleteMin, 1);
    Function_Add("ds_priority_find_min", F_DsPriorityFindMin, 1);
    Function_Add("ds_priority_delete_max", F_DsPriorityDeleteMax, 1);
    Function_Add("ds_priority_find_max", F_DsPriorityFindMax, 1);
    Function_Add("ds_priority_write", F_DsPriorityWrite, 1);
    Function_Add("ds_priority_read", F_DsPriorityRead, 2);
}
