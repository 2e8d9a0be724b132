#pragma once
// The matrix, gpu-state and light built-ins ("matrix_get", "gpu_set_blendmode", "draw_light_enable", ...).

// Registers the family, and empties the script matrix stack and the lights.
void InitGpuFunctions();
