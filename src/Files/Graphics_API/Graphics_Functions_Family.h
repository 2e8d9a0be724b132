#pragma once
// The parts of the matrix and gpu family, registered in this order by InitMatrixFunctions.

// matrix_get, matrix_set, the builders, matrix_multiply and matrix_transform_vertex.
void AddMatrixFunctions();
// draw_texture_flush and draw_flush.
void AddGpuFlushFunctions();
// The script matrix stack.
void AddMatrixStackFunctions();
// The render and sampler state setters and getters, the state stack and the whole-state map.
void AddGpuStateFunctions();
// The eight lights, the ambient colour and the lighting switch.
void AddLightFunctions();

// The script matrix stack back to the identity alone.
void MatrixStack_Clear();
// The script-side lights, ambient colour and lighting switch back to zero.
void Lights_Reset();
