/*
 * Carries out the map built-ins by finding the map in a shared table of ids and calling it while
 * the structures' lock is held, so that entry pointers stay usable until their contents are copied
 * out. A value that names a nested list or map is stored with a mark in its kind, after a check
 * that the nested structure exists. Marks are masked off again on the way back to the script.
 * Registration ends by adding the secure save and load functions too.
 */
#include "Files/Code/Code_Access.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Data_Structures_Family.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Marks.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

namespace {
CDS_Map* MapArgument(const RValue* args, int index)
{
    return DsArgument(DsMapTable(), args, index);
}

// Runs an action on the map that the first argument names, under the structures' lock; with no
// such map the action does not run.
template <typename Action> void WithMap(const RValue* args, Action action)
{
    // The lock comes before the lookup so that the map cannot be found and then destroyed by
    // another holder of the lock before the action runs.
    DsMutexLock lock;
    if (CDS_Map* map = MapArgument(args, 0))
        action(*map);
}

// The result becomes a copy of the stored value without its marks.
void ResultBare(RValue* result, const RValue& value)
{
    RValue_Copy(result, &value);
    // Only the result's kind is masked; the map's own entry keeps its mark.
    result->kind &= KIND_MASK;
}

void ResultBool(RValue* result, bool flag)
{
    RValue_SetNumber(result, flag ? 1.0 : 0.0);
    result->kind = KIND_BOOL;
}

// The table of nested structures that a mark names: lists for DS_MARK_LIST, maps for DS_MARK_MAP.
bool NestedExists(uint32_t mark, int32_t id)
{
    // Lists and maps have separate tables, so one number can name a list and a map at once; the
    // mark decides which is meant. Anything other than DS_MARK_LIST is taken as a map.
    return mark == DS_MARK_LIST ? DsListTable().Exists(id) : DsMapTable().Exists(id);
}

void ReportBadNested(uint32_t mark)
{
    KKError(mark == DS_MARK_LIST ? "Invalid list index for value" : "Invalid map index for value");
}

void F_DsMapCreate(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    DsMutexLock lock;
    // A bucket count below 1 would not bound the bucket index: such a map gets the default table.
    const int32_t buckets = argc == 1 ? KKGetInt32(args, 0) : 0;
    // A request for 64 buckets builds a table of 64, while 0 or -3 uses the default constructor.
    // The table keeps the new map and returns the id that becomes the result.
    RValue_SetNumber(result, DsMapTable().Add(buckets >= 1 ? new CDS_Map(buckets) : new CDS_Map()));
}

void F_DsMapDestroy(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    DsMutexLock lock;
    const int32_t id = KKGetInt32(args, 0);
    int32_t used = 0;
    // Called only for the number of slots in use; the array itself is not needed.
    DsMapTable().Array(&used);
    // With 3 slots in use, ids 0 to 2 go on to DsDestroyMap, and -1 or 3 is reported as missing.
    if (id < 0 || id >= used) {
        DsReportMissing();
        return;
    }
    DsDestroyMap(id);
}

void F_DsMapClear(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    WithMap(args, [](CDS_Map& map) { map.Clear(); });
}

void F_DsMapCopy(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    DsMutexLock lock;
    // The destination comes first and the source second. Both are looked up under the one lock, so
    // neither can change between lookup and copy by code that takes it.
    CDS_Map* map = MapArgument(args, 0);
    if (map == nullptr)
        return;
    if (const CDS_Map* source = MapArgument(args, 1))
        map->Assign(source);
}

void F_DsMapSize(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    WithMap(args, [result](const CDS_Map& map) { RValue_SetNumber(result, map.Size()); });
}

void F_DsMapEmpty(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    WithMap(args, [result](const CDS_Map& map) { RValue_SetNumber(result, map.Empty() ? 1.0 : 0.0); });
}

void F_DsMapAdd(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    DsMutexLock lock;
    // Storing 0 first makes a missing map and a refused Add look the same to the script.
    RValue_SetNumber(result, 0.0);
    if (CDS_Map* map = MapArgument(args, 0))
        RValue_SetNumber(result, map->Add(args[1], args[2]) ? 1.0 : 0.0);
}

void F_DsMapSet(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    WithMap(args, [args](CDS_Map& map) { map.Set(args[1], args[2]); });
}

void F_DsMapSetPre(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    DsMutexLock lock;
    // The result is the new value, copied before the lookup, so it is returned even when there is
    // no such map. The list counterpart returns it only after a successful store.
    RValue_Copy(result, &args[2]);
    if (CDS_Map* map = MapArgument(args, 0))
        map->Set(args[1], args[2]);
}

void F_DsMapSetPost(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    DsMutexLock lock;
    if (CDS_Map* map = MapArgument(args, 0)) {
        // Set is handed the result to fill, and what it puts there may carry a mark, hence the
        // masking on the next line.
        map->Set(args[1], args[2], result);
        result->kind &= KIND_MASK;
    }
}

// ds_map_add_list / ds_map_add_map: the value must be a plain number naming a live structure; it
// is stored marked.
void AddNested(RValue* result, const RValue* args, uint32_t mark)
{
    DsMutexLock lock;
    RValue_SetNumber(result, 0.0);
    CDS_Map* map = MapArgument(args, 0);
    if (map == nullptr)
        return;
    const RValue& value = args[2];
    // The whole kind field is compared, so a value of another kind, or a number with extra bits,
    // is refused before val is read as a double. The id is truncated for the check: 3.9 looks for
    // structure 3.
    if (value.kind != KIND_NUMBER || !NestedExists(mark, Double_TruncToInt32(value.val))) {
        ReportBadNested(mark);
        return;
    }
    // A plain struct copy is enough because the value is known to be a number, which owns nothing.
    // The caller's argument stays unmarked.
    RValue marked = value;
    marked.kind = KIND_NUMBER | mark;
    RValue_SetNumber(result, map->Add(args[1], marked) ? 1.0 : 0.0);
}

void F_DsMapAddList(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    AddNested(result, args, DS_MARK_LIST);
}

void F_DsMapAddMap(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    AddNested(result, args, DS_MARK_MAP);
}

void F_DsMapReplace(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    DsMutexLock lock;
    // As with adding, 0 stands until Replace reports success, which covers a missing map.
    RValue_SetNumber(result, 0.0);
    if (CDS_Map* map = MapArgument(args, 0))
        RValue_SetNumber(result, map->Replace(args[1], args[2]) ? 1.0 : 0.0);
}

// ds_map_replace_list / ds_map_replace_map: the value keeps its kind and carries the mark.
void ReplaceNested(RValue* result, const RValue* args, uint32_t mark)
{
    DsMutexLock lock;
    RValue_SetNumber(result, 0.0);
    CDS_Map* map = MapArgument(args, 0);
    if (map == nullptr)
        return;
    // Here the value goes through the general conversion, so its kind need not be a plain number
    // as AddNested demands.
    const int32_t nested = KKGetInt32(args, 2);
    // A map may not be given itself as its nested map. The test is for maps only, since a list
    // with the same number lives in another table.
    if (mark == DS_MARK_MAP && nested == KKGetInt32(args, 0)) {
        KKError("Unable to use same map for replace");
        return;
    }
    // This check comes before Replace, so a refused id leaves the old entry in place and the
    // result at 0.
    if (!NestedExists(mark, nested)) {
        ReportBadNested(mark);
        return;
    }
    RValue marked = args[2];
    // The top four bits are cleared before the mark goes in, so bits already there do not mix with
    // it: a kind of 0x80000005 becomes 0x00000005, then gains the mark.
    marked.kind = (marked.kind & 0x0FFFFFFFu) | mark;
    RValue_SetNumber(result, map->Replace(args[1], marked) ? 1.0 : 0.0);
}

void F_DsMapReplaceList(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    ReplaceNested(result, args, DS_MARK_LIST);
}

void F_DsMapReplaceMap(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    ReplaceNested(result, args, DS_MARK_MAP);
}

void F_DsMapDelete(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    WithMap(args, [args](CDS_Map& map) { map.Delete(args[1]); });
}

void F_DsMapExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    WithMap(args, [result, args](const CDS_Map& map) { RValue_SetNumber(result, map.Exists(args[1]) ? 1.0 : 0.0); });
}

// Walks the map into the result array: after the given array's items, or into a new array.
void ToArray(RValue* result, int32_t argc, RValue* args, bool keys)
{
    DsMutexLock lock;
    const CDS_Map* map = MapArgument(args, 0);
    if (map == nullptr)
        return;
    int32_t index = 0;
    if (argc >= 2) {
        // An argument that is not an array raises an error before the result is touched.
        if (RValue_Kind(args[1]) != KIND_ARRAY) {
            KKError("expected array got %s\n", RValue_KindName(&args[1]));
            return;
        }
        RValue_Copy(result, &args[1]);
        // New items go after the existing ones: with 2 items in the given array the first key
        // lands at index 2. A null array pointer counts as length 0.
        index = result->pArray != nullptr ? result->pArray->GetLength() : 0;
    }
    // NextEntry steps from the entry itself, without another key lookup. Keys and values are
    // walked in the same order, so for an unchanged map the two built-ins give arrays that line
    // up. An empty map sets no element.
    for (const DsMapEntry* entry = map->FindFirst(); entry != nullptr; entry = map->NextEntry(entry)) {
        RValue item = keys ? entry->key : entry->value;
        // The mark is removed from the local copy, so the entry in the map is not altered.
        item.kind &= KIND_MASK;
        RValue_SetElement(result, &item, nullptr, index++);
    }
}

void F_DsMapKeysToArray(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    ToArray(result, argc, args, true);
}

void F_DsMapValuesToArray(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    ToArray(result, argc, args, false);
}

void F_DsMapFindValue(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    DsMutexLock lock;
    // A missing map or key leaves the result unset, so the script can tell it from a stored 0.
    if (const CDS_Map* map = MapArgument(args, 0))
        if (const DsMapEntry* entry = map->Find(args[1]))
            ResultBare(result, entry->value);
}

void IsNested(RValue* result, const RValue* args, uint32_t mark)
{
    DsMutexLock lock;
    // The raw kind of the stored value is tested, as RValue_Kind or a bare copy would have lost
    // the mark. A missing key gives no answer rather than false.
    if (const CDS_Map* map = MapArgument(args, 0))
        if (const DsMapEntry* entry = map->Find(args[1]))
            ResultBool(result, (entry->value.kind & mark) != 0);
}

void F_DsMapIsMap(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    IsNested(result, args, DS_MARK_MAP);
}

void F_DsMapIsList(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    IsNested(result, args, DS_MARK_LIST);
}

void ResultKey(RValue* result, const DsMapEntry* entry)
{
    // Null means there is no such neighbour, for instance past the last key; the result then stays
    // as it was, which ends a script's walk.
    if (entry != nullptr)
        ResultBare(result, entry->key);
}

void F_DsMapFindPrevious(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The walk keeps no position between calls: each step finds its place again from the key the
    // script passes.
    WithMap(args, [result, args](const CDS_Map& map) { ResultKey(result, map.FindPrevious(args[1])); });
}

void F_DsMapFindNext(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    WithMap(args, [result, args](const CDS_Map& map) { ResultKey(result, map.FindNext(args[1])); });
}

void F_DsMapFindFirst(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    WithMap(args, [result](const CDS_Map& map) { ResultKey(result, map.FindFirst()); });
}

void F_DsMapFindLast(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    WithMap(args, [result](const CDS_Map& map) { ResultKey(result, map.FindLast()); });
}

void F_DsMapWrite(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    DsMutexLock lock;
    if (const CDS_Map* map = MapArgument(args, 0)) {
        char* text = nullptr;
        map->WriteToString(&text);
        DsResultText(result, text);
    }
}

void F_DsMapRead(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    DsMutexLock lock;
    CDS_Map* map = MapArgument(args, 0);
    if (map == nullptr)
        return;
    // The text is fetched after the map is known to exist, so a bad id ends the call before the
    // other arguments are read.
    const char* text = KKGetString(args, 1);
    // The map reader has no legacy mode: a third argument is read and changes nothing.
    if (argc > 2)
        KKGetInt32(args, 2);
    DsReportRead("ds_map_read", map->ReadFromString(text));
}
} // namespace

// The handlers index args up to the registered count without testing it, so a changed count must
// go with a changed handler.
void InitDSMapFunctions()
{
    Function_Add("ds_map_create", F_DsMapCreate, 0);
    Function_Add("ds_map_destroy", F_DsMapDestroy, 1);
    Function_Add("ds_map_clear", F_DsMapClear, 1);
    Function_Add("ds_map_copy", F_DsMapCopy, 2);
    Function_Add("ds_map_size", F_DsMapSize, 1);
    Function_Add("ds_map_empty", F_DsMapEmpty, 1);
    Function_Add("ds_map_add", F_DsMapAdd, 3);
    Function_Add("ds_map_set", F_DsMapSet, 3);
    Function_Add("ds_map_set_pre", F_DsMapSetPre, 3);
    Function_Add("ds_map_set_post", F_DsMapSetPost, 3);
    Function_Add("ds_map_add_list", F_DsMapAddList, 3);
    Function_Add("ds_map_add_map", F_DsMapAddMap, 3);
    Function_Add("ds_map_replace", F_DsMapReplace, 3);
    Function_Add("ds_map_replace_list", F_DsMapReplaceList, 3);
    Function_Add("ds_map_replace_map", F_DsMapReplaceMap, 3);
    Function_Add("ds_map_delete", F_DsMapDelete, 2);
    Function_Add("ds_map_exists", F_DsMapExists, 2);
    // -1 allows the optional array argument; ToArray looks at argc to see whether it was given.
    Function_Add("ds_map_keys_to_array", F_DsMapKeysToArray, -1);
    Function_Add("ds_map_values_to_array", F_DsMapValuesToArray, -1);
    Function_Add("ds_map_find_value", F_DsMapFindValue, 2);
    Function_Add("ds_map_is_map", F_DsMapIsMap, 2);
    Function_Add("ds_map_is_list", F_DsMapIsList, 2);
    Function_Add("ds_map_find_previous", F_DsMapFindPrevious, 2);
    Function_Add("ds_map_find_next", F_DsMapFindNext, 2);
    Function_Add("ds_map_find_first", F_DsMapFindFirst, 1);
    Function_Add("ds_map_find_last", F_DsMapFindLast, 1);
    Function_Add("ds_map_write", F_DsMapWrite, 1);
    Function_Add("ds_map_read", F_DsMapRead, 2);
    // The secure functions are defined in their own source file and registered from here, so one
    // call sets up the whole map family.
    InitDSMapSecureFunctions();
}
