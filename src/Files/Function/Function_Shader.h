#pragma once
// The shader built-ins ("shader_set", "shader_set_uniform_f", "texture_set_stage", ...).

void InitShaderFunctions();
