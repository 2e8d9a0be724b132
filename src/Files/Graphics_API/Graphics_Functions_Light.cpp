/*
 * Keeps a script-side copy of eight lights, the ambient colour and the lighting switch in
 * g_Lights, and the getters answer from that copy. Each setter writes the copy and then passes the
 * change on, to a GR_D3D_ light call or, for the switch, to the render-state manager. Defining a
 * light and enabling it are separate steps that may come in either order, since neither touches
 * what the other stores. A light index outside the table raises an error before anything is
 * changed.
 */
#include "Files/Graphics_API/Graphics_Functions_Light.h"

#include "Files/Code/Code_Array_Build.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Graphics_API/Graphics_Support_States.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"

#include <cmath>
#include <cstring>

namespace {
constexpr uint32_t LIGHT_COUNT = 8;
constexpr const char* INDEX_ERROR = "Light index out of range - must be between 0 and 7 (inclusive)";

// Directional and point data have separate fields, and each define call zeroes the set that its
// kind does not use.
struct ScriptLight {
    // The script's direction normalised and negated, with 1 in the fourth element.
    float direction[4];
    float positionRange[4];
    float colour[4];
    float enable;
    int32_t kind; // 0 directional, 1 point
};

struct ScriptLights {
    ScriptLight lights[LIGHT_COUNT];
    uint32_t ambient;
    bool lighting;
};

// Static storage starts at zero, so an untouched light reads as a disabled, black, directional
// one.
ScriptLights g_Lights;

// The light of the first argument, or null with the index error raised.
ScriptLight* LightArgument(const RValue* args, int32_t* index)
{
    *index = KKGetInt32(args, 0);
    // The cast turns a negative index into a huge one, -1 into 4294967295, so one comparison
    // rejects both ends.
    if (static_cast<uint32_t>(*index) >= LIGHT_COUNT) {
        KKError("%s", INDEX_ERROR);
        return nullptr;
    }
    return &g_Lights.lights[*index];
}

void SetScriptColour(ScriptLight& light, uint32_t colour)
{
    // Red sits in the lowest byte: 0x0000FF gives (1, 0, 0, 1). The top byte of the argument is
    // ignored.
    light.colour[0] = static_cast<float>(colour & 0xFF) / 255.0f;
    light.colour[1] = static_cast<float>(colour >> 8 & 0xFF) / 255.0f;
    light.colour[2] = static_cast<float>(colour >> 16 & 0xFF) / 255.0f;
    light.colour[3] = 1.0f;
}

uint32_t ColourByte(float value)
{
    // Truncates instead of rounding, so 0.5 gives 127; a NaN fails both comparisons and gives 0.
    const float scaled = value * 255.0f;
    return scaled >= 255.0f ? 255u : scaled > 0.0f ? static_cast<uint32_t>(scaled) : 0u;
}
} // namespace

void F_DrawLightDefineDirection(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    int32_t index = 0;
    ScriptLight* light = LightArgument(args, &index);
    if (light == nullptr)
        return;
    float n[3] = {KKGetFloat(args, 1), KKGetFloat(args, 2), KKGetFloat(args, 3)};
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A direction of length 0 has none: the light then shines nowhere instead of making NaNs.
    for (float& component : n)
        component = length > 0.0f ? component / length : 0.0f;
    const uint32_t colour = KKGetUint32(args, 4);
    light->kind = 0;
    // For (3, 0, 4) the length is 5 and n is (0.6, 0, 0.8): the copy holds (-0.6, 0, -0.8, 1),
    // while the device call below gets n without the reversal.
    const float direction[4] = {-n[0], -n[1], -n[2], 1.0f};
    std::memcpy(light->direction, direction, sizeof direction);
    std::memset(light->positionRange, 0, sizeof light->positionRange);
    SetScriptColour(*light, colour);
    GR_D3D_SetDirectionalLight(index, n[0], n[1], n[2], colour | 0xFF000000u);
}

void F_DrawLightDefinePoint(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    int32_t index = 0;
    ScriptLight* light = LightArgument(args, &index);
    if (light == nullptr)
        return;
    const float x = KKGetFloat(args, 1), y = KKGetFloat(args, 2), z = KKGetFloat(args, 3), range = KKGetFloat(args, 4);
    const uint32_t colour = KKGetUint32(args, 5);
    light->kind = 1;
    std::memset(light->direction, 0, sizeof light->direction);
    const float positionRange[4] = {x, y, z, range};
    std::memcpy(light->positionRange, positionRange, sizeof positionRange);
    SetScriptColour(*light, colour);
    GR_D3D_SetPointLight(index, x, y, z, range, colour);
}

void F_DrawLightEnable(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    int32_t index = 0;
    ScriptLight* light = LightArgument(args, &index);
    if (light == nullptr)
        return;
    const bool on = KKGetBool(args, 1);
    light->enable = on ? 1.0f : 0.0f;
    GR_D3D_EnableLight(index, on);
}

void F_DrawLightGet(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc != 1) {
        KKError("draw_light_get() - wrong number of arguments - should take light index");
        return;
    }
    const auto index = static_cast<uint32_t>(KKGetInt32(args, 0));
    if (index >= LIGHT_COUNT) {
        KKError("draw_light_get() - light index out of range");
        return;
    }
    const ScriptLight& light = g_Lights.lights[index];
    // Elements 2 to 5 of the returned array depend on the kind: x, y, z and range for a point
    // light, otherwise the reversed direction and its 1.
    const float* place = light.kind == 1 ? light.positionRange : light.direction;
    // Repacked with red lowest. The top byte is 255 once the light has been defined and 0 before
    // that.
    const uint32_t colour = ColourByte(light.colour[0]) | ColourByte(light.colour[1]) << 8 |
                            ColourByte(light.colour[2]) << 16 | ColourByte(light.colour[3]) << 24;
    CreateArrayOfReals(result, 7, double{light.enable}, double(light.kind), double{place[0]}, double{place[1]},
                       double{place[2]}, double{place[3]}, double(colour));
}

void F_DrawLightDefineAmbient(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    g_Lights.ambient = KKGetUint32(args, 0);
    GR_D3D_SetAmbientLight(g_Lights.ambient);
}

void F_DrawLightGetAmbient(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, g_Lights.ambient);
}

void F_DrawSetLighting(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    g_Lights.lighting = KKGetBool(args, 0);
    g_RenderStateManager.SetLighting(g_Lights.lighting);
}

void F_DrawGetLighting(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, g_Lights.lighting ? 1.0 : 0.0);
}

void Lights_Reset()
{
    // Clears the script-side copy only; no device or render-state call is made here.
    g_Lights = ScriptLights{};
}
