/*
 * Carries out the list built-ins by finding the list in a shared table of ids and passing the work
 * to it. Entries may carry a map or list mark in their kind field, and the marks are stripped
 * before a value reaches a script. Adding and reading also have two faster routes, one for general
 * arguments and one for two plain numbers; a route that returns false must have changed nothing,
 * because the full function may then do the whole job. The registration at the end ties these
 * routes to their full functions.
 */
#include "Files/Base/Console.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Data_Structures_Family.h"
#include "Files/Support/Support_Data_Structures_List.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Marks.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
CDS_List* ListArgument(const RValue* args, int index)
{
    return DsArgument(DsListTable(), args, index);
}

// Scripts never see the marks: they get the entry's value with the bare kind.
void ResultWithoutMarks(RValue* result, const RValue* entry)
{
    // Null stands for an index outside the list; the result keeps what it held.
    if (entry == nullptr)
        return;
    RValue_Copy(result, entry);
    // The mask is applied to the copy only, so the stored entry keeps its marks.
    result->kind &= KIND_MASK;
}

// The number is set first and the kind second, since RValue_SetNumber is the general number setter
// and the result has to end as a boolean.
void SetBool(RValue* result, bool value)
{
    RValue_SetNumber(result, value ? 1.0 : 0.0);
    result->kind = KIND_BOOL;
}

void F_DsListCreate(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, CreateDsList());
}

void F_DsListDestroy(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    DestroyDsList(KKGetInt32(args, 0));
}

void F_DsListClear(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Clearing holds the structures' lock from the lookup to the end of the function, so the list
    // found is the list cleared.
    DsMutexLock lock;
    if (CDS_List* list = ListArgument(args, 0))
        list->Clear();
}

void F_DsListCopy(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Argument 0 is the destination and argument 1 the source. The destination is looked up first,
    // and with either one missing nothing is assigned.
    CDS_List* list = ListArgument(args, 0);
    if (list == nullptr)
        return;
    if (const CDS_List* source = ListArgument(args, 1))
        list->Assign(source);
}

void F_DsListSize(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Zero is stored before the lookup, so a missing list reads as size 0.
    RValue_SetNumber(result, 0);
    if (const CDS_List* list = ListArgument(args, 0))
        RValue_SetNumber(result, list->Size());
}

void F_DsListEmpty(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Unlike the size query, this sets no default: with no such list the result is left alone.
    if (const CDS_List* list = ListArgument(args, 0))
        RValue_SetNumber(result, list->Empty() ? 1.0 : 0.0);
}

void F_DsListAdd(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The function is registered without a fixed count, so it has to check for itself that there
    // is an id and at least one value.
    if (argc < 2) {
        DsReportMissing();
        return;
    }
    // Values start at args[1] and are appended in argument order: a call with (id, 5, 6) appends
    // 5, then 6.
    if (CDS_List* list = ListArgument(args, 0))
        for (int32_t i = 1; i < argc; ++i)
            list->Add(args[i]);
}

void F_DsListInsert(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CDS_List* list = ListArgument(args, 0))
        list->Insert(KKGetInt32(args, 1), args[2]);
}

void F_DsListReplace(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CDS_List* list = ListArgument(args, 0))
        list->Replace(KKGetInt32(args, 1), args[2]);
}

void F_DsListDelete(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CDS_List* list = ListArgument(args, 0))
        list->Delete(KKGetInt32(args, 1));
}

void F_DsListFindIndex(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (const CDS_List* list = ListArgument(args, 0))
        RValue_SetNumber(result, list->FindIndex(args[1]));
}

void F_DsListFindValue(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (const CDS_List* list = ListArgument(args, 0))
        ResultWithoutMarks(result, list->Get(KKGetInt32(args, 1)));
}

// The list a quick entry works on: argument 0 read as a number that names a list. Inline: it is
// most of a quick entry's own work.
[[gnu::always_inline]] inline CDS_List* QuickList(RValue* args)
{
    // Null covers two cases, an argument that cannot be read as a number and a number with no
    // list. Neither is reported here, which leaves the reporting to the full function.
    int32_t id = 0;
    return KKPeekInt32(args, 0, &id) ? DsListTable().Get(id) : nullptr;
}

// A value the quick entries store or hand out: one whose copy passes no write barrier.
bool QuickValue(const RValue& value)
{
    // RValue_Kind is used rather than the raw field so that a mark on the value does not hide its
    // kind.
    const uint32_t kind = RValue_Kind(value);
    return kind != KIND_ARRAY && kind != KIND_OBJECT;
}

bool Q_DsListAdd(RValue*, RValue* args, int32_t argc)
{
    // The count is tested before QuickList reads args[0].
    CDS_List* list = argc >= 2 ? QuickList(args) : nullptr;
    if (list == nullptr)
        return false;
    // All values are checked before the first is stored. If the check and the append shared one
    // loop, an array in third place would be refused after the second value had gone in, and the
    // full function would then add that value again.
    for (int32_t i = 1; i < argc; ++i)
        if (!QuickValue(args[i]))
            return false;
    for (int32_t i = 1; i < argc; ++i)
        list->Add(args[i]);
    return true;
}

// The quick entries' read of an entry (null outside the list) into the result; false for one that
// holds an array or a struct.
[[gnu::always_inline]] inline bool QuickEntry(RValue* result, const RValue* entry)
{
    // This test ignores marks, so a marked number also takes the short path.
    if (entry != nullptr && RValue_Kind(*entry) == KIND_NUMBER) {
        // A number, the usual entry: its copy without the marks, with nothing to count or release.
        *result = *entry;
        // The plain assignment copied the marks along with the value; setting the kind again drops
        // them.
        result->kind = KIND_NUMBER;
        return true;
    }
    // Refusing before the result is touched lets the full function start from the same state.
    if (entry != nullptr && !QuickValue(*entry))
        return false;
    // What remains is null, which leaves the result unchanged and still counts as handled, or a
    // kind that needs RValue_Copy, such as a string.
    ResultWithoutMarks(result, entry);
    return true;
}

bool Q_DsListFindValue(RValue* result, RValue* args, int32_t argc)
{
    int32_t index = 0;
    const CDS_List* list = argc == 2 ? QuickList(args) : nullptr;
    // The index is peeked only once the list is known, and both failures leave the result
    // untouched.
    if (list == nullptr || !KKPeekInt32(args, 1, &index))
        return false;
    return QuickEntry(result, list->Get(index));
}

// A number that plainly names one of limit slots (its truncation lies in 0 .. limit - 1): the
// slot. Any other number takes the general conversion, which may still name a slot.
[[gnu::always_inline]] inline bool PlainSlot(double number, int32_t limit, int32_t* slot)
{
#if defined(__SSE2__)
    // The bare truncation: a number past the 64-bit range or NaN gives INT64_MIN, never a slot.
    const int64_t truncated = _mm_cvttsd_si64(_mm_set_sd(number));
    // One unsigned comparison checks both ends, since a negative becomes a huge value. With a
    // limit of 3, 2.9 gives 2 and -0.5 gives 0, both accepted; 3.0 gives 3 and -1.0 gives 2^64 -
    // 1, both refused.
    if (static_cast<uint64_t>(truncated) >= static_cast<uint64_t>(limit))
        return false;
    *slot = static_cast<int32_t>(truncated);
#else
    // The test is written as a negated range so that NaN, which fails every comparison, is
    // refused. It must precede the cast, because converting an out-of-range double to an integer
    // is undefined in C++. The lower bound is -1.0 exclusive since -0.5 truncates to slot 0.
    if (!(number > -1.0 && number < static_cast<double>(limit)))
        return false;
    *slot = static_cast<int32_t>(number);
#endif
    return true;
}

// The list a plain id names, or null for the general lookup.
[[gnu::always_inline]] inline CDS_List* PlainList(double id)
{
    // The table's used count is the limit, which keeps the slot inside the array. A slot may
    // itself hold null; callers treat that like a number that is not plain.
    int32_t used = 0;
    CDS_List* const* lists = DsListTable().Array(&used);
    int32_t slot = 0;
    return PlainSlot(id, used, &slot) ? lists[slot] : nullptr;
}

// The quick entries' general forms, kept out of line so that the usual call sets up no frame.
[[gnu::noinline]] bool AddNumber(double id, double value)
{
    // The id is converted afresh from the double, so ids that PlainSlot refused get their full
    // lookup here.
    CDS_List* list = DsListTable().Get(Double_WrapToInt32(id));
    if (list == nullptr)
        return false;
    RValue number{};
    number.val = value;
    number.kind = KIND_NUMBER;
    list->Add(number);
    return true;
}

// Index and id both take the wrapping conversion. An index outside the list is still a success
// that leaves the result alone; only a missing list, an array or a struct gives false.
[[gnu::noinline]] bool FindValue(RValue* result, double id, double index)
{
    const CDS_List* list = DsListTable().Get(Double_WrapToInt32(id));
    return list != nullptr && QuickEntry(result, list->Get(Double_WrapToInt32(index)));
}

// The entries of two numbers: the list's id, then the value to append or the index to read. The
// usual call has a plain id; an append has room, a read finds an unmarked number.
bool N_DsListAdd(RValue*, double id, double value)
{
    CDS_List* list = PlainList(id);
    // AddNumberInRoom must append nothing when it returns false, for example when the list is
    // full, because AddNumber then appends the same value.
    return (list != nullptr && list->AddNumberInRoom(value)) || AddNumber(id, value);
}

bool N_DsListFindValue(RValue* result, double id, double index)
{
    if (const CDS_List* list = PlainList(id)) {
        int32_t slot = 0;
        // The raw kind is compared, so a marked number fails here and goes to FindValue, which
        // strips the mark. That is why the bare assignment below needs no masking. The list's
        // count bounds the slot before data is read.
        if (PlainSlot(index, list->count, &slot) && list->data[slot].kind == KIND_NUMBER) {
            *result = list->data[slot];
            return true;
        }
    }
    return FindValue(result, id, index);
}

void IsMarked(RValue* result, const RValue* args, uint32_t mark)
{
    const CDS_List* list = ListArgument(args, 0);
    if (list == nullptr)
        return;
    // The mark is tested on the stored entry's raw kind. With no list or no entry the result stays
    // unset rather than becoming false.
    if (const RValue* entry = list->Get(KKGetInt32(args, 1)))
        SetBool(result, (entry->kind & mark) != 0);
}

void F_DsListIsMap(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    IsMarked(result, args, DS_MARK_MAP);
}

void F_DsListIsList(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    IsMarked(result, args, DS_MARK_LIST);
}

void MarkAs(RValue* result, const RValue* args, uint32_t mark)
{
    // -1 is the answer for a missing list or a refused index; a marked entry's value replaces it
    // below.
    RValue_SetNumber(result, -1);
    CDS_List* list = ListArgument(args, 0);
    if (list == nullptr)
        return;
    if (const RValue* entry = list->MarkEntry(KKGetInt32(args, 1), mark))
        ResultWithoutMarks(result, entry);
}

void F_DsListMarkAsList(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    MarkAs(result, args, DS_MARK_LIST);
}

void F_DsListMarkAsMap(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    MarkAs(result, args, DS_MARK_MAP);
}

void F_DsListSort(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CDS_List* list = ListArgument(args, 0))
        list->Sort(KKGetBool(args, 1));
}

void F_DsListShuffle(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CDS_List* list = ListArgument(args, 0))
        list->Shuffle();
}

void F_DsListWrite(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (const CDS_List* list = ListArgument(args, 0)) {
        char* text = nullptr;
        list->WriteToString(&text);
        DsResultText(result, text);
    }
}

void F_DsListRead(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    CDS_List* list = ListArgument(args, 0);
    if (list == nullptr)
        return;
    const char* text = KKGetString(args, 1);
    // Legacy reading needs a third argument above 0; when it is absent, argc short-circuits before
    // args[2] is read.
    const bool legacy = argc > 2 && KKGetInt32(args, 2) > 0;
    DsReportRead("ds_list_read", list->ReadFromString(text, legacy));
}

void F_DsListSet(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    CDS_List* list = ListArgument(args, 0);
    if (list == nullptr)
        return;
    const int32_t index = KKGetInt32(args, 1);
    // Negative indexes are reported with the list's id and dropped, so Set sees only 0 and up from
    // this function.
    if (index < 0) {
        OutputConsole.Output("LIST %d index is negative (%d)\n", KKGetInt32(args, 0), index);
        return;
    }
    list->Set(index, args[2]);
}

void F_DsListSetPost(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Set writes into the result itself when given one, so any marks it brought along are masked
    // off, but only after a successful Set.
    if (CDS_List* list = ListArgument(args, 0))
        if (list->Set(KKGetInt32(args, 1), args[2], result))
            result->kind &= KIND_MASK;
}

void F_DsListSetPre(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The result is the value just passed in, and it is given only if the list accepted it.
    if (CDS_List* list = ListArgument(args, 0))
        if (list->Set(KKGetInt32(args, 1), args[2]))
            RValue_Copy(result, &args[2]);
}
} // namespace

void InitDSListFunctions()
{
    Function_Add("ds_list_create", F_DsListCreate, 0);
    Function_Add("ds_list_destroy", F_DsListDestroy, 1);
    Function_Add("ds_list_clear", F_DsListClear, 1);
    Function_Add("ds_list_copy", F_DsListCopy, 2);
    Function_Add("ds_list_size", F_DsListSize, 1);
    Function_Add("ds_list_empty", F_DsListEmpty, 1);
    // -1 goes with a variable number of values; F_DsListAdd checks argc itself.
    Function_Add("ds_list_add", F_DsListAdd, -1);
    Function_Add("ds_list_insert", F_DsListInsert, 3);
    Function_Add("ds_list_replace", F_DsListReplace, 3);
    Function_Add("ds_list_delete", F_DsListDelete, 2);
    Function_Add("ds_list_find_index", F_DsListFindIndex, 2);
    Function_Add("ds_list_find_value", F_DsListFindValue, 2);
    Function_Add("ds_list_is_map", F_DsListIsMap, 2);
    Function_Add("ds_list_is_list", F_DsListIsList, 2);
    Function_Add("ds_list_mark_as_list", F_DsListMarkAsList, 2);
    Function_Add("ds_list_mark_as_map", F_DsListMarkAsMap, 2);
    Function_Add("ds_list_sort", F_DsListSort, 2);
    Function_Add("ds_list_shuffle", F_DsListShuffle, 1);
    Function_Add("ds_list_write", F_DsListWrite, 1);
    Function_Add("ds_list_read", F_DsListRead, 2);
    Function_Add("ds_list_set", F_DsListSet, 3);
    Function_Add("ds_list_set_post", F_DsListSetPost, 3);
    Function_Add("ds_list_set_pre", F_DsListSetPre, 3);
    // The F_ function is the key that ties a quick form to its built-in, so it must be the same
    // one registered above.
    Function_SetQuick(F_DsListAdd, Q_DsListAdd);
    Function_SetQuick(F_DsListFindValue, Q_DsListFindValue);
    // These forms receive two doubles instead of an argument array, which fits only the call with
    // an id and one number.
    Function_SetQuickNumbers(F_DsListAdd, N_DsListAdd);
    Function_SetQuickNumbers(F_DsListFindValue, N_DsListFindValue);
}
