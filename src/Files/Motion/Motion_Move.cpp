#include "Files/Motion/Motion_Move.h"

#include "Files/Code/Code_Error.h"
#include "Files/Object/Object_Collision.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_RoomInstances.h"

#include <climits>
#include <cmath>

namespace {
constexpr float kPi = 3.1415927f;

CInstance* SelfInstance(KKObjectBase* self)
{
    if (self == nullptr || self->m_objectKind != OBJECT_KIND_INSTANCE) {
        KKError("current self is not an instance");
        return nullptr;
    }
    return static_cast<CInstance*>(self);
}

// Round to nearest, ties to even; NaN gives the most negative integer and large values saturate.
int32_t RoundToInt(float value)
{
    if (std::isnan(value))
        return INT_MIN;
    const float rounded = std::nearbyint(value);
    if (rounded >= 2147483647.0f)
        return INT_MAX;
    if (rounded <= -2147483648.0f)
        return INT_MIN;
    return static_cast<int32_t>(rounded);
}

float Cos(float degrees)
{
    return std::cos(degrees * kPi / 180.0f);
}

float Sin(float degrees)
{
    return std::sin(degrees * kPi / 180.0f);
}

int32_t StepCount(float maximum)
{
    return maximum > 0.0f ? RoundToInt(maximum) : std::isnan(maximum) ? INT_MIN : 1000;
}
} // namespace

bool Command_PositionFree(KKObjectBase* self, float x, float y, bool all)
{
    if (self == nullptr || self->m_objectKind != OBJECT_KIND_INSTANCE || Run_RoomInstances == nullptr)
        return true;
    auto* instance = static_cast<CInstance*>(self);
    const float x0 = instance->m_x;
    const float y0 = instance->m_y;
    instance->m_x = x;
    instance->m_y = y;
    instance->Compute_BoundingBox(false);
    bool free = true;
    for (CInstance* other = Run_RoomInstances->m_pActiveHead; other != nullptr && free; other = other->m_pRoomNext) {
        if (other == instance || (other->m_instanceFlags & INSTANCE_SKIP_MASK) != 0)
            continue;
        if (!all && (other->m_instanceFlags & INSTANCE_SOLID) == 0)
            continue;
        free = !Collision_Instances(instance, other, true);
    }
    instance->m_x = x0;
    instance->m_y = y0;
    instance->Compute_BoundingBox(false);
    return free;
}

void Command_Bounce(KKObjectBase* self, bool advanced, bool all)
{
    CInstance* instance = SelfInstance(self);
    if (instance == nullptr)
        return;
    const auto free = [&](float x, float y) { return Command_PositionFree(instance, x, y, all); };
    bool collided = false;
    if (!free(instance->m_x, instance->m_y)) {
        instance->SetPosition(instance->m_xPrevious, instance->m_yPrevious);
        collided = true;
    }
    const float x0 = instance->m_x;
    const float y0 = instance->m_y;
    if (!advanced) {
        const float hspeed = instance->m_hspeed;
        const float vspeed = instance->m_vspeed;
        const bool fx = free(x0 + hspeed, y0);
        const bool fy = free(x0, y0 + vspeed);
        const bool fxy = free(x0 + hspeed, y0 + vspeed);
        if (!fx) {
            instance->SetHSpeed(-hspeed);
            if (!fy)
                instance->SetVSpeed(-vspeed);
        } else if (fy) {
            if (!fxy) {
                instance->SetHSpeed(-hspeed);
                instance->SetVSpeed(-vspeed);
            }
        } else {
            instance->SetVSpeed(-vspeed);
        }
        return;
    }
    const float speed = instance->m_speed;
    const float d = std::nearbyint(instance->m_direction / 10.0f) * 10.0f;
    float a = d;
    for (int32_t i = 0; i < 35; ++i) {
        a -= 10.0f;
        if (free(x0 + Cos(a) * speed, y0 - Sin(a) * speed))
            break;
        collided = true;
    }
    float b = d;
    bool foundCounter = false;
    for (int32_t i = 0; i < 35; ++i) {
        b += 10.0f;
        if (free(x0 + Cos(b) * speed, y0 - Sin(b) * speed)) {
            foundCounter = true;
            break;
        }
        collided = true;
    }
    if (foundCounter && !collided)
        return;
    instance->SetDirection(a + b + 180.0f - d);
}

void Command_MoveContact(KKObjectBase* self, float direction, float maximum, bool all)
{
    CInstance* instance = SelfInstance(self);
    if (instance == nullptr)
        return;
    const int32_t steps = StepCount(maximum);
    if (!Command_PositionFree(instance, instance->m_x, instance->m_y, all))
        return;
    const float dx = Cos(direction);
    const float dy = -Sin(direction);
    for (int32_t i = 1; i <= steps; ++i) {
        const float x = instance->m_x + dx;
        const float y = instance->m_y + dy;
        if (!Command_PositionFree(instance, x, y, all))
            return;
        instance->SetPosition(x, y);
    }
}

void Command_MoveOutside(KKObjectBase* self, float direction, float maximum, bool all)
{
    CInstance* instance = SelfInstance(self);
    if (instance == nullptr)
        return;
    const int32_t steps = StepCount(maximum);
    if (Command_PositionFree(instance, instance->m_x, instance->m_y, all))
        return;
    const float dx = Cos(direction);
    const float dy = -Sin(direction);
    for (int32_t i = 1; i <= steps; ++i) {
        instance->SetPosition(instance->m_x + dx, instance->m_y + dy);
        if (Command_PositionFree(instance, instance->m_x, instance->m_y, all))
            return;
    }
}

void Command_MoveSnap(KKObjectBase* self, float hsnap, float vsnap)
{
    CInstance* instance = SelfInstance(self);
    if (instance == nullptr)
        return;
    const float x = hsnap > 0.0f ? std::nearbyint(instance->m_x / hsnap) * hsnap : instance->m_x;
    const float y = vsnap > 0.0f ? std::nearbyint(instance->m_y / vsnap) * vsnap : instance->m_y;
    instance->SetPosition(x, y);
}

void Command_MoveTowardsPoint(KKObjectBase* self, float x, float y, float speed)
{
    if (self == nullptr || self->m_objectKind != OBJECT_KIND_INSTANCE)
        return;
    auto* instance = static_cast<CInstance*>(self);
    instance->SetHSpeed(x - instance->m_x);
    instance->SetVSpeed(y - instance->m_y);
    instance->SetSpeed(speed);
}
