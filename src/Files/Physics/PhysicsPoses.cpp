#include "Files/Physics/PhysicsPoses.h"

#include <utility>

const std::vector<host::PhysBodyPose>& PhysicsPoses::Read(const host::PhysWorld& kit)
{
    const uint64_t revision = kit.PoseRevision();
    if (revision != m_revision) {
        kit.Poses(&m_now.poses, m_now.bodies == kit.BodyRevision());
        m_now.bodies = kit.BodyRevision();
        m_revision = revision;
    }
    return m_now.poses;
}

void PhysicsPoses::KeepStart()
{
    // The two lists trade places: the next read fills the older one, which usually names the same
    // bodies, so no list is copied or allocated.
    std::swap(m_now, m_start);
    m_revision = 0;
    m_startWaiting = true;
}

const std::vector<host::PhysBodyPose>* PhysicsPoses::TakeStart()
{
    if (!m_startWaiting)
        return nullptr;
    m_startWaiting = false;
    return &m_start.poses;
}
