/*
 * Picks the default drawing depth, testing the object's kind before the cast because m_depth is
 * read through CInstance.
 */
#include "Files/Graphics/Graphics_InstanceDepth.h"

#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Object/Object_Instance.h"

int32_t GetInstanceDepth(const KKObjectBase* self)
{
    if (self != nullptr && self->m_objectKind == OBJECT_KIND_INSTANCE)
        return static_cast<int32_t>(static_cast<const CInstance*>(self)->m_depth);
    return static_cast<int32_t>(GR_GetDepth());
}
