/*
 * Holds the helpers that the ds built-ins share and starts the registration of the whole family. A
 * built-in turns its id argument into a structure through DsArgument, does its work, and hands
 * back text or a value through the DsResult helpers.
 */
#include "Files/Function/Function_Data_Structures.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Data_Structures_Family.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Data_Structures_List.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Sequences.h"
#include "Platform/MemoryManager.h"

void DsReportMissing()
{
    KKError("Data structure with index does not exist.");
}

void DsReportRead(const char* name, DsReadResult result)
{
    // Any result other than Malformed passes without a message.
    if (result == DsReadResult::Malformed)
        KKError("%s: the text is truncated or malformed; the data structure is unchanged", name);
}

// Takes over the text: the caller must not use or free it afterwards. A null text gives an empty
// string.
void DsResultText(RValue* result, char* text)
{
    KKSetString(result, text != nullptr ? text : "");
    MemoryManager::Free(text);
}

template <typename T> T* DsArgument(DsSlotTable<T>& table, const RValue* args, int index)
{
    const int32_t id = KKGetInt32(args, index);
    if (T* item = table.Get(id))
        return item;
    DsReportMissing();
    return nullptr;
}

// The template's body is visible only here, so each structure type needs its own line; a type left
// out would fail at link time in the files that use it.
template CDS_List* DsArgument(DsSlotTable<CDS_List>&, const RValue*, int);
template CDS_Stack* DsArgument(DsSlotTable<CDS_Stack>&, const RValue*, int);
template CDS_Queue* DsArgument(DsSlotTable<CDS_Queue>&, const RValue*, int);
template CDS_Priority* DsArgument(DsSlotTable<CDS_Priority>&, const RValue*, int);
template CDS_Grid* DsArgument(DsSlotTable<CDS_Grid>&, const RValue*, int);
template CDS_Map* DsArgument(DsSlotTable<CDS_Map>&, const RValue*, int);

void DsResultCopy(RValue* result, const RValue* value)
{
    if (value != nullptr)
        RValue_Copy(result, value);
}

void InitDSFunctions()
{
    InitDSCommonFunctions();
    InitDSStackFunctions();
    InitDSQueueFunctions();
    InitDSListFunctions();
    InitDSMapFunctions();
    InitDSPriorityFunctions();
    InitDSGridFunctions();
}
