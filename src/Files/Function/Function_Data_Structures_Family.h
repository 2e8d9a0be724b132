#pragma once
// The parts of the ds family's registration, called in order by InitDSFunctions, and the id check
// every ds built-in shares.

#include "Files/Support/DS_SlotTable.h"

#include <cstdint>

struct RValue;

void InitDSCommonFunctions();
void InitDSStackFunctions();
void InitDSQueueFunctions();
void InitDSPriorityFunctions();

// Raises "Data structure with index does not exist."
void DsReportMissing();

// The structure that argument `index` names in the table; a bad id raises the error and gives null.
template <typename T> T* DsArgument(DsSlotTable<T>& table, const RValue* args, int index);

// The result becomes a copy of the value, or stays undefined when there is none.
void DsResultCopy(RValue* result, const RValue* value);
