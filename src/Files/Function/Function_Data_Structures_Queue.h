#pragma once
// Queue operations by id for engine code that fills event queues outside a script's call; each goes
// through the ds_queue built-in of the same purpose, so ids are checked and errors raised as there.

#include <cstdint>
#include <span>

struct RValue;

// One entry for DsQueueEnqueuePairs: the text when given, else the number.
struct DsQueueTextPair {
    double number;
    const char* text;
};

// One entry for DsQueueEnqueuePointerPairs: the pointer (a pointer value) when given, else the number.
struct DsQueuePointerPair {
    double number;
    void* pointer;
};

// ds_queue_clear; ids below 0 are ignored.
void DsQueueClearById(int32_t id);
// ds_queue_create: the new queue's id.
int32_t DsQueueCreate();
// ds_queue_dequeue into the value (released first).
void DsQueueDequeueById(int32_t id, RValue* value);
// ds_queue_size to the nearest integer; 0 for ids below 0.
int32_t DsQueueSizeById(int32_t id);
// Enqueues one entry per pair, in order, in one ds_queue_enqueue call.
void DsQueueEnqueuePairs(int32_t id, std::span<const DsQueueTextPair> pairs);
void DsQueueEnqueuePointerPairs(int32_t id, std::span<const DsQueuePointerPair> pairs);
