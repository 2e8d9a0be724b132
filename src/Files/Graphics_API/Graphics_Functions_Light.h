#pragma once
// The light built-ins: eight directional or point lights, the ambient colour and the lighting
// switch, kept for scripts (and user shaders) here and handed to the device for the lit program.

#include <cstdint>

struct RValue;
class CInstance;

void F_DrawLightDefineDirection(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DrawLightDefinePoint(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DrawLightEnable(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DrawLightGet(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DrawLightDefineAmbient(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DrawLightGetAmbient(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DrawSetLighting(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DrawGetLighting(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// The script-side lights, ambient colour and lighting switch back to zero.
void Lights_Reset();
