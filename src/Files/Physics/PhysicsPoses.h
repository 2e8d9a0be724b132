#pragma once
// The poses of a physics world's bodies as last read from the kit, and the ones its last step
// started from, kept until something asks for them: most steps nobody does, and nothing then walks
// the instances to store them.

#include "Host/Physics/PhysicsKit.h"

#include <cstdint>
#include <vector>

class PhysicsPoses {
public:
    // The bodies' poses now. Read from the kit only when a body may have moved since the last read,
    // and then only positions and angles while no body came or went.
    const std::vector<host::PhysBodyPose>& Read(const host::PhysWorld& kit);
    // The poses the last Read gave are the ones a step starts from.
    void KeepStart();
    // The poses the last step started from, once after each step; null when already taken or when
    // no step has run.
    const std::vector<host::PhysBodyPose>* TakeStart();

private:
    struct Set {
        std::vector<host::PhysBodyPose> poses;
        uint64_t bodies = 0; // the kit's body revision they were read at; 0 none
    };
    Set m_now;
    Set m_start;
    uint64_t m_revision = 0; // the kit's pose revision m_now holds; 0 none
    bool m_startWaiting = false;
};
