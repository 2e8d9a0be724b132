#pragma once
// The physics kit's back end is a module, zorvane_physics.so, loaded the first time a room makes a
// physics world (Host/Os/OptionalModule.h), so that games without physics never load Box2D. Its one
// export returns this table.

#include "Host/Physics/PhysicsKit.h"

#include <memory>

namespace host {
struct PhysKitModule {
    // The module's refusals go to the handler current() returns at the time of each.
    void (*hearRefusals)(PhysAssertHandler (*current)());
    std::unique_ptr<PhysWorld> (*createWorld)(PhysVec gravity);
};
} // namespace host

// The physics module's one export.
extern "C" const host::PhysKitModule* ZorvanePhysicsModule();
