// Binding a fixture record to an instance: the body on first use, the fixture with the instance's
// collision category, and the filters of earlier bodies whose categories widened.
#include "Files/Physics/PhysicsWorld_Class.h"

#include "Files/Code/Code_Error.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Physics/PhysicsFixture_Class.h"
#include "Files/Physics/PhysicsObject_Class.h"
#include "Host/Physics/PhysicsKit_Check.h"

#include <cmath>

namespace {
// Turns v about the origin by an angle in radians, with x' = x cos - y sin and y' = x sin + y cos:
// (10, 0) turned by -pi/2 gives (0, -10). A zero offset comes back exactly as it was.
host::PhysVec Rotated(host::PhysVec v, float angle)
{
    if (v.x == 0.0f && v.y == 0.0f)
        return v;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}
} // namespace

int32_t CPhysicsWorld::BindFixture(CPhysicsFixture* record, CInstance* instance, float ox, float oy, bool bodyOffset)
{
    if (!record->BuildShape(instance))
        return -1;
    if (!record->hasShape) {
        KKError("No fixture shape data present for %s\n", Object_GetName(instance->m_objectIndex));
        return -1;
    }
    // A local copy takes the filter and shift of this one instance, so the record's definition is
    // not the one changed.
    host::PhysFixtureDef def = record->definition;
    // A shape the kit refuses raises its error before anything is made, so that no body is left
    // behind when the error unwinds.
    if (!host::Phys_CheckShape(def.shape) ||
        !host::Phys_CheckFinite({def.friction, def.restitution, def.density}, "fixture definition"))
        return -1;
    // Must come before the fixture is made, since it fills in the mask read below. It may also
    // widen the masks of earlier categories, which stay pending until RefreshFilters.
    const int32_t slot = AssignCollisionCategory(instance->m_objectIndex);
    def.filter.category = slot != -1 ? m_categories[slot].bits : 0;
    def.filter.mask = slot != -1 ? m_categories[slot].mask : 0;
    // Density wins over the kinematic flag: a kinematic record with density 0.5 still gives a
    // dynamic body.
    const host::PhysBodyType kind = def.density > 0.0f  ? host::PHYS_DYNAMIC
                                    : record->kinematic ? host::PHYS_KINEMATIC
                                                        : host::PHYS_STATIC;
    // Image angles are in degrees and turn the other way, so 90 becomes -pi/2.
    const float angle = -instance->m_imageAngle * PHYSICS_PI / 180.0f;
    const host::PhysVec offset{ox * m_scale, oy * m_scale};

    // An object whose world went keeps no body: it starts again.
    if (CPhysicsObject* object = Physics_ObjectOf(instance); object != nullptr && object->m_pBody == nullptr)
        Physics_DestroyInstanceBody(instance);
    if (CPhysicsObject* object = Physics_ObjectOf(instance); object != nullptr) {
        // Only a body without fixtures takes its type from this one; later fixtures leave the type
        // alone.
        if (object->m_pBody->Fixtures().empty())
            object->m_pBody->SetType(kind);
        Physics_TranslateShape(def.shape, Rotated(offset, angle));
        host::PhysFixture* fixture = object->m_pBody->CreateFixture(def);
        if (fixture == nullptr)
            return -1;
        RefreshFilters();
        return object->AddFixture(fixture);
    }

    host::PhysBodyDef body;
    body.type = kind;
    body.angle = angle;
    body.linearDamping = record->linearDamping;
    body.angularDamping = record->angularDamping;
    body.awake = record->awake;
    body.user = instance;
    // With bodyOffset the body's origin moves and the shape stays: for an instance at (100, 100),
    // image angle 90 and offset (10, 0), the origin is (100, 110) before scaling. Otherwise the
    // origin is the instance's position and the shape is shifted.
    if (bodyOffset) {
        const host::PhysVec turned = Rotated({ox, oy}, angle);
        body.position = {(instance->m_x - turned.x) * m_scale, (instance->m_y - turned.y) * m_scale};
    } else {
        body.position = {instance->m_x * m_scale, instance->m_y * m_scale};
        Physics_TranslateShape(def.shape, Rotated(offset, angle));
    }
    host::PhysBody* made = m_pKit->CreateBody(body);
    if (made == nullptr)
        return -1;
    host::PhysFixture* fixture = made->CreateFixture(def);
    if (fixture == nullptr) {
        // Nothing refers to the new body yet, so it is destroyed here rather than left in the
        // world.
        m_pKit->DestroyBody(made);
        return -1;
    }
    // The stored offset is unscaled, and zero when the shape was shifted instead.
    auto* object = new CPhysicsObject(this, instance, made, bodyOffset ? ox : 0.0f, bodyOffset ? oy : 0.0f, slot);
    instance->m_pPhysicsObject = object;
    const int32_t index = object->AddFixture(fixture);
    RefreshFilters();
    return index;
}
