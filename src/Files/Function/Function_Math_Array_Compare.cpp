// Array rows that compare elements: deep equality and sorting.
#include "Files/Function/Function_Math_Array.h"
#include "Files/Function/Function_Math_ArrayAccess.h"

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_MathEpsilon.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/VM_Call.h"
#include "Files/Support/Support_Data_Structures_Compare.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {
using ArrayPair = std::pair<const RefDynamicArrayOfRValue*, const RefDynamicArrayOfRValue*>;

// Element by element, nested arrays at any depth. A pair already being compared further up counts
// as equal, so arrays that hold themselves end.
bool ArraysEqual(const RefDynamicArrayOfRValue* a, const RefDynamicArrayOfRValue* b, std::vector<ArrayPair>* path)
{
    if (a == b)
        return true;
    if (a->m_length != b->m_length)
        return false;
    for (const ArrayPair& pair : *path) {
        if (pair.first == a && pair.second == b)
            return true;
    }
    path->emplace_back(a, b);
    bool equal = true;
    for (int32_t i = 0; equal && i < a->m_length && i < b->m_length; ++i) {
        const RValue* x = &a->m_pItems[i];
        const RValue* y = &b->m_pItems[i];
        const RefDynamicArrayOfRValue* innerA = ArrayOfKind(x);
        const RefDynamicArrayOfRValue* innerB = ArrayOfKind(y);
        if (innerA != nullptr && innerB != nullptr)
            equal = ArraysEqual(innerA, innerB, path);
        else
            equal = KKCompareVal(x, y, g_MathEpsilon, false) == 0;
    }
    path->pop_back();
    return equal;
}

// How array_sort orders two elements: a script or built-in function, or the value order.
struct SortOrder {
    RValue* function = nullptr; // null: value order
    bool ascending = true;
    KKObjectBase* self = nullptr;
    KKObjectBase* other = nullptr;

    // Negative when a goes first.
    int Compare(RValue* a, RValue* b) const
    {
        if (function == nullptr) {
            const int order = KKCompareVal(a, b, g_MathEpsilon, false);
            return ascending ? order : -order;
        }
        RValue answer{{0}, 0, KIND_UNDEFINED};
        RValue* pair[2] = {a, b};
        KKCallMethod(self, other, &answer, 2, function, pair);
        const int32_t order = RValue_ToInt32(&answer);
        RValue_SetUndefined(&answer);
        return order;
    }
};

// Merge sort of positions into the snapshot: every comparison reads the snapshot, which the
// comparison function cannot reach, so whatever the function does to the array the sort stays
// inside its own storage; and it ends even when the order is not consistent.
void SortPositions(std::vector<int32_t>* positions, RefDynamicArrayOfRValue* snapshot, const SortOrder& order)
{
    std::vector<int32_t> scratch(positions->size());
    const size_t n = positions->size();
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t left = 0; left < n; left += 2 * width) {
            const size_t middle = std::min(left + width, n);
            const size_t right = std::min(left + 2 * width, n);
            size_t i = left;
            size_t j = middle;
            size_t out = left;
            while (i < middle && j < right) {
                const int32_t a = (*positions)[i];
                const int32_t b = (*positions)[j];
                if (order.Compare(snapshot->GetItem(b), snapshot->GetItem(a)) < 0) {
                    scratch[out++] = b;
                    ++j;
                } else {
                    scratch[out++] = a;
                    ++i;
                }
            }
            while (i < middle)
                scratch[out++] = (*positions)[i++];
            while (j < right)
                scratch[out++] = (*positions)[j++];
        }
        positions->swap(scratch);
    }
}

// Holds the sorted array and the snapshot on the collector's context stack for the sort.
class SortRoots {
public:
    SortRoots(RefDynamicArrayOfRValue* array, RefDynamicArrayOfRValue* snapshot) : m_snapshot(snapshot)
    {
        PushContextStack(array);
        PushContextStack(snapshot);
    }
    ~SortRoots()
    {
        PopContextStack(2);
        m_snapshot->DecRef();
    }
    SortRoots(const SortRoots&) = delete;
    SortRoots& operator=(const SortRoots&) = delete;

private:
    RefDynamicArrayOfRValue* m_snapshot;
};
} // namespace

void F_ArrayEquals(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RefDynamicArrayOfRValue* a = argc >= 1 ? ArrayOfKind(&args[0]) : nullptr;
    if (a == nullptr) {
        KKError("array_equals :: argument 0 is not an array");
        return;
    }
    if (argc != 2) {
        KKError("array_equals :: takes 2 arguments");
        return;
    }
    RefDynamicArrayOfRValue* b = ArrayOfKind(&args[1]);
    if (b == nullptr) {
        KKError("array_equals :: argument 1 is not an array");
        return;
    }
    std::vector<ArrayPair> path;
    const bool equal = ArraysEqual(a, b, &path);
    result->val = equal ? 1.0 : 0.0;
    result->flags = 0;
    result->kind = KIND_BOOL;
}

// The elements are sorted in a snapshot and written back over the first items; items that a
// comparison function appended stay after them.
void F_ArraySort(RValue*, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    RefDynamicArrayOfRValue* array = argc >= 1 ? ArrayOfKind(&args[0]) : nullptr;
    if (array == nullptr) {
        KKError("array_sort :: argument 0 is not an array");
        return;
    }
    if ((array->m_arrayFlags & ARRAY_FLAG_IMMUTABLE) != 0) {
        KKError("Unable to resize an immutable array");
        return;
    }
    SortOrder order;
    order.self = ArrayCaller(self);
    order.other = ArrayCaller(other);
    if (argc >= 2) {
        RValue* how = &args[1];
        const uint32_t kind = RValue_Kind(*how);
        if ((kind == KIND_OBJECT && JS_IsCallable(how)) || kind == KIND_NUMBER || kind == KIND_INT32 ||
            kind == KIND_INT64)
            order.function = how;
        else
            order.ascending = RValue_ToBool(how);
    }
    const int32_t n = array->GetLength();
    if (n < 2)
        return;
    RefDynamicArrayOfRValue* snapshot = CreateArray();
    if (snapshot->ItemForWrite(n - 1) == nullptr) {
        snapshot->DecRef();
        return;
    }
    SortRoots roots(array, snapshot);
    for (int32_t i = 0; i < n; ++i)
        RValue_Copy(snapshot->GetItem(i), array->GetItem(i));
    std::vector<int32_t> positions(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        positions[size_t(i)] = i;
    SortPositions(&positions, snapshot, order);
    if ((array->m_arrayFlags & ARRAY_FLAG_IMMUTABLE) != 0 || array->ItemForWrite(n - 1) == nullptr)
        return;
    PushContextStack(array);
    for (int32_t i = 0; i < n; ++i)
        RValue_Copy(array->GetItem(i), snapshot->GetItem(positions[size_t(i)]));
    PopContextStack(1);
}
