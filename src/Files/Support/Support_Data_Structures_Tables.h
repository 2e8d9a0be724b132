#pragma once
// The id tables of the sequence structures (DS_SlotTable.h), the kind numbers shared by all six
// ds tables, and the counts the debug resource report reads.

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

// The slot arrays (null slots are free); *count is the number of slots handed out so far.
CDS_Stack** GetDsStackArray(int32_t* count);
CDS_Queue** GetDsQueueArray(int32_t* count);
CDS_Priority** GetDsPriorityArray(int32_t* count);

// Live structures; *maxIndex the highest id in use (-1 when none), *length the slots handed out.
int32_t CountDsStacks(int32_t* maxIndex, int32_t* length);
int32_t CountDsQueues(int32_t* maxIndex, int32_t* length);
int32_t CountDsPriorities(int32_t* maxIndex, int32_t* length);
