// The kit's interface on the engine's side: the assertion handler, and worlds made by the back end,
// whose module is loaded with the first world.
#include "Host/Physics/PhysicsKit.h"

#include "Host/Os/OptionalModule.h"
#include "Host/Physics/PhysicsKit_Module.h"

namespace host {
namespace {
PhysAssertHandler s_assertHandler = nullptr;
} // namespace

void Phys_SetAssertHandler(PhysAssertHandler handler)
{
    s_assertHandler = handler;
}

PhysAssertHandler Phys_GetAssertHandler()
{
    return s_assertHandler;
}

std::unique_ptr<PhysWorld> Phys_CreateWorld(PhysVec gravity, std::string* error)
{
    std::string reason;
    const PhysKitModule* kit =
        OptionalModuleTable<PhysKitModule>("zorvane_physics.so", "ZorvanePhysicsModule", &reason);
    if (kit == nullptr) {
        if (error != nullptr)
            *error = reason;
        return nullptr;
    }
    kit->hearRefusals(Phys_GetAssertHandler);
    return kit->createWorld(gravity);
}
} // namespace host
