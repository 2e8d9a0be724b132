// The asset tag built-ins over the tag table.

#include "Files/Base/Console.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Tags/TagManager.h"
#include "Platform/MemoryManager.h"

#include <string>
#include <vector>

namespace {
// Supplies the common signature so that each built-in below states only its name. It is undefined
// again after the last one.
#define TAG_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)

// Frees the old value first, as a result may still hold a string or array that would otherwise
// leak. This also makes it fit to be called twice on the same result, as the tag operations do.
void SetNumber(RValue* result, double value)
{
    RValue_Free(result);
    result->kind = KIND_NUMBER;
    result->flags = 0;
    result->val = value;
}

// Puts an empty array into the result at once and returns it for filling. The getters call this
// before they check anything, so a script gets an array, if an empty one, after an error too.
RefDynamicArrayOfRValue* NewArray(RValue* result)
{
    RValue_Free(result);
    RefDynamicArrayOfRValue* array = CreateArray();
    result->pArray = array;
    result->flags = 0;
    result->kind = KIND_ARRAY;
    return array;
}

// Writing at the index equal to the current length adds one element at the end.
void Append(RefDynamicArrayOfRValue* array, const RValue& value)
{
    RValue* item = array->ItemForWrite(array->GetLength());
    RValue_Copy(item, &value);
}

// One text or the texts of an array; false (with the console line) for anything else.
bool TagsFromArgument(const RValue* args, int32_t position, const char* function, std::vector<const char*>* tags)
{
    // The list receives pointers and not copies of the texts, so it may be used only while the
    // arguments are alive and unchanged.
    const RValue& value = args[position];
    if (RValue_Kind(value) == KIND_STRING) {
        tags->push_back(KKGetString(args, position));
        return true;
    }
    if (RValue_Kind(value) == KIND_ARRAY) {
        if (value.pArray == nullptr) {
            DebugConsole.Output("%s: array parameter %d invalid\n", function, position + 1);
            return false;
        }
        // Elements that are not strings are skipped without a message: ["a", 5, "b"] gives two
        // tags. An empty array succeeds with no tags at all.
        for (int32_t i = 0; i < value.pArray->GetLength(); ++i) {
            const RValue* item = value.pArray->GetItem(i);
            if (RValue_Kind(*item) == KIND_STRING)
                tags->push_back(KKGetString(item, 0));
        }
        return true;
    }
    DebugConsole.Output("%s: parameter %d should be string or array of strings\n", function, position + 1);
    return false;
}

// The asset argument: a name (index and kind looked up), or an index with the kind as the last
// argument. False after the missing-kind error.
bool AssetFromArguments(const RValue* args, int32_t argc, int32_t kindArgument, const char* missingKind, int32_t* index,
                        int32_t* kind)
{
    // A name brings its own kind, so a kind argument given along with it is ignored. An unknown
    // name is not an error here: index and kind are both -1, the function still returns true, and
    // the caller must cope with that.
    if (RValue_Kind(args[0]) == KIND_STRING) {
        *kind = -1;
        *index = Asset_FindByName(KKGetString(args, 0), kind);
        if (*index < 0)
            *kind = -1;
        return true;
    }
    // kindArgument is a position counted from 0, so it exists only if argc is greater. For
    // asset_add_tags it is 2: with two arguments, 2 <= 2 raises the error, with three the kind is
    // read.
    if (argc <= kindArgument) {
        KKErrorText(missingKind);
        return false;
    }
    *index = KKGetInt32(args, 0);
    *kind = KKGetInt32(args, kindArgument);
    return true;
}

// asset_add_tags, asset_remove_tags, asset_has_tags, asset_has_any_tag: (asset, tags, [kind]).
template <int Operation>
void TagOperation(RValue* result, int32_t argc, RValue* args, const char* function, const char* countMessage,
                  const char* kindMessage)
{
    // Set first so that every early return below leaves 0 as the answer.
    SetNumber(result, 0.0);
    if (argc != 2 && argc != 3) {
        KKErrorText(countMessage);
        return;
    }
    int32_t index = -1, kind = -1;
    if (!AssetFromArguments(args, argc, 2, kindMessage, &index, &kind))
        return;
    std::vector<const char*> tags;
    if (!TagsFromArgument(args, 1, function, &tags))
        return;
    const auto n = static_cast<int32_t>(tags.size());
    bool done = false;
    // Operation is fixed at compile time, so each built-in contains just its own call: 0 adds, 1
    // removes, 2 and 3 both ask HasTags. The last argument of HasTags is true for 2,
    // asset_has_tags, and false for 3, asset_has_any_tag.
    if constexpr (Operation == 0)
        done = CTagManager::AddTags(index, kind, tags.data(), n);
    else if constexpr (Operation == 1)
        done = CTagManager::RemoveTags(index, kind, tags.data(), n);
    else
        done = CTagManager::HasTags(index, kind, tags.data(), n, Operation == 2);
    SetNumber(result, done ? 1.0 : 0.0);
}

TAG_BUILTIN(F_AssetAddTags)
{
    TagOperation<0>(result, argc, args, "asset_add_tags", "asset_add_tags() - wrong number of arguments",
                    "asset_add_tags() - asset type argument is required");
}

TAG_BUILTIN(F_AssetRemoveTags)
{
    TagOperation<1>(result, argc, args, "asset_remove_tags", "asset_remove_tags() - wrong number of arguments",
                    "asset_remove_tags() - asset type argument is required");
}

TAG_BUILTIN(F_AssetHasTags)
{
    TagOperation<2>(result, argc, args, "asset_has_tags", "asset_has_tag() - wrong number of arguments",
                    "asset_has_tag() - asset type argument is required");
}

TAG_BUILTIN(F_AssetHasAnyTag)
{
    TagOperation<3>(result, argc, args, "asset_has_any_tag", "asset_has_any_tag() - wrong number of arguments",
                    "asset_has_any_tag() - asset type argument is required");
}

// Takes no tags, so the kind moves up to position 1 and the argument count to one or two.
TAG_BUILTIN(F_AssetClearTags)
{
    SetNumber(result, 0.0);
    if (argc != 1 && argc != 2) {
        KKErrorText("asset_clear_tags() - wrong number of arguments");
        return;
    }
    int32_t index = -1, kind = -1;
    // The 0 stored above remains if the kind is missing; otherwise it is replaced by the outcome
    // of ClearTags.
    if (AssetFromArguments(args, argc, 1, "asset_clear_tags() - asset type argument is required", &index, &kind))
        SetNumber(result, CTagManager::ClearTags(index, kind) ? 1.0 : 0.0);
}

TAG_BUILTIN(F_AssetGetTags)
{
    RefDynamicArrayOfRValue* array = NewArray(result);
    if (argc != 1 && argc != 2) {
        KKErrorText("asset_get_tags() - wrong number of arguments");
        return;
    }
    int32_t index = -1, kind = -1;
    if (!AssetFromArguments(args, argc, 1, "asset_get_tags() - asset type argument is required", &index, &kind))
        return;
    // An unknown name arrives as index -1 and skips the lookup. A null list, from here or from
    // GetTags, ends the loop before it starts, and the array stays empty.
    const TagList* list = index >= 0 ? CTagManager::GetTags(index, kind) : nullptr;
    for (int32_t i = 0; list != nullptr && i < list->count; ++i) {
        // Append makes the array's own copy through RValue_Copy, so the local value has to be
        // freed in each round.
        RValue text{};
        KKSetString(&text, list->names[i]);
        Append(array, text);
        RValue_Free(&text);
    }
}

// Answers with the indexes, as numbers, of the assets of one kind that match the tags; argument 1
// gives the kind.
TAG_BUILTIN(F_TagGetAssetIds)
{
    RefDynamicArrayOfRValue* array = NewArray(result);
    if (argc != 2) {
        KKErrorText("tag_get_asset_ids() - wrong number of arguments");
        return;
    }
    std::vector<const char*> tags;
    if (!TagsFromArgument(args, 0, "tag_get_asset_ids", &tags))
        return;
    int32_t count = 0;
    // The returned block belongs to this function and is freed below, once its numbers are in the
    // array.
    int32_t* ids =
        CTagManager::GetAssetIDsByTags(tags.data(), KKGetInt32(args, 1), static_cast<int32_t>(tags.size()), &count);
    for (int32_t i = 0; i < count; ++i) {
        // Holds a plain number, so unlike the text values in the other getters it needs no
        // RValue_Free.
        RValue number{};
        number.kind = KIND_NUMBER;
        number.val = ids[i];
        Append(array, number);
    }
    MemoryManager::Free(ids);
}

// Answers with asset names and takes no kind. The tag table is given Asset_GetNameByKind to turn
// what it finds into names.
TAG_BUILTIN(F_TagGetAssets)
{
    RefDynamicArrayOfRValue* array = NewArray(result);
    if (argc != 1) {
        KKErrorText("tag_get_assets() - wrong number of arguments");
        return;
    }
    std::vector<const char*> tags;
    if (!TagsFromArgument(args, 0, "tag_get_assets", &tags))
        return;
    int32_t count = 0;
    const char** names = CTagManager::GetAssetsByTags(tags.data(), static_cast<int32_t>(tags.size()), Asset_GetNameByKind, &count);
    for (int32_t i = 0; i < count; ++i) {
        RValue text{};
        KKSetString(&text, names[i]);
        Append(array, text);
        RValue_Free(&text);
    }
    // Frees only the list of pointers; the names themselves are not released here.
    MemoryManager::Free(names);
}
#undef TAG_BUILTIN
} // namespace

// The value -1 goes with the functions whose kind argument is optional; they check argc
// themselves. The two tag_get functions have a fixed count.
void InitAssetTagFunctions()
{
    Function_Add("asset_add_tags", F_AssetAddTags, -1);
    Function_Add("asset_remove_tags", F_AssetRemoveTags, -1);
    Function_Add("asset_has_tags", F_AssetHasTags, -1);
    Function_Add("asset_has_any_tag", F_AssetHasAnyTag, -1);
    Function_Add("asset_clear_tags", F_AssetClearTags, -1);
    Function_Add("asset_get_tags", F_AssetGetTags, -1);
    Function_Add("tag_get_asset_ids", F_TagGetAssetIds, 2);
    Function_Add("tag_get_assets", F_TagGetAssets, 1);
}
