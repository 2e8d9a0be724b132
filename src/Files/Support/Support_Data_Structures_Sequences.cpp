/*
 * Keeps stacks, queues and priority lists as growable blocks of value slots and turns them into
 * text and back. Stores put a copy of the value in a slot. A stack or queue removal moves an index
 * and hands out the slot, so a slot outside the live range can still own a reference until it is
 * overwritten or the block is freed. Values the garbage collector tracks tie a structure to a
 * proxy, which stores may create and Clear detaches. Text readers fill a local structure first and
 * swap it in only once every part has been read.
 */
#include "Files/Support/Support_Data_Structures_Sequences.h"

#include "Files/Code/Code_Value.h"
#include "Files/Support/Support_Data_Structures_Compare.h"
#include "Files/Support/Support_Data_Structures_GCProxy.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <new>
#include <utility>

namespace {
// Resizes a value block; new slots come zero-filled (the number 0).
void ResizeSlots(RValue** data, int32_t* capacity, int32_t length)
{
    if (length < *capacity)
        for (int32_t i = length; i < *capacity; ++i)
            RValue_Free(&(*data)[i]);
    if (MemoryManager::SetLength(reinterpret_cast<void**>(data), sizeof(RValue) * uint64_t(length), __FILE__,
                                 __LINE__) == nullptr &&
        length > 0)
        throw std::bad_alloc();
    *capacity = length;
}

// Covers the whole capacity rather than the live count, because popped and dequeued values stay in
// their slots and still need a release.
void ReleaseSlots(RValue* data, int32_t capacity)
{
    for (int32_t i = 0; i < capacity; ++i)
        RValue_Free(&data[i]);
}

void FreeSlots(RValue** data, int32_t* capacity)
{
    ReleaseSlots(*data, *capacity);
    MemoryManager::Free(*data);
    *data = nullptr;
    *capacity = 0;
}

void StoreCopy(RValue* slot, const RValue& value)
{
    // The copy is taken before the slot is released, so the value may be the slot itself or
    // something kept alive only by it.
    RValue copy{};
    RValue_Copy(&copy, &value);
    RValue_Free(slot);
    *slot = copy;
}

void CopySlots(RValue* destination, const RValue* source, int32_t capacity)
{
    for (int32_t i = 0; i < capacity; ++i)
        StoreCopy(&destination[i], source[i]);
}

// Moves the value bitwise and leaves the number 0 behind, so no reference is held twice.
void MoveSlot(RValue* destination, RValue* source)
{
    // The two slots must differ, or the value would be released and then replaced by 0. RemoveAt
    // tests for this, and Dequeue moves entries down by more than 16 slots.
    RValue_Free(destination);
    *destination = *source;
    *source = RValue{};
    source->kind = KIND_NUMBER;
}

constexpr int32_t kStackVersion = 103;
constexpr int32_t kQueueVersion = 203;
constexpr int32_t kPriorityVersion = 503;
// Every value takes at least its 4-byte kind.
constexpr int32_t kMinValueBytes = 4;

// Reads count values into a block of exactly that many slots.
bool ReadSlots(DsTextReader* reader, int mode, int32_t count, RValue** data, int32_t* capacity)
{
    // No values leave a null block and capacity 0, the same state as after Clear. A failed read
    // can leave the block partly filled; the caller's local structure then releases it.
    if (count == 0)
        return true;
    ResizeSlots(data, capacity, count);
    for (int32_t i = 0; i < count; ++i)
        if (!reader->ReadValue(&(*data)[i], mode))
            return false;
    return true;
}

// The read mode of the text's version, or -1 with the result set when reading must stop.
int ReadVersion(DsTextReader* reader, int32_t base, bool legacy, DsReadResult* result)
{
    int32_t version = 0;
    if (!reader->ReadInt32(&version)) {
        *result = DsReadResult::Malformed;
        return -1;
    }
    const int mode = DsTextReadMode(version, base, legacy);
    if (mode < 0)
        *result = DsReadResult::BadVersion;
    return mode;
}

bool AnyTracked(const RValue* data, int32_t first, int32_t end)
{
    for (int32_t i = first; i < end; ++i)
        if (DsIsGCTracked(data[i]))
            return true;
    return false;
}

// After a text read: a fresh proxy when the new contents need one.
void RenewProxy(DS_GCProxy** proxy, int32_t kind, void* structure, bool tracked)
{
    // The readers swap the storage but not the proxies, because a proxy is bound to one
    // structure's address. The old one goes, and a new one is made only if an entry is tracked.
    DsDetachProxy(proxy);
    if (tracked)
        *proxy = new DS_GCProxy(kind, structure);
}

bool ValuesEqual(const RValue& a, const RValue& b)
{
    return KKCompareVal(&a, &b, g_DsPrecision, false) == 0;
}
} // namespace

CDS_Stack::~CDS_Stack()
{
    Clear();
}

void CDS_Stack::Push(const RValue& value)
{
    // The guard is made before the slots change and lives to the end of the method, so the resize,
    // the copy and the new count all happen under it.
    DsTrackedStore store(&proxy, DS_KIND_STACK, this, DsIsGCTracked(value));
    // Growth is by 16 slots: from empty, the first push makes room for 16, and the push that finds
    // count 16 makes it 32.
    if (count >= capacity)
        ResizeSlots(&data, &capacity, count + 16);
    StoreCopy(&data[count], value);
    ++count;
}

RValue* CDS_Stack::Pop()
{
    if (count == 0)
        return nullptr;
    // The value is not released here; the slot owns it until a later push stores over it or Clear
    // frees the block.
    --count;
    return &data[count];
}

RValue* CDS_Stack::Top() const
{
    return count == 0 ? nullptr : &data[count - 1];
}

void CDS_Stack::Clear()
{
    DsDetachProxy(&proxy);
    FreeSlots(&data, &capacity);
    count = 0;
}

void CDS_Stack::Assign(const CDS_Stack* source)
{
    // Without this test the Clear below would wipe the source before it is copied.
    if (source == this)
        return;
    Clear();
    if (source == nullptr || source->capacity == 0)
        return;
    DsTrackedStore store(&proxy, DS_KIND_STACK, this, source->proxy != nullptr);
    ResizeSlots(&data, &capacity, source->capacity);
    CopySlots(data, source->data, capacity);
    count = source->count;
}

CDS_Queue::~CDS_Queue()
{
    Clear();
}

void CDS_Queue::Enqueue(const RValue& value)
{
    DsTrackedStore store(&proxy, DS_KIND_QUEUE, this, DsIsGCTracked(value));
    // Entries are not wrapped round to free slots at the front, so room runs out when the tail
    // reaches the capacity, however far the head has moved.
    if (tail >= capacity)
        ResizeSlots(&data, &capacity, tail + 16);
    StoreCopy(&data[tail], value);
    ++tail;
}

RValue* CDS_Queue::Dequeue()
{
    if (head == tail)
        return nullptr;
    RValue* result = &data[head];
    ++head;
    // With tail 35 the entries stay put until the head reaches 18, as 17 is not more than 35 / 2.
    // The 17 live entries then move to slots 0 to 16, just below the result in slot 17.
    if (head > 16 && head > tail / 2) {
        // The live entries end below the slot just dequeued, so the result is not overwritten.
        for (int32_t i = head; i < tail; ++i)
            MoveSlot(&data[i - head], &data[i]);
        tail -= head;
        head = 0;
    }
    return result;
}

RValue* CDS_Queue::Head() const
{
    return head == tail ? nullptr : &data[head];
}

RValue* CDS_Queue::Tail() const
{
    return head == tail ? nullptr : &data[tail - 1];
}

void CDS_Queue::Clear()
{
    DsDetachProxy(&proxy);
    FreeSlots(&data, &capacity);
    head = tail = 0;
}

void CDS_Queue::Assign(const CDS_Queue* source)
{
    if (source == this)
        return;
    Clear();
    if (source == nullptr || source->capacity == 0)
        return;
    DsTrackedStore store(&proxy, DS_KIND_QUEUE, this, source->proxy != nullptr);
    ResizeSlots(&data, &capacity, source->capacity);
    CopySlots(data, source->data, capacity);
    head = source->head;
    tail = source->tail;
}

CDS_Priority::~CDS_Priority()
{
    Clear();
}

void CDS_Priority::Add(const RValue& value, const RValue& priority)
{
    DsTrackedStore store(&proxy, DS_KIND_PRIORITY, this, DsIsGCTracked(value) || DsIsGCTracked(priority));
    // One test serves both blocks, so their capacities must stay equal. Assign copies both, and
    // the text reader gives both the same count.
    if (count >= valueCapacity) {
        ResizeSlots(&values, &valueCapacity, count + 16);
        ResizeSlots(&priorities, &priorityCapacity, count + 16);
    }
    StoreCopy(&values[count], value);
    StoreCopy(&priorities[count], priority);
    ++count;
}

int32_t CDS_Priority::FindValueIndex(const RValue& value) const
{
    for (int32_t i = 0; i < count; ++i)
        if (ValuesEqual(values[i], value))
            return i;
    return -1;
}

int32_t CDS_Priority::ChooseIndex(int sign) const
{
    if (count == 0)
        return -1;
    int32_t chosen = 0;
    // The tests are strict, so the earlier entry wins a tie: priorities 5, 9, 9 give index 1 for
    // sign 1 and index 0 for sign -1.
    for (int32_t i = 1; i < count; ++i) {
        const int order = KKCompareVal(&priorities[i], &priorities[chosen], g_DsPrecision, false);
        if ((sign > 0 && order > 0) || (sign < 0 && order < 0))
            chosen = i;
    }
    return chosen;
}

void CDS_Priority::ChangePriority(const RValue& value, const RValue& priority)
{
    const int32_t index = FindValueIndex(value);
    if (index < 0)
        return;
    DsTrackedStore store(&proxy, DS_KIND_PRIORITY, this, DsIsGCTracked(priority));
    StoreCopy(&priorities[index], priority);
}

// The index must name a live entry. Both blocks take the same steps, which keeps each value beside
// its priority: removing index 1 from A, B, C, D leaves A, D, C. When the last pair goes, setting
// it to 0 is enough.
void CDS_Priority::RemoveAt(int32_t index)
{
    const int32_t last = count - 1;
    RValue_SetNumber(&values[index], 0);
    RValue_SetNumber(&priorities[index], 0);
    if (index != last) {
        MoveSlot(&values[index], &values[last]);
        MoveSlot(&priorities[index], &priorities[last]);
    }
    count = last;
}

void CDS_Priority::DeleteValue(const RValue& value)
{
    const int32_t index = FindValueIndex(value);
    if (index >= 0)
        RemoveAt(index);
}

void CDS_Priority::DeleteMax(RValue* result)
{
    RValue_SetNumber(result, 0);
    const int32_t index = ChooseIndex(1);
    if (index < 0)
        return;
    // Copied out before RemoveAt, which puts another value or 0 in this slot.
    RValue_Copy(result, &values[index]);
    RemoveAt(index);
}

void CDS_Priority::DeleteMin(RValue* result)
{
    RValue_SetNumber(result, 0);
    const int32_t index = ChooseIndex(-1);
    if (index < 0)
        return;
    RValue_Copy(result, &values[index]);
    RemoveAt(index);
}

RValue* CDS_Priority::FindMax() const
{
    const int32_t index = ChooseIndex(1);
    // Points into the value block, so an Add that resizes it or a removal that refills the slot
    // ends its use.
    return index < 0 ? nullptr : &values[index];
}

RValue* CDS_Priority::FindMin() const
{
    const int32_t index = ChooseIndex(-1);
    return index < 0 ? nullptr : &values[index];
}

RValue* CDS_Priority::FindPriority(const RValue& value) const
{
    const int32_t index = FindValueIndex(value);
    return index < 0 ? nullptr : &priorities[index];
}

void CDS_Priority::Clear()
{
    DsDetachProxy(&proxy);
    FreeSlots(&values, &valueCapacity);
    FreeSlots(&priorities, &priorityCapacity);
    count = 0;
}

void CDS_Priority::Assign(const CDS_Priority* source)
{
    if (source == this)
        return;
    Clear();
    if (source == nullptr)
        return;
    DsTrackedStore store(&proxy, DS_KIND_PRIORITY, this, source->proxy != nullptr);
    if (source->valueCapacity > 0) {
        ResizeSlots(&values, &valueCapacity, source->valueCapacity);
        CopySlots(values, source->values, valueCapacity);
    }
    if (source->priorityCapacity > 0) {
        ResizeSlots(&priorities, &priorityCapacity, source->priorityCapacity);
        CopySlots(priorities, source->priorities, priorityCapacity);
    }
    count = source->count;
}

void CDS_Stack::WriteToString(char** text) const
{
    *text = DsValuesToText(kStackVersion, data, count);
}

DsReadResult CDS_Stack::ReadFromString(const char* text, bool legacy)
{
    DsTextReader reader(text);
    DsReadResult result = DsReadResult::Read;
    const int mode = ReadVersion(&reader, 100, legacy, &result);
    if (mode < 0)
        return result;
    // Takes in the new contents on the side. A failure drops it and leaves this stack as it was;
    // after the swaps it holds the old contents, and its destructor frees them.
    CDS_Stack read;
    if (!reader.ReadCount(&read.count, kMinValueBytes) ||
        !ReadSlots(&reader, mode, read.count, &read.data, &read.capacity))
        return DsReadResult::Malformed;
    std::swap(count, read.count);
    std::swap(capacity, read.capacity);
    std::swap(data, read.data);
    RenewProxy(&proxy, DS_KIND_STACK, this, AnyTracked(data, 0, count));
    return DsReadResult::Read;
}

void CDS_Queue::WriteToString(char** text) const
{
    // Goes by slots, not entries: spare and dequeued ones are written too, so that tail and head
    // stay valid positions when read back. The reader takes the three numbers in this same order.
    CStream stream;
    stream.WriteInteger(kQueueVersion);
    stream.WriteInteger(tail);
    stream.WriteInteger(head);
    stream.WriteInteger(capacity);
    WriteValues(&stream, data, capacity);
    *text = DsStreamToText(&stream);
}

DsReadResult CDS_Queue::ReadFromString(const char* text, bool legacy)
{
    DsTextReader reader(text);
    DsReadResult result = DsReadResult::Read;
    const int mode = ReadVersion(&reader, 200, legacy, &result);
    if (mode < 0)
        return result;
    CDS_Queue read;
    int32_t slots = 0;
    if (!reader.ReadInt32(&read.tail) || !reader.ReadInt32(&read.head) || !reader.ReadCount(&slots, kMinValueBytes))
        return DsReadResult::Malformed;
    // The entries must lie inside the slots, or later reads would leave the storage.
    if (read.head < 0 || read.head > read.tail || read.tail > slots)
        return DsReadResult::Malformed;
    if (!ReadSlots(&reader, mode, slots, &read.data, &read.capacity))
        return DsReadResult::Malformed;
    std::swap(tail, read.tail);
    std::swap(head, read.head);
    std::swap(capacity, read.capacity);
    std::swap(data, read.data);
    RenewProxy(&proxy, DS_KIND_QUEUE, this, AnyTracked(data, head, tail));
    return DsReadResult::Read;
}

void CDS_Priority::WriteToString(char** text) const
{
    CStream stream;
    stream.WriteInteger(kPriorityVersion);
    stream.WriteInteger(count);
    // Priorities go out before values, and the reader depends on that order. Only live entries are
    // written, so after a read both capacities equal the count.
    WriteValues(&stream, priorities, count);
    WriteValues(&stream, values, count);
    *text = DsStreamToText(&stream);
}

DsReadResult CDS_Priority::ReadFromString(const char* text, bool legacy)
{
    DsTextReader reader(text);
    DsReadResult result = DsReadResult::Read;
    const int mode = ReadVersion(&reader, 500, legacy, &result);
    if (mode < 0)
        return result;
    CDS_Priority read;
    if (!reader.ReadCount(&read.count, 2 * kMinValueBytes) ||
        !ReadSlots(&reader, mode, read.count, &read.priorities, &read.priorityCapacity) ||
        !ReadSlots(&reader, mode, read.count, &read.values, &read.valueCapacity))
        return DsReadResult::Malformed;
    std::swap(count, read.count);
    std::swap(valueCapacity, read.valueCapacity);
    std::swap(values, read.values);
    std::swap(priorityCapacity, read.priorityCapacity);
    std::swap(priorities, read.priorities);
    RenewProxy(&proxy, DS_KIND_PRIORITY, this, AnyTracked(values, 0, count) || AnyTracked(priorities, 0, count));
    return DsReadResult::Read;
}
