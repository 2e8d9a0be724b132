#pragma once
// The matrix and gpu, shader and vertex-format built-ins ("matrix_get", "shader_set", "vertex_format_begin", ...).

void InitMatrixFunctions();
void InitShaderFunctions();
void InitVertexFormatFunctions();
