/*
 * Gives the built-ins one shared signature, in which script arguments arrive in args and an answer
 * goes into result. The definitions ignore self, other and argc, so the caller has to supply every
 * argument they read.
 */
#pragma once
// The sprite built-ins that make, change, save and delete sprites at run time; registered with the
// rest of the sprite topic.

#include <cstdint>

class CInstance;
struct RValue;

void F_SpriteAdd(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteReplace(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteDuplicate(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Writes nothing to result, and neither do merge, add-from-surface, set-alpha, save and
// save-strip; a caller that wants a defined value must set it beforehand.
void F_SpriteAssign(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteMerge(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteDelete(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteCreateFromSurface(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteAddFromSurface(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteSetAlphaFromSprite(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteSave(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteSaveStrip(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
