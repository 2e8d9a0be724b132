/*
 * Looks up a variable's cell in an object, inline slots before the property map, and fills the
 * cache only from the map.
 */
#include "Files/Code/VM_PlainCells.h"

RValue* VM_FindSiteCell(KKObjectBase* obj, int32_t slot, VMFieldCache& cache)
{
    if (slot < VARIABLE_ID_BASE && obj->m_objectKind == OBJECT_KIND_INSTANCE)
        return nullptr;
    // The unsigned cast makes slots below VARIABLE_ID_BASE huge, so one comparison rejects both
    // ends.
    if (obj->m_pInlineSlots != nullptr && uint32_t(slot - VARIABLE_ID_BASE) < obj->m_numInlineSlots)
        return &obj->m_pInlineSlots[slot - VARIABLE_ID_BASE];
    if (obj->m_pProperties == nullptr)
        return nullptr;
    auto* element = obj->m_pProperties->Find(slot);
    if (element == nullptr)
        return nullptr;
    cache.stamp = obj->m_cellStamp;
    cache.cell = element->value;
    return element->value;
}
