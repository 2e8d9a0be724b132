#pragma once
// The physics built-ins ("physics_world_create", ...).

void InitPhysicsFunctions();
