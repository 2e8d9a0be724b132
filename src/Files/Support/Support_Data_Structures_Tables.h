#pragma once
// The id tables of the sequence structures (DS_SlotTable.h) and the kind numbers shared by all
// six ds tables.

#include "Files/Support/DS_SlotTable.h"

#include <cstdint>

class CDS_List;
class CDS_Stack;
class CDS_Queue;
class CDS_Priority;

enum DsKind : int32_t {
    DS_KIND_MAP = 1,
    DS_KIND_LIST = 2,
    DS_KIND_STACK = 3,
    DS_KIND_QUEUE = 4,
    DS_KIND_GRID = 5,
    DS_KIND_PRIORITY = 6,
};

DsSlotTable<CDS_List>& DsListTable();
DsSlotTable<CDS_Stack>& DsStackTable();
DsSlotTable<CDS_Queue>& DsQueueTable();
DsSlotTable<CDS_Priority>& DsPriorityTable();

// Whether the id names a live structure of the kind; false for any other kind.
bool DsExists(int32_t id, int32_t kind);

// The list table's slot search, the slot left empty for the caller to fill; no lock.
int32_t AllocDsListIndex();
// ds_list_create: under "DsMutex", a new empty list in the lowest free slot; its id.
int32_t CreateDsList();
// ds_list_destroy: the list of the id is destroyed (with what its marked entries name) and its
// slot emptied. An empty slot inside the table does nothing; an id outside it raises "Data
// structure with index does not exist.".
void DestroyDsList(int32_t id);
// The list of the id; an id that names no list raises "Data structure with index does not
// exist." and gives null.
CDS_List* GetDsList(int32_t id);
// The size of the list of the id; a bad id raises the same error and gives 0.
int32_t GetDsListSize(int32_t id);
