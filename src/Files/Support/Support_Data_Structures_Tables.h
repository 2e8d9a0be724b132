#pragma once
// The id tables of the sequence structures (DS_SlotTable.h) and the kind numbers shared by all
// six ds tables.

#include "Files/Support/DS_SlotTable.h"

#include <cstdint>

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

DsSlotTable<CDS_Stack>& DsStackTable();
DsSlotTable<CDS_Queue>& DsQueueTable();
DsSlotTable<CDS_Priority>& DsPriorityTable();

// Whether the id names a live structure of the kind; false for any other kind.
bool DsExists(int32_t id, int32_t kind);
