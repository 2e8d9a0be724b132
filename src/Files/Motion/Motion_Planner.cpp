/*
 * Moves an instance toward a goal past obstacles, either by one step now or by simulating a whole
 * walk into a path. The collision queries work on the instance itself, so the path forms really
 * move it, record its positions, and put it back through SavedPlace before they return. Linear
 * planning tries a single straight step and gives up where it is blocked. Potential planning fans
 * out around the goal direction and takes the first heading that passes
 * Motion_PotentialTryDirection. The turning limits sit in s_settings, which is shared by every
 * potential call.
 */
#include "Files/Motion/Motion_Planner.h"

#include "Files/Object/Object_CollisionQuery.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Iterator.h"
#include "Files/Path/Path_Main.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kPathSpeed = 100.0f;
// Lets a potential walk turn on the spot for a while before it counts as stuck.
constexpr int kMostUnchangedLengths = 100;

MotionPotentialSettings s_settings;

bool PlaceIsFree(CInstance* instance, float x, float y, int32_t obj, bool checkall)
{
    // checkall matters only for TARGET_ALL; with a specific object, solidity plays no part.
    if (obj == TARGET_ALL)
        return checkall ? Command_PlaceEmpty(instance, x, y, TARGET_ALL) : Command_PlaceFree(instance, x, y);
    return !Command_PlaceMeeting(instance, x, y, obj);
}

void MoveTo(CInstance* instance, float x, float y)
{
    // The direction must be taken before the move: afterwards both points coincide and
    // Motion_PointDirection would give 0.
    instance->SetDirection(Motion_PointDirection(instance->m_x, instance->m_y, x, y));
    instance->SetPosition(x, y);
}

bool AtGoal(const CInstance* instance, float xgoal, float ygoal)
{
    // Exact comparison works because a final step sets the goal's own coordinates instead of a
    // computed sum.
    return instance->m_x == xgoal && instance->m_y == ygoal;
}

float DistanceTo(const CInstance* instance, float x, float y)
{
    return std::sqrt((x - instance->m_x) * (x - instance->m_x) + (y - instance->m_y) * (y - instance->m_y));
}

float Normalised(float degrees)
{
    // Brings an angle into 0 up to but not including 360: -30 becomes 330 and 370 becomes 10.
    while (degrees < 0.0f)
        degrees += 360.0f;
    while (degrees >= 360.0f)
        degrees -= 360.0f;
    return degrees;
}

// One linear step toward the goal; true when the step reaches the goal (moved there or not).
bool LinearStep(CInstance* instance, float xgoal, float ygoal, float stepsize, int32_t obj, bool checkall)
{
    const float d = DistanceTo(instance, xgoal, ygoal);
    // Also covers a distance of zero, so the divisions below are not reached with d at 0 for a
    // positive step.
    const bool reaches = stepsize >= d;
    // Scales the offset to the goal: from (0, 0) to (30, 40) the distance is 50, so a step of 5
    // leads to (3, 4).
    const float x = reaches ? xgoal : instance->m_x + (xgoal - instance->m_x) * stepsize / d;
    const float y = reaches ? ygoal : instance->m_y + (ygoal - instance->m_y) * stepsize / d;
    if (PlaceIsFree(instance, x, y, obj, checkall))
        MoveTo(instance, x, y);
    return reaches;
}

// The direction search of one potential step; turns on the spot when no direction works.
void PotentialSearch(CInstance* instance, float xgoal, float ygoal, float stepsize, int32_t obj, bool checkall)
{
    const float dir = Motion_PointDirection(instance->m_x, instance->m_y, xgoal, ygoal);
    // Widens the fan alternately to both sides, clockwise first. With a rotstep of 10 the order is
    // dir, dir - 10, dir + 10, dir - 20 and so on up to 170 away. The loop ends because rotstep is
    // kept at 1 or more.
    for (float a = 0.0f; a < 180.0f; a += s_settings.rotstep) {
        if (Motion_PotentialTryDirection(dir - a, instance, stepsize, obj, checkall) ||
            Motion_PotentialTryDirection(dir + a, instance, stepsize, obj, checkall))
            return;
    }
    // Nothing was free within maxrot of the current facing. Turning without moving brings other
    // headings within reach of the next call.
    if (s_settings.onspot)
        instance->SetDirection(instance->m_direction + s_settings.maxrot);
}

// Remembers an instance's position and direction and puts them back.
struct SavedPlace {
    // There is no restore on destruction, so a planner must call Restore on each way out after the
    // walk has begun.
    explicit SavedPlace(CInstance* instance)
        : instance(instance), x(instance->m_x), y(instance->m_y), direction(instance->m_direction)
    {
    }
    void Restore() const
    {
        instance->SetDirection(direction);
        instance->SetPosition(x, y);
    }
    CInstance* instance;
    float x, y, direction;
};

void StartPath(CPath* path, const CInstance* instance)
{
    // Drops earlier points, so the result starts at the instance's present position.
    path->Clear();
    path->SetKind(0);
    path->SetClosed(false);
    path->AddPoint(instance->m_x, instance->m_y, kPathSpeed);
}
} // namespace

const MotionPotentialSettings& Motion_GetPotentialSettings()
{
    return s_settings;
}

void Motion_PotentialSettings(float maxrot, float rotstep, float ahead, bool onspot)
{
    s_settings.maxrot = std::max(1.0f, maxrot);
    // A rotstep of 0 would keep the search loop in PotentialSearch from ending.
    s_settings.rotstep = std::max(1.0f, rotstep);
    // At 1 or more, the look-ahead probe is never nearer than the step itself.
    s_settings.ahead = std::max(1.0f, ahead);
    s_settings.onspot = onspot;
}

float Motion_PointDirection(float x1, float y1, float x2, float y2)
{
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    // Vertical cases are settled here; two equal points give 0.
    if (dx == 0.0f)
        return dy > 0.0f ? 270.0f : dy < 0.0f ? 90.0f : 0.0f;
    const float a = std::atan2(dy, dx) * 180.0f / kPi;
    // atan2 sees y growing downwards, so its sign is flipped: (0, 0) to (1, 1) gives 45 and
    // returns 315, while (1, -1) gives -45 and returns 45.
    return a <= 0.0f ? -a : 360.0f - a;
}

bool Motion_PotentialTryDirection(float dir, CInstance* instance, float speed, int32_t obj, bool checkall)
{
    // Takes the shorter way round the circle: 350 against 10 differs by 340, which becomes 20 and
    // passes a maxrot of 30.
    float difference = std::fabs(Normalised(dir) - Normalised(instance->m_direction));
    if (difference > 180.0f)
        difference = 360.0f - difference;
    if (difference > s_settings.maxrot)
        return false;
    const float r = dir * kPi / 180.0f;
    // Two places are tested, the look-ahead point and the landing point, not the stretch between
    // them. With speed 4 and ahead 3 the probe lies 12 away. The instance changes only when both
    // are free.
    const float reach = speed * s_settings.ahead;
    if (!PlaceIsFree(instance, instance->m_x + std::cos(r) * reach, instance->m_y - std::sin(r) * reach, obj, checkall))
        return false;
    const float x = instance->m_x + std::cos(r) * speed;
    const float y = instance->m_y - std::sin(r) * speed;
    if (!PlaceIsFree(instance, x, y, obj, checkall))
        return false;
    instance->SetDirection(dir);
    instance->SetPosition(x, y);
    return true;
}

bool Motion_LinearStep(CInstance* instance, float xgoal, float ygoal, float stepsize, int32_t obj, bool checkall)
{
    if (AtGoal(instance, xgoal, ygoal))
        return true;
    return LinearStep(instance, xgoal, ygoal, stepsize, obj, checkall);
}

bool Motion_LinearPath(CInstance* instance, CPath* path, float xgoal, float ygoal, float stepsize, int32_t obj,
                       bool checkall)
{
    // Written as a negation so that a NaN step size is refused too. The path is left untouched
    // here.
    if (path == nullptr || !(stepsize > 0.0f))
        return false;
    const SavedPlace saved(instance);
    StartPath(path, instance);
    // Every step that does not reach the goal moves the full step size, so the walk ends.
    while (!AtGoal(instance, xgoal, ygoal)) {
        const float x = instance->m_x;
        const float y = instance->m_y;
        // Reaching the goal ends the walk before the blocked test below, so an occupied goal still
        // counts as reached.
        if (LinearStep(instance, xgoal, ygoal, stepsize, obj, checkall))
            break;
        // An unchanged position means the step was blocked. The path keeps the points gathered so
        // far.
        if (instance->m_x == x && instance->m_y == y) {
            saved.Restore();
            return false;
        }
        path->AddPoint(instance->m_x, instance->m_y, kPathSpeed);
    }
    path->AddPoint(xgoal, ygoal, kPathSpeed);
    saved.Restore();
    return true;
}

bool Motion_PotentialStep(CInstance* instance, float xgoal, float ygoal, float stepsize, int32_t obj, bool checkall)
{
    if (AtGoal(instance, xgoal, ygoal))
        return true;
    if (DistanceTo(instance, xgoal, ygoal) <= stepsize) {
        if (PlaceIsFree(instance, xgoal, ygoal, obj, checkall))
            MoveTo(instance, xgoal, ygoal);
        // Within one step of the goal the answer is true even if the goal is occupied and the
        // instance stayed put.
        return true;
    }
    PotentialSearch(instance, xgoal, ygoal, stepsize, obj, checkall);
    return false;
}

bool Motion_PotentialPath(CInstance* instance, CPath* path, float xgoal, float ygoal, float stepsize, float factor,
                          int32_t obj, bool checkall)
{
    if (path == nullptr || !(factor >= 1.0f) || !(stepsize > 0.0f))
        return false;
    const SavedPlace saved(instance);
    // Bounds the detour: a goal 200 away with factor 3 allows a path of up to 600.
    const float limit = DistanceTo(instance, xgoal, ygoal) * factor;
    StartPath(path, instance);
    bool result = false;
    int unchanged = 0;
    float previousLength = path->GetLength();
    // The walk ends once the path grows past the limit or stops growing for long enough.
    while (true) {
        if (AtGoal(instance, xgoal, ygoal)) {
            path->AddPoint(xgoal, ygoal, kPathSpeed);
            result = true;
            break;
        }
        if (DistanceTo(instance, xgoal, ygoal) <= stepsize) {
            if (PlaceIsFree(instance, xgoal, ygoal, obj, checkall))
                MoveTo(instance, xgoal, ygoal);
            path->AddPoint(xgoal, ygoal, kPathSpeed);
            result = true;
            break;
        }
        PotentialSearch(instance, xgoal, ygoal, stepsize, obj, checkall);
        path->AddPoint(instance->m_x, instance->m_y, kPathSpeed);
        const float length = path->GetLength();
        if (length > limit)
            break;
        // Turning on the spot adds the same point again, so the length stands still. The 101st
        // such step in a row gives up, and any growth restarts the count.
        if (length == previousLength) {
            if (++unchanged > kMostUnchangedLengths)
                break;
        } else {
            unchanged = 0;
        }
        previousLength = length;
    }
    saved.Restore();
    return result;
}
