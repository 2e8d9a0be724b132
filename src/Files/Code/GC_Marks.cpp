/*
 * Marks objects as live by stamping them with the current epoch and setting the bit of their table
 * slot. KKObjectBase::Mark pushes what the object refers to on the mark stack instead of
 * recursing, so deep structures do not use up the call stack. MarkThisOnly and MarkChildren stamp
 * objects directly, without pushing anything.
 */
#include "Files/Code/GC_Marks.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_WeakRef.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_State.h"

namespace {
void SetLiveBit(uint32_t* liveBitmap, int32_t bitmapBits, int32_t slot)
{
    // Slot 37 is bit 5 of word 1. A slot outside the bitmap is skipped, though its object still
    // gets the epoch.
    if (liveBitmap != nullptr && slot >= 0 && slot < bitmapBits)
        liveBitmap[slot / 32] |= 1u << (slot & 31);
}

KKObjectBase* TracedObject(const RValue* value)
{
    const uint32_t kind = value->kind & KIND_MASK;
    return kind == KIND_OBJECT || kind == KIND_ACCESSOR ? value->pObj : nullptr;
}
} // namespace

void GC_MarkRValue(const RValue* value)
{
    const uint32_t kind = value->kind & KIND_MASK;
    if (kind == KIND_ARRAY)
        GC_PushMarkStack(value->pArray, false);
    else if (kind == KIND_OBJECT || kind == KIND_ACCESSOR)
        GC_PushMarkStack(value->pObj, false);
}

void GC_MarkRValueObjectOnly(const RValue* value, uint32_t* liveBitmap, int32_t bitmapBits)
{
    if (KKObjectBase* object = TracedObject(value))
        object->MarkThisOnly(liveBitmap, bitmapBits);
}

bool KKObjectBase::Mark(uint32_t* liveBitmap, int32_t bitmapBits)
{
    if (!g_GC.markRegardless && m_generation > g_GC.collectedGeneration)
        return false;
    // The override holds for one object only; left set, it would let the next older object through
    // as well.
    g_GC.markRegardless = false;
    if (m_markEpoch >= g_GC.epoch)
        return false;
    // Stamped before the references are pushed, so an object that refers back to itself is turned
    // away by the push and cycles end.
    m_markEpoch = g_GC.epoch;
    ++g_GC.markedCount;
    // An object reached again counts as not disposed, so its dispose method can run when it is
    // next found dead.
    m_flags &= ~OBJECT_FLAG_DISPOSED;
    SetLiveBit(liveBitmap, bitmapBits, m_slot);
    GC_PushMarkStack(m_pPrototype, false);
    if (m_pProperties != nullptr) {
        const PropertyMap::Element* elements = m_pProperties->Elements();
        // Walks the whole table by capacity, not by count, as used entries lie scattered and a
        // hash of 0 means an empty one.
        for (int32_t i = 0; i < m_pProperties->Capacity(); ++i) {
            if (elements[i].hash != 0)
                GC_MarkRValue(elements[i].value);
        }
    }
    if (m_pInlineSlots != nullptr) {
        for (uint32_t i = 0; i < m_numInlineSlots; ++i)
            GC_MarkRValue(&m_pInlineSlots[i]);
    }
    // Weak references live as long as their target does.
    for (uint32_t i = 0; i < m_numWeakRefs; ++i)
        GC_PushMarkStack(m_ppWeakRefs[i], false);
    return true;
}

bool KKObjectBase::MarkThisOnly(uint32_t* liveBitmap, int32_t bitmapBits)
{
    if (m_markEpoch >= g_GC.epoch)
        return false;
    m_markEpoch = g_GC.epoch;
    SetLiveBit(liveBitmap, bitmapBits, m_slot);
    return true;
}

// Goes one level deep, and visits the children even when this object was stamped earlier in the
// epoch. Arrays held in the values are not followed.
bool KKObjectBase::MarkChildren(uint32_t* liveBitmap, int32_t bitmapBits)
{
    MarkThisOnly(liveBitmap, bitmapBits);
    if (m_pPrototype != nullptr)
        m_pPrototype->MarkThisOnly(liveBitmap, bitmapBits);
    if (m_pProperties != nullptr) {
        const PropertyMap::Element* elements = m_pProperties->Elements();
        for (int32_t i = 0; i < m_pProperties->Capacity(); ++i) {
            if (elements[i].hash == 0)
                continue;
            if (KKObjectBase* object = TracedObject(elements[i].value))
                object->MarkThisOnly(liveBitmap, bitmapBits);
        }
    }
    if (m_pInlineSlots != nullptr) {
        for (uint32_t i = 0; i < m_numInlineSlots; ++i) {
            if (KKObjectBase* object = TracedObject(&m_pInlineSlots[i]))
                object->MarkThisOnly(liveBitmap, bitmapBits);
        }
    }
    return true;
}
