#pragma once
// Grid-free planners that move an instance toward a goal around other instances: a straight-line
// planner that stops at the first obstacle and a potential-field planner that turns away from
// obstacles within a limited angle. The step forms move the instance now; the path forms simulate
// the whole walk into a path and put the instance back as it was. Obstacles are every instance
// (obj -3 with checkall), solid instances (obj -3 without), or the instances of one object.

#include <cstdint>

class CInstance;
class CPath;

struct MotionPotentialSettings {
    float maxrot = 30.0f;
    float rotstep = 10.0f;
    float ahead = 3.0f;
    bool onspot = true;
};

const MotionPotentialSettings& Motion_GetPotentialSettings();
// Each number is raised to at least 1.
void Motion_PotentialSettings(float maxrot, float rotstep, float ahead, bool onspot);

// Degrees, 0 right and 90 up with screen y pointing down.
float Motion_PointDirection(float x1, float y1, float x2, float y2);
bool Motion_PotentialTryDirection(float dir, CInstance* instance, float speed, int32_t obj, bool checkall);

bool Motion_LinearStep(CInstance* instance, float xgoal, float ygoal, float stepsize, int32_t obj, bool checkall);
bool Motion_LinearPath(CInstance* instance, CPath* path, float xgoal, float ygoal, float stepsize, int32_t obj,
                       bool checkall);
bool Motion_PotentialStep(CInstance* instance, float xgoal, float ygoal, float stepsize, int32_t obj, bool checkall);
bool Motion_PotentialPath(CInstance* instance, CPath* path, float xgoal, float ygoal, float stepsize, float factor,
                          int32_t obj, bool checkall);
