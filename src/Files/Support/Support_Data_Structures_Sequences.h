#pragma once
// Storage of the three sequence structures: ds_stack (last in, first out), ds_queue (first in,
// first out) and ds_priority (value/priority pairs searched on demand). Slots never used read as
// the number 0; a popped or dequeued slot stays readable until the next store or clear.

#include "Files/Support/Support_Data_Structures_Text.h"

#include <cstdint>

class DS_GCProxy;
struct RValue;

class CDS_Stack {
public:
    CDS_Stack() = default;
    virtual ~CDS_Stack();
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    void Push(const RValue& value);
    // The popped slot (valid until the next push or clear), or null when empty.
    RValue* Pop();
    RValue* Top() const;
    int32_t Size() const { return count; }
    bool Empty() const { return count == 0; }
    void Clear();
    // Becomes a copy of the source; a null source clears.
    void Assign(const CDS_Stack* source);
    // The text form (a new text the caller frees), and the reader that replaces the contents with
    // what a text holds; on a bad version or malformed text nothing changes.
    void WriteToString(char** text) const;
    DsReadResult ReadFromString(const char* text, bool legacy);

    int32_t count = 0;
    int32_t capacity = 0;
    RValue* data = nullptr;
    DS_GCProxy* proxy = nullptr; // made by the first store of an array, struct or accessor
};

class CDS_Queue {
public:
    CDS_Queue() = default;
    virtual ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    void Enqueue(const RValue& value);
    // The dequeued slot (valid until the next enqueue or clear), or null when empty. Compacts the
    // storage once more than 16 slots, and more than half of them, lie before the head.
    RValue* Dequeue();
    RValue* Head() const;
    RValue* Tail() const;
    int32_t Size() const { return tail - head; }
    bool Empty() const { return head == tail; }
    void Clear();
    void Assign(const CDS_Queue* source);
    void WriteToString(char** text) const;
    DsReadResult ReadFromString(const char* text, bool legacy);

    int32_t tail = 0; // one past the last entry
    int32_t head = 0; // the first entry
    int32_t capacity = 0;
    RValue* data = nullptr;
    DS_GCProxy* proxy = nullptr;
};

class CDS_Priority {
public:
    CDS_Priority() = default;
    virtual ~CDS_Priority();
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    void Add(const RValue& value, const RValue& priority);
    // The first entry whose value compares equal gets the new priority.
    void ChangePriority(const RValue& value, const RValue& priority);
    void DeleteValue(const RValue& value);
    // The result becomes the removed value, or the number 0 when empty. The last pair moves into
    // the gap, so storage order is insertion order only until the first removal.
    void DeleteMax(RValue* result);
    void DeleteMin(RValue* result);
    // The value of highest (lowest) priority, the earliest on ties; null when empty.
    RValue* FindMax() const;
    RValue* FindMin() const;
    // The priority of the first entry whose value compares equal, or null.
    RValue* FindPriority(const RValue& value) const;
    int32_t Size() const { return count; }
    bool Empty() const { return count == 0; }
    void Clear();
    void Assign(const CDS_Priority* source);
    void WriteToString(char** text) const;
    DsReadResult ReadFromString(const char* text, bool legacy);

    int32_t count = 0;
    int32_t valueCapacity = 0;
    RValue* values = nullptr;
    int32_t priorityCapacity = 0;
    RValue* priorities = nullptr;
    DS_GCProxy* proxy = nullptr;

private:
    int32_t FindValueIndex(const RValue& value) const;
    int32_t ChooseIndex(int sign) const;
    void RemoveAt(int32_t index);
};
