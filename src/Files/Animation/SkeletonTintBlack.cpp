/*
 * Sends slots' dark colours to the drawing shader, skipping repeats. SkeletonTintBlack_Begin must
 * run first after a shader change, as SkeletonTintBlack_Slot uses the uniform index cached there.
 * The cache lasts between calls.
 */
#include "Files/Animation/SkeletonTintBlack.h"

#include "Files/Graphics_API/WinMetro/ShaderM.h"
#include "Files/Graphics_API/WinMetro/ShaderM_Uniforms.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Files/Animation/Skeleton/Skeleton.h"

namespace {
struct TintBlackCache {
    const CShader* shader = nullptr;
    int32_t uniform = -1;
    double sent[4] = {};
    bool stale = true;
};
TintBlackCache s_tint;
} // namespace

void SkeletonTintBlack_Begin()
{
    const CShader* current = Shader_Current();
    if (current == s_tint.shader)
        return;
    s_tint.shader = current;
    // The last values went to another shader, so the next slot sends even if its values are equal.
    s_tint.stale = true;
    s_tint.uniform = current != nullptr ? GR_D3D_GetUniformIndex(current, "zv_SpineTintBlackColour") : -1;
}

void SkeletonTintBlack_Slot(const skel::Slot& slot, float r, float g, float b, float alpha)
{
    if (s_tint.shader == nullptr || s_tint.uniform == -1)
        return;
    const skel::Color dark = slot.hasDark ? slot.dark : skel::Color{0, 0, 0, 0};
    const double values[4] = {r * dark.r, g * dark.g, b * dark.b, alpha};
    bool same = !s_tint.stale;
    for (int i = 0; same && i < 4; ++i)
        same = values[i] == s_tint.sent[i];
    if (same)
        return;
    // Triangles already batched must draw with the old value, so they go out before it changes.
    GR_D3D_Flush();
    for (int i = 0; i < 4; ++i)
        s_tint.sent[i] = values[i];
    GR_D3D_SetUniformF(s_tint.uniform, 4, values);
    s_tint.stale = false;
}
