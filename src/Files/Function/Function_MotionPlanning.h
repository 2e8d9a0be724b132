#pragma once
// The mp_linear_*, mp_potential_* and mp_grid_* built-ins.

void InitMotionPlanningFunctions();
