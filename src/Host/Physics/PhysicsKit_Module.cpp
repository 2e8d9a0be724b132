// The physics module's export: worlds on Box2D, refusing through the engine's assertion handler.
#include "Host/Physics/PhysicsKit_Box2D.h"
#include "Host/Physics/PhysicsKit_Module.h"

namespace host {
namespace {
PhysAssertHandler (*s_currentHandler)() = nullptr;

void HearRefusals(PhysAssertHandler (*current)())
{
    s_currentHandler = current;
}

std::unique_ptr<PhysWorld> CreateWorld(PhysVec gravity)
{
    return std::make_unique<B2World>(gravity);
}

constexpr PhysKitModule kModule = {HearRefusals, CreateWorld};
} // namespace

PhysAssertHandler Phys_GetAssertHandler()
{
    return s_currentHandler != nullptr ? s_currentHandler() : nullptr;
}
} // namespace host

extern "C" __attribute__((visibility("default"))) const host::PhysKitModule* ZorvanePhysicsModule()
{
    return &host::kModule;
}
