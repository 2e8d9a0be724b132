/*
 * Keeps the ds_lists in one shared slot table, where a list's id is its slot number, so an id can
 * be given out again once its list is destroyed.
 */
#include "Files/Support/DS_List_Table.h"

#include "Files/Code/Code_Error.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_SlotTable.h"

DsSlotTable<CDS_List>& DsListTable()
{
    static DsSlotTable<CDS_List> table;
    return table;
}

int32_t AllocDsListIndex()
{
    return DsListTable().AllocIndex();
}

int32_t CreateDsList()
{
    return DsListTable().Add(new CDS_List());
}

bool DestroyDsList(int32_t id)
{
    // Take empties the slot before the delete, so the id no longer reaches the list; deleting null
    // does nothing.
    CDS_List* list = DsListTable().Take(id);
    delete list;
    return list != nullptr;
}

CDS_List* GetDsList(int32_t id)
{
    if (CDS_List* list = DsListTable().Get(id))
        return list;
    KKError("Data structure with index does not exist.");
    return nullptr;
}

int32_t GetDsListSize(int32_t id)
{
    const CDS_List* list = GetDsList(id);
    return list != nullptr ? list->Size() : 0;
}
