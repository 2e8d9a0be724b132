/*
 * Manages what a sequence instance owns: its voice and instance records, the key path in each
 * record, and the marking of objects it keeps alive for the garbage collector. A key path is an
 * array of object pointers, hashed and compared by address, and a copy owns its array until
 * SequenceKeyPath_Free. Voices can be released before the instance dies, while instance records
 * stay until the destructor.
 */
#include "Files/TimeLine/Sequence_Instance.h"

#include "Files/Object/Object_IdMap.h"
#include "Files/TimeLine/Sequence_AudioTrack.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_EvalNode.h"
#include "Files/TimeLine/Sequence_Prototypes.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace {
constexpr int32_t kRecordBuckets = 8;

// Frees each record with its path but leaves the slots pointing at freed memory, so the map must
// be initialised again or destroyed straight afterwards.
template <typename Map> void FreeRecords(Map& map)
{
    const auto* elements = map.Elements();
    for (int32_t i = 0; i < map.Capacity(); ++i) {
        if (elements[i].hash == 0)
            continue;
        SequenceKeyPath_Free(&elements[i].value->path);
        delete elements[i].value;
    }
}
} // namespace

uint32_t SequenceKeyPath_Hash(const SequenceKeyPath* path)
{
    uint32_t h = 0;
    for (int32_t i = 0; i < path->count; ++i) {
        const auto w = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(path->items[i]));
        // Keeps both shift counts within 0 to 31. Item 0 gives s = 7 and mixes w << 24 with w >>
        // 7; the shift changes with the index, so order affects the hash.
        const uint32_t s = static_cast<uint32_t>(i + 7) & 31u;
        h ^= (w << (31u - s)) | (w >> s);
    }
    return h;
}

bool SequenceKeyPath_Equals(const SequenceKeyPath* a, const SequenceKeyPath* b)
{
    return a->count == b->count &&
           (a->count == 0 || std::memcmp(a->items, b->items, size_t(a->count) * sizeof(KKObjectBase*)) == 0);
}

SequenceKeyPath SequenceKeyPath_Copy(KKObjectBase* const* items, int32_t count)
{
    SequenceKeyPath path;
    // An empty input and a failed allocation both return the default path, so the caller can't
    // tell them apart.
    if (count <= 0)
        return path;
    path.items = static_cast<KKObjectBase**>(
        MemoryManager::Alloc(uint64_t(count) * sizeof(KKObjectBase*), __FILE__, __LINE__, false));
    if (path.items == nullptr)
        return path;
    std::memcpy(path.items, items, size_t(count) * sizeof(KKObjectBase*));
    path.count = count;
    return path;
}

void SequenceKeyPath_Free(SequenceKeyPath* path)
{
    MemoryManager::Free(path->items);
    *path = SequenceKeyPath{};
}

CSequenceInstance::CSequenceInstance() : voices(kRecordBuckets), instanceRecords(kRecordBuckets)
{
    m_objectKind = OBJECT_KIND_SEQUENCE_INSTANCE;
    SequencePrototype_Setup(this, SequencePrototype::SequenceInstance);
}

CSequenceInstance::~CSequenceInstance()
{
    FreeRecords(voices);
    FreeRecords(instanceRecords);
}

bool CSequenceInstance::Mark(uint32_t* liveBitmap, int32_t bitmapBits)
{
    if (!KKObjectBase::Mark(liveBitmap, bitmapBits))
        return false;
    Sequence_MarkChild(SequenceManager_Get(&g_SequenceManager, sequence));
    Sequence_MarkChild(activeTracks);
    const auto* elements = instanceRecords.Elements();
    for (int32_t i = 0; i < instanceRecords.Capacity(); ++i) {
        // A negative id names no instance to mark.
        if (elements[i].hash != 0 && elements[i].value->instanceId >= 0)
            Sequence_MarkChild(Instance_FindByID(elements[i].value->instanceId));
    }
    return true;
}

void CSequenceInstance::ClearWeakRefs()
{
    SequenceInstance_ReleaseVoices(this);
}

void SequenceInstance_ReleaseVoices(CSequenceInstance* instance)
{
    SequenceInstance_FreeAudio(instance);
    FreeRecords(instance->voices);
    // Replaces the slots that still point at the deleted records, leaving the map usable for new
    // voices.
    instance->voices.Init(kRecordBuckets);
}
