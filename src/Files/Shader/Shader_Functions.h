/*
 * Declares functions of one common signature, in which args holds the script's argc arguments and
 * result receives the answer of a query. A script looks up a handle by name, chooses the shader
 * and then passes the handle to the setters, which write to the shader chosen last.
 */
#pragma once
// The shader built-ins: choosing the shader that draws, its uniforms and samplers by name, the six
// uniform setters, whether a shader compiled, and the texture stages and texel sizes.

#include <cstdint>

struct RValue;
class CInstance;

// Index -1 chooses no shader, as F_ShaderReset does.
void F_ShaderSet(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ShaderReset(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ShaderCurrent(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ShaderGetName(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ShaderGetUniform(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ShaderGetSamplerIndex(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Takes a handle and up to four values; further ones are ignored.
void F_ShaderSetUniformI(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ShaderSetUniformIArray(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ShaderSetUniformF(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ShaderSetUniformFArray(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Takes only a handle; the matrix is the current world matrix.
void F_ShaderSetUniformMatrix(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Needs at least 16 values; an incomplete last matrix is dropped.
void F_ShaderSetUniformMatrixArray(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ShaderIsCompiled(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ShadersAreSupported(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TextureSetStage(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TextureGetTexelWidth(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TextureGetTexelHeight(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
