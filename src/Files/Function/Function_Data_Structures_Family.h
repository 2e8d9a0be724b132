#pragma once
// The parts of the ds family's registration, called in order by InitDSFunctions, and the id check
// every ds built-in shares.

#include "Files/Support/DS_SlotTable.h"
#include "Files/Support/Support_Data_Structures_Text.h"

#include <cstdint>

struct RValue;

void InitDSCommonFunctions();
void InitDSStackFunctions();
void InitDSQueueFunctions();
void InitDSListFunctions();
void InitDSMapFunctions();
void InitDSMapSecureFunctions();
void InitDSPriorityFunctions();
void InitDSGridFunctions();
// The grid's rectangle and disk queries, registered in the middle of the grid's list.
void InitDSGridQueryFunctions();

// Raises "Data structure with index does not exist."
void DsReportMissing();
// The result of a reader: a malformed text is a run-time error naming the built-in.
void DsReportRead(const char* name, DsReadResult result);
// Sets the result to the text and frees it.
void DsResultText(RValue* result, char* text);

// The structure that argument `index` names in the table; a bad id raises the error and gives null.
template <typename T> T* DsArgument(DsSlotTable<T>& table, const RValue* args, int index);

// The result becomes a copy of the value, or stays undefined when there is none.
void DsResultCopy(RValue* result, const RValue* value);
