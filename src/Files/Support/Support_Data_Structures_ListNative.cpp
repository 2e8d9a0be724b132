#include "Files/Support/Support_Data_Structures_ListNative.h"

#include "Files/Code/Code_Value.h"
#include "Files/Support/Support_Data_Structures_List.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Marks.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

void DsListAddMap(int32_t listId, int32_t mapId)
{
    DsMutexLock lock;
    CDS_List* list = GetDsList(listId);
    if (list == nullptr)
        return;
    RValue number{};
    RValue_SetNumber(&number, mapId);
    list->Add(number);
    list->MarkEntry(list->Size() - 1, DS_MARK_MAP);
}

void DsListClear(int32_t id)
{
    DsMutexLock lock;
    if (CDS_List* list = GetDsList(id))
        list->Clear();
}

void DsListAddInt64(int32_t id, int64_t value)
{
    if (CDS_List* list = GetDsList(id)) {
        RValue number{};
        number.v64 = value;
        number.kind = KIND_INT64;
        list->Add(number);
    }
}
