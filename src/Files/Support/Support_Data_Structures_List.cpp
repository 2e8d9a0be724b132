#include "Files/Support/Support_Data_Structures_List.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/GC_Context.h"
#include "Files/Support/Support_Data_Structures_Compare.h"
#include "Files/Support/Support_Data_Structures_GCProxy.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Marks.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Platform/MemoryManager.h"
#include "Platform/Random.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace {
constexpr int32_t kListVersion = 303;
// Every value takes at least its 4-byte kind.
constexpr int32_t kMinValueBytes = 4;

// Makes the list's proxy when a store of a tracked value needs it, and keeps the proxy on the
// collector's context stack while the store runs.
class TrackedStore {
public:
    TrackedStore(CDS_List* list, bool tracked)
    {
        if (!tracked)
            return;
        if (list->proxy == nullptr)
            list->proxy = new DS_GCProxy(DS_KIND_LIST, list);
        PushContextStack(list->proxy);
        m_pushed = true;
    }
    ~TrackedStore()
    {
        if (m_pushed)
            PopContextStack(1);
    }
    TrackedStore(const TrackedStore&) = delete;
    TrackedStore& operator=(const TrackedStore&) = delete;

private:
    bool m_pushed = false;
};

// Overwrites a slot with a copy of the value, kind word whole, releasing what it held.
void StoreCopy(RValue* slot, const RValue& value)
{
    RValue copy{};
    RValue_Copy(&copy, &value);
    RValue_Free(slot);
    *slot = copy;
}

// The first index from `from` on whose entry is not an unmarked number; count when none is.
// Unmarked numbers are a long list's usual entries: four at a time are tested at once.
int32_t SkipPlainNumbers(const RValue* entries, int32_t from, int32_t count)
{
    static_assert(KIND_NUMBER == 0, "an unmarked number has no bit of the kind or the marks set");
    constexpr uint32_t kKindAndMarks = DS_MARKS | KIND_MASK;
    int32_t i = from;
    while (i + 4 <= count &&
           ((entries[i].kind | entries[i + 1].kind | entries[i + 2].kind | entries[i + 3].kind) & kKindAndMarks) == 0)
        i += 4;
    while (i < count && (entries[i].kind & kKindAndMarks) == 0)
        ++i;
    return i;
}

void SetZero(RValue* slot)
{
    *slot = RValue{};
    slot->kind = KIND_NUMBER;
}
} // namespace

CDS_List::~CDS_List()
{
    Clear(true);
    MemoryManager::Free(data);
}

namespace {
bool FitsList(int64_t length)
{
    if (length <= std::numeric_limits<int32_t>::max())
        return true;
    KKError("DS_LIST cannot hold %lld entries", static_cast<long long>(length));
    return false;
}
} // namespace

bool CDS_List::Resize(int64_t length)
{
    if (!FitsList(length))
        return false;
    WriteUnwritten();
    if (MemoryManager::SetLength(reinterpret_cast<void**>(&data), sizeof(RValue) * uint64_t(length), __FILE__,
                                 __LINE__) == nullptr &&
        length > 0)
        throw std::bad_alloc();
    capacity = static_cast<int32_t>(length);
    m_written = capacity;
    return true;
}

bool CDS_List::Grow(int64_t length)
{
    if (!FitsList(length))
        return false;
    void* grown = MemoryManager::ReAllocUncleared(data, sizeof(RValue) * uint64_t(length), __FILE__, __LINE__);
    if (grown == nullptr)
        throw std::bad_alloc();
    data = static_cast<RValue*>(grown);
    m_written = capacity;
    capacity = static_cast<int32_t>(length);
    return true;
}

void CDS_List::WriteUnwritten()
{
    static_assert(KIND_NUMBER == 0, "storage of zero bytes reads as the number 0");
    const int32_t written = Written();
    if (written < capacity)
        std::memset(static_cast<void*>(&data[written]), 0, sizeof(RValue) * size_t(capacity - written));
    m_written = capacity;
}

void CDS_List::Append(const RValue& value)
{
    // Taken before the storage moves, in case the value is one of the list's own entries.
    const RValue source = value;
    TrackedStore store(this, DsIsGCTracked(source));
    if (count >= capacity && !Grow(int64_t(count) + std::max(capacity / 8, 16)))
        return;
    data[count] = RValue{};
    RValue_Copy(&data[count], &source);
    ++count;
}

void CDS_List::Insert(int32_t index, const RValue& value)
{
    if (index < 0 || index > count)
        return;
    const RValue source = value;
    TrackedStore store(this, DsIsGCTracked(source));
    if (count >= capacity && !Resize(int64_t(count) + 16))
        return;
    std::memmove(&data[index + 1], &data[index], sizeof(RValue) * size_t(count - index));
    // The slot's old record now lives one higher: overwrite it without a release.
    data[index] = RValue{};
    RValue_Copy(&data[index], &source);
    ++count;
}

bool CDS_List::Set(int32_t index, const RValue& value, RValue* previous)
{
    if (index < 0) {
        KKError("DS_LIST index is negative (%d)\n", index);
        return false;
    }
    const RValue source = value;
    TrackedStore store(this, DsIsGCTracked(source));
    const int64_t needed = std::max(int64_t(count), int64_t(index) + 1);
    if (needed >= capacity) {
        if (!Resize(needed + 16))
            return false;
    } else if (needed > Written()) {
        WriteUnwritten();
    }
    count = static_cast<int32_t>(needed);
    if (previous != nullptr)
        RValue_Copy(previous, &data[index]);
    StoreCopy(&data[index], source);
    return true;
}

void CDS_List::Replace(int32_t index, const RValue& value)
{
    if (index < 0 || index >= count)
        return;
    TrackedStore store(this, DsIsGCTracked(value));
    StoreCopy(&data[index], value);
}

void CDS_List::Delete(int32_t index)
{
    if (index < 0 || index >= count)
        return;
    RValue_Free(&data[index]);
    std::memmove(&data[index], &data[index + 1], sizeof(RValue) * size_t(count - index - 1));
    SetZero(&data[count - 1]);
    KeepWritten();
    --count;
}

int32_t CDS_List::FindIndex(const RValue& value) const
{
    for (int32_t i = 0; i < count; ++i)
        if (KKCompareVal(&data[i], &value, g_DsPrecision, false) == 0)
            return i;
    return -1;
}

void CDS_List::Clear(bool destroying)
{
    DsMutexLock lock;
    const bool outer = !m_clearing;
    m_clearing = true;
    for (int32_t i = 0; i < count; ++i) {
        if (destroying)
            i = SkipPlainNumbers(data, i, count);
        if (i == count)
            break;
        if (destroying && (data[i].kind & DS_MARKS) == 0 && !RValue_IsRefKind(data[i].kind))
            continue;
        // The entry leaves the list before what it names is destroyed, so a destroy that finds
        // its way back here meets an entry that is already gone.
        RValue entry = data[i];
        data[i] = RValue{};
        data[i].kind = KIND_UNDEFINED;
        if ((entry.kind & DS_MARKS) != 0) {
            DsDestroyMarked(entry);
            entry.kind &= ~DS_MARKS;
        }
        RValue_Free(&entry);
    }
    KeepWritten();
    count = 0;
    DsDetachProxy(&proxy);
    if (outer)
        m_clearing = false;
}

void CDS_List::ReleaseEntries()
{
    for (int32_t i = 0; i < count; ++i)
        RValue_SetUndefined(&data[i]);
    KeepWritten();
    count = 0;
}

void CDS_List::Assign(const CDS_List* source)
{
    if (source == nullptr) {
        Clear();
        return;
    }
    if (source == this)
        return;
    ReleaseEntries();
    TrackedStore store(this, source->proxy != nullptr);
    WriteUnwritten();
    if (source->capacity != capacity && !Resize(source->capacity))
        return;
    // The source's unwritten slots are copied as what they read as.
    const int32_t written = source->Written();
    const RValue zero{};
    for (int32_t i = 0; i < capacity; ++i)
        StoreCopy(&data[i], i < written ? source->data[i] : zero);
    count = source->count;
}

void CDS_List::Sort(bool ascending)
{
    if (count < 2)
        return;
    const int direction = ascending ? 1 : -1;
    // The records move bitwise: the copy holds no references of its own. A comparison that raises
    // leaves the list as it was.
    std::vector<RValue> sorted(data, data + count);
    std::stable_sort(sorted.begin(), sorted.end(), [direction](const RValue& a, const RValue& b) {
        return KKCompareVal(&a, &b, g_DsPrecision, false) * direction < 0;
    });
    std::memcpy(data, sorted.data(), sizeof(RValue) * size_t(count));
}

void CDS_List::Shuffle()
{
    const int64_t swaps = int64_t(count) * 8;
    for (int64_t i = 0; i < swaps; ++i) {
        const uint32_t first = Random_Int(count);
        const uint32_t second = Random_Int(count);
        std::swap(data[first], data[second]);
    }
}

RValue* CDS_List::MarkEntry(int32_t index, uint32_t mark)
{
    RValue* entry = Get(index);
    if (entry != nullptr)
        entry->kind |= mark;
    return entry;
}

void CDS_List::WriteToString(char** text) const
{
    *text = DsValuesToText(kListVersion, data, count);
}

DsReadResult CDS_List::ReadFromString(const char* text, bool legacy)
{
    DsTextReader reader(text);
    int32_t version = 0;
    if (!reader.ReadInt32(&version))
        return DsReadResult::Malformed;
    const int mode = DsTextReadMode(version, 300, legacy);
    if (mode < 0)
        return DsReadResult::BadVersion;
    CDS_List read;
    int32_t entries = 0;
    if (!reader.ReadCount(&entries, kMinValueBytes) || (entries > 0 && !read.Resize(entries)))
        return DsReadResult::Malformed;
    // Slots not yet read hold the number 0, so the whole block can be released on failure.
    read.count = entries;
    bool tracked = false;
    for (int32_t i = 0; i < entries; ++i) {
        if (!reader.ReadValue(&read.data[i], mode))
            return DsReadResult::Malformed;
        tracked = tracked || DsIsGCTracked(read.data[i]);
    }
    Clear();
    std::swap(count, read.count);
    std::swap(capacity, read.capacity);
    std::swap(data, read.data);
    std::swap(m_written, read.m_written);
    if (tracked)
        proxy = new DS_GCProxy(DS_KIND_LIST, this);
    return DsReadResult::Read;
}
