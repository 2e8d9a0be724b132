#pragma once
// The particle built-ins ("part_type_create", ...).

void InitParticleFunctions();
