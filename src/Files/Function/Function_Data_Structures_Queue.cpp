/*
 * Serves queues to two kinds of caller. Scripts reach the ds_queue built-ins, which find a
 * CDS_Queue in DsQueueTable by id and forward the call to it. Engine code uses the DsQueue
 * functions at the end, which pack their parameters into RValues and call those same built-ins
 * directly, with no instances. Both therefore share one table and one set of ids. A built-in that
 * finds no queue leaves its result alone, so the engine functions set the result to undefined
 * beforehand.
 */
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Data_Structures_Family.h"
#include "Files/Function/Function_Data_Structures_Queue.h"
#include "Files/Support/Support_Data_Structures_Sequences.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

#include <cmath>
#include <vector>

namespace {
// Resolves the id in args[index] to a queue, or null. The table keeps ownership, and each caller
// checks the pointer before using it.
CDS_Queue* QueueArgument(const RValue* args, int index)
{
    return DsArgument(DsQueueTable(), args, index);
}

void F_DsQueueCreate(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, DsQueueTable().Add(new CDS_Queue()));
}

void F_DsQueueDestroy(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Only an id that resolves to a queue gets as far as Take, whose returned pointer is deleted
    // here.
    if (QueueArgument(args, 0) != nullptr)
        delete DsQueueTable().Take(KKGetInt32(args, 0));
}

void F_DsQueueClear(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CDS_Queue* queue = QueueArgument(args, 0))
        queue->Clear();
}

void F_DsQueueCopy(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    CDS_Queue* queue = QueueArgument(args, 0);
    if (queue == nullptr)
        return;
    // Reached only with a valid target; if the source is bad, the target keeps its entries.
    if (const CDS_Queue* source = QueueArgument(args, 1))
        queue->Assign(source);
}

void F_DsQueueSize(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (const CDS_Queue* queue = QueueArgument(args, 0))
        RValue_SetNumber(result, queue->Size());
}

void F_DsQueueEmpty(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (const CDS_Queue* queue = QueueArgument(args, 0))
        RValue_SetNumber(result, queue->Empty() ? 1.0 : 0.0);
}

// With only the id the call does nothing (a bad id is still an error).
void F_DsQueueEnqueue(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // args[0] is the id, so entries start at index 1. A call with an id, "a" and "b" has argc 3
    // and enqueues args[1] and then args[2], which keeps the script's order.
    if (CDS_Queue* queue = QueueArgument(args, 0))
        for (int32_t i = 1; i < argc; ++i)
            queue->Enqueue(args[i]);
}

void F_DsQueueDequeue(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Dequeue removes the head and returns it, while Head and Tail below only look.
    if (CDS_Queue* queue = QueueArgument(args, 0))
        DsResultCopy(result, queue->Dequeue());
}

void F_DsQueueHead(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (const CDS_Queue* queue = QueueArgument(args, 0))
        DsResultCopy(result, queue->Head());
}

void F_DsQueueTail(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (const CDS_Queue* queue = QueueArgument(args, 0))
        DsResultCopy(result, queue->Tail());
}
void F_DsQueueWrite(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (const CDS_Queue* queue = QueueArgument(args, 0)) {
        // Filled in by WriteToString and passed to DsResultText, after which it is not used here.
        char* text = nullptr;
        queue->WriteToString(&text);
        DsResultText(result, text);
    }
}

void F_DsQueueRead(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    CDS_Queue* queue = QueueArgument(args, 0);
    if (queue == nullptr)
        return;
    const char* text = KKGetString(args, 1);
    // The legacy flag is optional and is read only when a third argument exists. It must be above
    // 0 as an integer, so -1 counts as not legacy.
    const bool legacy = argc > 2 && KKGetInt32(args, 2) > 0;
    DsReportRead("ds_queue_read", queue->ReadFromString(text, legacy));
}
} // namespace

void InitDSQueueFunctions()
{
    Function_Add("ds_queue_create", F_DsQueueCreate, 0);
    Function_Add("ds_queue_destroy", F_DsQueueDestroy, 1);
    Function_Add("ds_queue_clear", F_DsQueueClear, 1);
    Function_Add("ds_queue_copy", F_DsQueueCopy, 2);
    Function_Add("ds_queue_size", F_DsQueueSize, 1);
    Function_Add("ds_queue_empty", F_DsQueueEmpty, 1);
    // -1 stands for a free number of arguments, needed because one call can enqueue many entries;
    // the function goes by argc.
    Function_Add("ds_queue_enqueue", F_DsQueueEnqueue, -1);
    Function_Add("ds_queue_dequeue", F_DsQueueDequeue, 1);
    Function_Add("ds_queue_head", F_DsQueueHead, 1);
    Function_Add("ds_queue_tail", F_DsQueueTail, 1);
    Function_Add("ds_queue_write", F_DsQueueWrite, 1);
    Function_Add("ds_queue_read", F_DsQueueRead, 2);
}

namespace {
// Wraps an id the way a script would pass it, as a number. A number owns no memory, so callers
// need not release it.
RValue IdArgument(int32_t id)
{
    RValue value{};
    RValue_SetNumber(&value, id);
    return value;
}

// Calls ds_queue_enqueue once with the id and the entries, then releases the entries.
void EnqueueAll(int32_t id, std::vector<RValue>& entries)
{
    // The id must come first because the built-in reads it from args[0]. Two entries thus become
    // an argument list of three. The vector is altered and its values are released below, so the
    // caller must not use them again; the queue needs its own hold on them by then.
    entries.insert(entries.begin(), IdArgument(id));
    RValue result{};
    RValue_SetUndefined(&result);
    F_DsQueueEnqueue(&result, nullptr, nullptr, int32_t(entries.size()), entries.data());
    RValue_Free(&result);
    for (RValue& entry : entries)
        RValue_Free(&entry);
}
} // namespace

void DsQueueClearById(int32_t id)
{
    // A negative id returns before the built-in can raise an error, so callers may pass an id for
    // a queue that was never made.
    if (id < 0)
        return;
    RValue args = IdArgument(id);
    RValue result{};
    RValue_SetUndefined(&result);
    F_DsQueueClear(&result, nullptr, nullptr, 1, &args);
    RValue_Free(&result);
}

int32_t DsQueueCreate()
{
    RValue result{};
    RValue_SetUndefined(&result);
    F_DsQueueCreate(&result, nullptr, nullptr, 0, nullptr);
    // A number holds no memory, so the result needs no RValue_Free.
    return int32_t(result.val);
}

void DsQueueDequeueById(int32_t id, RValue* value)
{
    RValue args = IdArgument(id);
    // Set before the call because a bad id leaves the result untouched, and the caller then gets
    // undefined. Unlike clearing and sizing, negative ids are not filtered out here.
    RValue_SetUndefined(value);
    F_DsQueueDequeue(value, nullptr, nullptr, 1, &args);
}

int32_t DsQueueSizeById(int32_t id)
{
    if (id < 0)
        return 0;
    RValue args = IdArgument(id);
    RValue result{};
    RValue_SetUndefined(&result);
    F_DsQueueSize(&result, nullptr, nullptr, 1, &args);
    // The result is still undefined when the id had no queue, so the kind is tested before val is
    // read, and such a queue counts as size 0.
    return RValue_Kind(result) == KIND_NUMBER ? int32_t(std::lrint(result.val)) : 0;
}

void DsQueueEnqueuePairs(int32_t id, std::span<const DsQueueTextPair> pairs)
{
    // An empty span still makes the call, with the id alone: nothing is enqueued, but the id is
    // checked. Pairs {5, null} and {0, "a"} enqueue 5 and then "a".
    std::vector<RValue> entries(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i) {
        RValue_SetUndefined(&entries[i]);
        // Only null selects the number; an empty text is still enqueued as a string.
        if (pairs[i].text != nullptr)
            KKSetString(&entries[i], pairs[i].text);
        else
            RValue_SetNumber(&entries[i], pairs[i].number);
    }
    EnqueueAll(id, entries);
}

void DsQueueEnqueuePointerPairs(int32_t id, std::span<const DsQueuePointerPair> pairs)
{
    std::vector<RValue> entries(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i) {
        // Set as a number first, then turned into a pointer value if there is one. Overwriting is
        // fine because a number has nothing to release.
        RValue_SetNumber(&entries[i], pairs[i].number);
        if (pairs[i].pointer != nullptr) {
            entries[i].ptr = pairs[i].pointer;
            entries[i].kind = KIND_PTR;
        }
    }
    EnqueueAll(id, entries);
}
