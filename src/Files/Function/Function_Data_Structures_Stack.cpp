/*
 * Offers stacks to scripts as the ds_stack functions. Each stack is a CDS_Stack held in
 * DsStackTable, and scripts know it by the number that creation returns. The remaining functions
 * fetch the object from that id and forward to it, doing nothing more when the lookup gives null.
 * InitDSStackFunctions registers them.
 */
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Data_Structures_Family.h"
#include "Files/Support/Support_Data_Structures_Sequences.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

namespace {
// Null means no stack was found for args[index]; the functions below test for it first. The table
// still owns what is returned.
CDS_Stack* StackArgument(const RValue* args, int index)
{
    return DsArgument(DsStackTable(), args, index);
}

void F_DsStackCreate(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, DsStackTable().Add(new CDS_Stack()));
}

void F_DsStackDestroy(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Checked first so that Take runs only for an id with a stack; the pointer it returns is
    // deleted here.
    if (StackArgument(args, 0) != nullptr)
        delete DsStackTable().Take(KKGetInt32(args, 0));
}

void F_DsStackClear(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CDS_Stack* stack = StackArgument(args, 0))
        stack->Clear();
}

void F_DsStackCopy(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    CDS_Stack* stack = StackArgument(args, 0);
    if (stack == nullptr)
        return;
    if (const CDS_Stack* source = StackArgument(args, 1))
        stack->Assign(source);
}

void F_DsStackSize(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (const CDS_Stack* stack = StackArgument(args, 0))
        RValue_SetNumber(result, stack->Size());
}

void F_DsStackEmpty(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (const CDS_Stack* stack = StackArgument(args, 0))
        RValue_SetNumber(result, stack->Empty() ? 1.0 : 0.0);
}

void F_DsStackPush(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // Needs an id and at least one value. A call with too few is reported before the id is looked
    // up, whereas ds_queue_enqueue accepts an id alone.
    if (argc < 2) {
        DsReportMissing();
        return;
    }
    // Values go in from left to right, so pushing 1, 2, 3 in one call leaves 3 on top, and it is
    // the first to be popped.
    if (CDS_Stack* stack = StackArgument(args, 0))
        for (int32_t i = 1; i < argc; ++i)
            stack->Push(args[i]);
}

void F_DsStackPop(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Pop takes the value off the stack; Top below returns it and leaves the stack unchanged.
    if (CDS_Stack* stack = StackArgument(args, 0))
        DsResultCopy(result, stack->Pop());
}

void F_DsStackTop(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (const CDS_Stack* stack = StackArgument(args, 0))
        DsResultCopy(result, stack->Top());
}
void F_DsStackWrite(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (const CDS_Stack* stack = StackArgument(args, 0)) {
        char* text = nullptr;
        stack->WriteToString(&text);
        DsResultText(result, text);
    }
}

void F_DsStackRead(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    CDS_Stack* stack = StackArgument(args, 0);
    if (stack == nullptr)
        return;
    const char* text = KKGetString(args, 1);
    // Short-circuits on argc, so a missing third argument means not legacy. Zero and negative
    // numbers mean the same.
    const bool legacy = argc > 2 && KKGetInt32(args, 2) > 0;
    DsReportRead("ds_stack_read", stack->ReadFromString(text, legacy));
}
} // namespace

void InitDSStackFunctions()
{
    Function_Add("ds_stack_create", F_DsStackCreate, 0);
    Function_Add("ds_stack_destroy", F_DsStackDestroy, 1);
    Function_Add("ds_stack_clear", F_DsStackClear, 1);
    Function_Add("ds_stack_copy", F_DsStackCopy, 2);
    Function_Add("ds_stack_size", F_DsStackSize, 1);
    Function_Add("ds_stack_empty", F_DsStackEmpty, 1);
    // A free argument count, since the number of values varies; the function checks the minimum
    // itself.
    Function_Add("ds_stack_push", F_DsStackPush, -1);
    Function_Add("ds_stack_pop", F_DsStackPop, 1);
    Function_Add("ds_stack_top", F_DsStackTop, 1);
    Function_Add("ds_stack_write", F_DsStackWrite, 1);
    Function_Add("ds_stack_read", F_DsStackRead, 2);
}
