#pragma once
// The current game shader of the renderer and the uniform writers: the shader scripts asked for
// (pending) and the one whose program draws (current), the built-in uniforms written when a shader
// becomes current, and the rules by which values reach a program's constant-buffer shadow bytes.

#include <cstdint>

struct CShader;
struct ShaderProgram;

// Makes the pending shader current: submits the batch, raises a stored compilation error, sets
// the base-texture stage and writes the built-in uniforms.
void Shader_Apply();
// Requests a shader (none: the built-in programs) without applying it; true when a change is now
// waiting to be applied.
bool Shader_SetPending(CShader* shader);
CShader* Shader_Pending();
CShader* Shader_Current();
// The program that draws now, or null for the built-in programs.
ShaderProgram* Shader_CurrentProgram();
// The sampler stage that gets each batch's texture: 0 without a game shader, -1 when the shader
// declares no base texture.
int32_t Shader_BaseTextureStage();
// Writes zv_Matrices of the current shader from the matrix slots (called when a slot changes).
void Shader_WriteMatrices();
// The assets are about to be freed: the built-in programs draw from now on.
void Shader_ForgetAssets();

// Uniform writers on the current shader's program; false when nothing was handed on.
bool GR_D3D_SetUniformF(int32_t handle, int32_t count, const double values[4]);
bool GR_D3D_SetUniformI(int32_t handle, int32_t count, const double values[4]);
bool GR_D3D_SetUniformFArray(int32_t handle, int32_t count, const float* values);
bool GR_D3D_SetUniformIArray(int32_t handle, int32_t count, const int32_t* values);
bool GR_D3D_SetUniformMatrix(int32_t handle, int32_t count, const float* matrices);
// The common writer: byteCount bytes into the uniform at position in the program's list.
bool GR_D3D_SetUniformData(ShaderProgram* program, int32_t position, const void* bytes, uint32_t byteCount);
