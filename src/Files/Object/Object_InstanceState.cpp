/*
 * Moves an instance by friction, gravity, added motion or a path, and puts it in its place in the
 * object and room lists. Motion is held twice, as m_speed and as m_hspeed with m_vspeed, so code
 * that changes one form calls UpdateVelocity or UpdateSpeedDirection afterwards. A path step
 * instead works out an absolute position and sets it.
 */
#include "Files/Object/Object_InstanceState.h"

#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Path/Path_Main.h"
#include "Files/Object/Object_RoomInstances.h"
#include "Files/Object/Object_IdMap.h"

#include <cmath>

namespace {
constexpr float kDegreesToRadians = 3.1415927f / 180.0f;
} // namespace

void CInstance::ApplyFrictionAndGravity()
{
    if (m_friction != 0.0f) {
        const float s = m_speed;
        const float next = s > 0.0f ? s - m_friction : s + m_friction;
        // Friction may stop the instance but not reverse it: speed 3 with friction 5 would give
        // -2, so the speed becomes 0.
        if ((s > 0.0f && next < 0.0f) || (s < 0.0f && next > 0.0f)) {
            m_speed = 0.0f;
            UpdateVelocity();
        } else if (s != 0.0f && s != next) {
            m_speed = next;
            UpdateVelocity();
        }
    }
    if (m_gravity != 0.0f) {
        m_hspeed += std::cos(m_gravityDirection * kDegreesToRadians) * m_gravity;
        m_vspeed -= std::sin(m_gravityDirection * kDegreesToRadians) * m_gravity;
        UpdateSpeedDirection();
    }
}

bool CInstance::UpdatePath()
{
    CPathAndTimeline* state = m_pPathAndTimeline;
    if (state == nullptr)
        return false;
    const CPath* path = Path_Data(state->pathIndex);
    // Written as a negated test so that a length that is not a number is refused along with 0; the
    // length is a divisor below.
    if (path == nullptr || !(path->GetLength() > 0.0f))
        return false;
    const float theta = state->pathOrientation * kDegreesToRadians;
    float px = 0.0f;
    float py = 0.0f;
    float factor = 0.0f;
    // With factor 100, scale 1, speed 4 and length 200 the position advances by 100 / 100 * 4 /
    // 200 = 0.02. Scale 2 halves that, because the path is then twice as long on screen.
    path->GetPosition(state->pathPosition, &px, &py, &factor);
    // A scale of 0 would make the step infinite (or not a number): the path position then stays.
    const float advance = factor / (state->pathScale * 100.0f) * state->pathSpeed / path->GetLength();
    if (std::isfinite(advance))
        SetPathPosition(state->pathPosition + advance);

    bool reachedEnd = false;
    const float position = state->pathPosition;
    // The end test is exact: only a position of precisely 0 or 1 runs the end action.
    if (position == 0.0f || position == 1.0f) {
        reachedEnd = state->pathSpeed != 0.0f;
        const bool atStart = position == 0.0f && state->pathSpeed < 0.0f;
        const bool atEnd = position == 1.0f && state->pathSpeed > 0.0f;
        const float wholePath = atStart ? 1.0f : -1.0f;
        switch (state->pathEndAction) {
        case 0:
            // The local path pointer stays in use after the index is cleared, so this call still
            // places the instance on the path's end.
            if (atStart || atEnd)
                state->pathIndex = -1;
            break;
        case 1:
            if (atStart || atEnd)
                state->pathPosition = position + wholePath;
            break;
        case 2:
            if (atStart || atEnd) {
                // The start moves by the path's end-to-end offset, turned and scaled like the
                // path, so the next lap begins where this one ended. A path from (0, 0) to (100,
                // 0), unturned at scale 1, shifts pathStartX by 100 at its end and by -100 at its
                // start.
                const std::vector<PathPoint>& points = path->Points();
                const float dx = points.back().x - points.front().x;
                const float dy = points.back().y - points.front().y;
                const float rx = (dx * std::cos(theta) + dy * std::sin(theta)) * state->pathScale;
                const float ry = (dy * std::cos(theta) - dx * std::sin(theta)) * state->pathScale;
                state->pathStartX += atStart ? -rx : rx;
                state->pathStartY += atStart ? -ry : ry;
                state->pathPosition = position + wholePath;
            }
            break;
        case 3:
            if (atStart) {
                state->pathPosition = -position;
                state->pathSpeed = std::fabs(state->pathSpeed);
            } else if (atEnd) {
                state->pathPosition = 2.0f - position;
                state->pathSpeed = -std::fabs(state->pathSpeed);
            }
            break;
        default:
            state->pathPosition = 1.0f;
            state->pathIndex = -1;
            break;
        }
    }

    float qx = 0.0f;
    float qy = 0.0f;
    path->GetPosition(state->pathPosition, &qx, &qy, &factor);
    // Measured from the path's first point, so position 0 falls exactly on pathStartX and
    // pathStartY.
    const float dx = qx - path->XPosition(0.0f);
    const float dy = qy - path->YPosition(0.0f);
    const float x = (dx * std::cos(theta) + dy * std::sin(theta)) * state->pathScale + state->pathStartX;
    const float y = (dy * std::cos(theta) - dx * std::sin(theta)) * state->pathScale + state->pathStartY;
    SetHSpeed(x - m_x);
    SetVSpeed(y - m_y);
    if (m_speed != 0.0f)
        SetSpeed(0.0f);
    SetPosition(x, y);
    return reachedEnd;
}

void CInstance::AddMotion(float direction, float speed)
{
    m_hspeed += std::cos(direction * kDegreesToRadians) * speed;
    m_vspeed -= std::sin(direction * kDegreesToRadians) * speed;
    UpdateSpeedDirection();
}

void CInstance::UpdateRoomOrder()
{
    // A pending object change is settled before the deactivation check, so a deactivated instance
    // changes object lists too.
    if (m_pPreviousObject != nullptr) {
        Object_RemoveInstance(m_pPreviousObject, this);
        m_pPreviousObject = nullptr;
        Object_AddInstance(m_pObject, this);
    }
    CRoomInstances* room = Run_RoomInstances;
    if ((m_instanceFlags & INSTANCE_DEACTIVATED) != 0 || room == nullptr)
        return;
    room->UnlinkInstance(this);
    // Searching back from the tail keeps the list ascending by m_sortDepth and puts an instance
    // after those of equal depth: among 0, 5 and 10, a depth of 5 lands behind the existing 5. The
    // walk compares m_sortDepth, the depth an instance was linked with, as m_depth may have
    // changed since.
    CInstance* after = room->m_pActiveTail;
    while (after != nullptr && after->m_sortDepth > m_depth)
        after = after->m_pRoomPrev;
    room->LinkActive(this, after);
    m_sortDepth = m_depth;
}

void CInstance_DeleteAll()
{
    // The pointers are copied and the map emptied first, so no lookup made during a deletion can
    // find an instance already deleted.
    const std::vector<CInstance*> instances = InstanceIdMap_Instances();
    InstanceIdMap_Clear();
    for (CInstance* instance : instances)
        delete instance;
}
