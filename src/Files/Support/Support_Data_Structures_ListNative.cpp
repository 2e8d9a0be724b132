/*
 * Lets C++ callers fill and read a script list by its id, using plain C++ types. An id is turned
 * into a list with GetDsList, values are wrapped as RValue records, and CDS_List does the storing.
 * Where that lookup finds no list, adds and clears do nothing and the getters answer 0 or null.
 */
#include "Files/Support/Support_Data_Structures_ListNative.h"

#include "Files/Code/Code_Value.h"
#include "Files/Support/Support_Data_Structures_List.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Marks.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

namespace {
void AddNumber(int32_t id, double value)
{
    if (CDS_List* list = GetDsList(id)) {
        RValue number{};
        RValue_SetNumber(&number, value);
        list->Add(number);
    }
}

// The entry at the position, as ds_list_find_value finds it; null outside the list.
const RValue* Entry(int32_t id, int32_t position)
{
    const CDS_List* list = GetDsList(id);
    return list != nullptr ? list->Get(position) : nullptr;
}
} // namespace

void DsListAddMap(int32_t listId, int32_t mapId)
{
    // Held from the lookup until the mark is set, because the entry is a bare number until then
    // and a Clear in between would not destroy the map.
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

void DsListAddDouble(int32_t id, double value)
{
    AddNumber(id, value);
}

// Stored as a double, which holds any int32_t exactly; DsListAddInt64 keeps its own kind instead.
void DsListAddInt(int32_t id, int32_t value)
{
    AddNumber(id, value);
}

void DsListAddString(int32_t id, const char* text)
{
    if (CDS_List* list = GetDsList(id)) {
        RValue string{};
        string.kind = KIND_UNDEFINED;
        KKSetString(&string, text);
        list->Add(string);
        // The list holds its own copy, so the local reference is released here.
        RValue_Free(&string);
    }
}

int32_t DsListSize(int32_t id)
{
    return GetDsListSize(id);
}

double DsListGetDouble(int32_t id, int32_t position)
{
    const RValue* entry = Entry(id, position);
    if (entry == nullptr)
        return 0;
    switch (RValue_Kind(*entry)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return entry->val;
    case KIND_INT32:
        return entry->v32;
    case KIND_INT64:
        return static_cast<double>(entry->v64);
    default:
        return 0;
    }
}

// The text belongs to the list's entry, so the caller must not free it or keep it past a change to
// that entry.
const char* DsListGetString(int32_t id, int32_t position)
{
    const RValue* entry = Entry(id, position);
    if (entry == nullptr || RValue_Kind(*entry) != KIND_STRING || entry->pRefString == nullptr)
        return nullptr;
    return entry->pRefString->m_pText;
}
