/*
 * Detects changes by comparing serials drawn from one global counter. MarkChanged stamps an object
 * and moves the counter on; IsChangedSince compares that stamp with the caller's serial, after the
 * class has had a chance to raise it to a child's later stamp through GatherChildChange.
 * Construction enters the object into the collector's table and destruction releases its slot.
 */
#include "Files/TimeLine/Sequence_Base.h"

#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_ObjectTable.h"

namespace {
uint32_t g_SequenceChangeCounter = 1;
} // namespace

uint32_t Sequence_GetChangeSerial()
{
    return g_SequenceChangeCounter;
}

uint32_t Sequence_NextChangeSerial()
{
    return g_SequenceChangeCounter++;
}

CSequenceBaseClass::CSequenceBaseClass() : KKObjectBase(0, KIND_UNSET)
{
    GC_RegisterObject(this);
    changeSerial = static_cast<int32_t>(g_SequenceChangeCounter);
    collectedSerial = static_cast<int32_t>(g_SequenceChangeCounter);
    ++g_SequenceChangeCounter;
}

CSequenceBaseClass::~CSequenceBaseClass()
{
    GC_ReleaseObjectSlot(this);
}

void CSequenceBaseClass::Free(bool keepStorage)
{
    FreeContents(keepStorage, nullptr);
    delete this;
}

void CSequenceBaseClass::FreeWithContext(bool keepStorage, GCReleaseList* list)
{
    FreeContents(keepStorage, list);
    delete this;
}

void CSequenceBaseClass::CollectChildChanges(int32_t) {}

bool CSequenceBaseClass::IsChangedSince(int32_t serial)
{
    const auto counter = static_cast<int32_t>(g_SequenceChangeCounter);
    // Children are walked at most once per counter value: with collectedSerial 7 and the counter
    // at 8 they are gathered, and further calls at 8 go straight to the comparison.
    if (collectedSerial < counter) {
        CollectChildChanges(serial);
        collectedSerial = counter;
    }
    return serial < changeSerial;
}

int32_t CSequenceBaseClass::MarkChanged()
{
    changeSerial = static_cast<int32_t>(g_SequenceChangeCounter);
    return static_cast<int32_t>(++g_SequenceChangeCounter);
}

void CSequenceBaseClass::GatherChildChange(CSequenceBaseClass* child, int32_t since)
{
    if (child != nullptr && child->IsChangedSince(since) && child->changeSerial > changeSerial)
        changeSerial = child->changeSerial;
}

void Sequence_MarkChild(KKObjectBase* child)
{
    if (child != nullptr)
        GC_PushMarkStack(child, false);
}
