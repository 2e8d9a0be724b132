/*
 * Steps an instance's motion, keeps its place in the object and room lists, and deletes all
 * instances at once. Motion is held both as speed with direction and as components, so code that
 * changes one form must then refresh the other.
 */
#include "Files/Code/Code_InstanceState.h"

#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"

#include <cmath>

namespace {
constexpr float kDegreesToRadians = 3.1415927f / 180.0f;
} // namespace

void CInstance::ApplyFrictionAndGravity()
{
    // With speed 0.3 and friction 0.5, next is -0.2; the changed sign means stop, not reverse. An
    // instance at rest stays at rest.
    if (m_friction != 0.0f) {
        const float s = m_speed;
        const float next = s > 0.0f ? s - m_friction : s + m_friction;
        if ((s > 0.0f && next < 0.0f) || (s < 0.0f && next > 0.0f)) {
            m_speed = 0.0f;
            UpdateVelocity();
        } else if (s != 0.0f && s != next) {
            m_speed = next;
            UpdateVelocity();
        }
    }
    // Comes after friction, so gravity adds to components already rebuilt from the reduced speed.
    if (m_gravity != 0.0f) {
        m_hspeed += std::cos(m_gravityDirection * kDegreesToRadians) * m_gravity;
        m_vspeed -= std::sin(m_gravityDirection * kDegreesToRadians) * m_gravity;
        UpdateSpeedDirection();
    }
}

void CInstance::AddMotion(float direction, float speed)
{
    m_hspeed += std::cos(direction * kDegreesToRadians) * speed;
    m_vspeed -= std::sin(direction * kDegreesToRadians) * speed;
    UpdateSpeedDirection();
}

void CInstance::UpdateRoomOrder()
{
    if (m_pPreviousObject != nullptr) {
        Object_RemoveInstance(m_pPreviousObject, this);
        m_pPreviousObject = nullptr;
        Object_AddInstance(m_pObject, this);
    }
    CRoom* room = Run_CurrentRoom;
    if ((m_instanceFlags & INSTANCE_DEACTIVATED) != 0 || room == nullptr)
        return;
    room->UnlinkInstance(this);
    // Searches from the tail and stops at the first depth not greater: among 1, 5, 9 a new 5 goes
    // behind the existing 5.
    CInstance* after = room->m_pActiveTail;
    while (after != nullptr && after->m_sortDepth > m_depth)
        after = after->m_pRoomPrev;
    room->LinkActive(this, after);
    m_sortDepth = m_depth;
}

void CInstance_DeleteAll()
{
    // The copy keeps the pointers reachable once the map is cleared.
    const std::vector<CInstance*> instances = InstanceIdMap_Instances();
    InstanceIdMap_Clear();
    for (CInstance* instance : instances)
        delete instance;
}
