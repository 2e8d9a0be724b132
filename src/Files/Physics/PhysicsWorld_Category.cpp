// Collision categories: object types share at most 32 category bits per world, each with the mask of
// the categories it collides with, taken from the object collision pairs as fixtures are bound.
#include "Files/Physics/PhysicsWorld_Class.h"

#include "Files/Code/Code_Error.h"
#include "Files/Object/Object_Class.h"
#include "Files/Physics/PhysicsObject_Class.h"

#include <vector>

namespace {
int32_t PartnerCount(int32_t object)
{
    int32_t count = 0;
    for (int32_t partner : Object_CollisionPartners(object))
        if (partner != -1)
            ++count;
    return count;
}
} // namespace

int32_t CPhysicsWorld::FindCategory(int32_t object) const
{
    for (int32_t slot = 0; slot < PHYSICS_CATEGORY_COUNT; ++slot)
        if (m_categories[slot].objectIndex == object)
            return slot;
    return -1;
}

// Climbs the parents while each has the same number of partners, so that related types share one
// slot. With 3 partners on the object, 3 on its parent and 2 on its grandparent, the parent is the
// owner.
int32_t CPhysicsWorld::FindCategoryOwner(int32_t object, int32_t partnerCount)
{
    int32_t owner = object;
    for (;;) {
        const CObject* record = Object_Data(owner);
        if (record == nullptr || record->m_parentIndex < 0 || !Object_Exists(record->m_parentIndex))
            return owner;
        const CObject* parent = Object_Data(record->m_parentIndex);
        if (PartnerCount(parent->m_index) != partnerCount)
            return owner;
        owner = parent->m_index;
    }
}

int32_t CPhysicsWorld::AllocateCategory(int32_t owner)
{
    const int32_t found = FindCategory(owner);
    if (found >= 0)
        return found;
    // An objectIndex of -1 marks a free slot. Slot 5 gets bit 32, and its mask starts empty until
    // partners are linked.
    for (int32_t slot = 0; slot < PHYSICS_CATEGORY_COUNT; ++slot)
        if (m_categories[slot].objectIndex == -1) {
            m_categories[slot] = {owner, 1u << slot, 0};
            return slot;
        }
    KKError("Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision "
            "overheads where possible.",
            Object_GetName(owner));
    return -1;
}

int32_t CPhysicsWorld::AssignCollisionCategory(int32_t object)
{
    std::vector<int32_t> partners;
    for (int32_t partner : Object_CollisionPartners(object))
        if (partner != -1)
            partners.push_back(partner);
    // An object without partners takes no slot, and its fixtures then get category 0 and mask 0.
    if (partners.empty())
        return -1;
    const int32_t owner = FindCategoryOwner(object, static_cast<int32_t>(partners.size()));
    const int32_t slot = AllocateCategory(owner);
    if (slot < 0)
        return -1;
    CollisionCategory& mine = m_categories[slot];
    // Links the slot with those its partners already own, in both directions. A partner that owns
    // no slot is passed over.
    for (int32_t partner : partners)
        for (int32_t t = 0; t < PHYSICS_CATEGORY_COUNT; ++t) {
            CollisionCategory& theirs = m_categories[t];
            if (theirs.objectIndex != partner)
                continue;
            // Tested before the masks change, or no widening would be seen. Slots 0 and 3 meeting
            // for the first time mark bits 1 and 8, so m_widenedCategories gains 9; meeting again
            // adds nothing.
            if ((mine.mask & theirs.bits) == 0)
                m_widenedCategories |= mine.bits;
            if ((theirs.mask & mine.bits) == 0)
                m_widenedCategories |= theirs.bits;
            mine.mask |= theirs.bits;
            theirs.mask |= mine.bits;
        }
    return slot;
}

// Fixtures hold their own copy of the filter, so a widened mask reaches existing ones only through
// this pass. It runs after a fixture is bound; if binding fails earlier, the marks wait for the
// next call.
void CPhysicsWorld::RefreshFilters()
{
    if (m_widenedCategories == 0)
        return;
    for (CPhysicsObject* object : m_objects) {
        if (object->m_categorySlot < 0 || object->m_pBody == nullptr)
            continue;
        const CollisionCategory& category = m_categories[object->m_categorySlot];
        if ((category.bits & m_widenedCategories) == 0)
            continue;
        // The fixture's own group is kept; only category and mask are written anew.
        for (const auto& fixture : object->m_pBody->Fixtures())
            fixture->SetFilter({category.bits, category.mask, fixture->Filter().group});
    }
    m_widenedCategories = 0;
}
