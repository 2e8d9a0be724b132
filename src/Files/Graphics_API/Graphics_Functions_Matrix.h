#pragma once
// The matrix built-ins: the device's view, projection and world matrices as arrays of 16 numbers,
// the matrix builders and products, and the script matrix stack of accumulated transforms, which is
// kept apart from the device matrices and from the world stack.

#include <cstdint>

struct RValue;
class CInstance;

void F_MatrixGet(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MatrixSet(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MatrixBuildIdentity(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MatrixBuild(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MatrixBuildLookat(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MatrixBuildProjectionOrtho(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MatrixBuildProjectionPerspective(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MatrixBuildProjectionPerspectiveFov(RValue* result, CInstance* self, CInstance* other, int32_t argc,
                                           RValue* args);
void F_MatrixMultiply(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MatrixTransformVertex(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MatrixStackPush(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MatrixStackPop(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MatrixStackSet(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MatrixStackClear(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MatrixStackTop(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MatrixStackIsEmpty(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// The script matrix stack back to the identity alone.
void MatrixStack_Clear();
