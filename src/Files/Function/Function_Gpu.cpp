/*
 * Fills the script function table with the matrix, render-state and light built-ins, and empties
 * the lights and the script matrix stack at the same time. Registration runs in two stages: a base
 * set that is added for all games, then a larger set that is added only when the game is of the
 * newer format. Part of the second stage comes from tables of rows that a small loop registers,
 * and the rest is added by name. Only the two flush functions have their bodies here.
 */
#include "Files/Function/Function_Gpu.h"

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Graphics_API/Graphics_Functions_Gpu.h"
#include "Files/Graphics_API/Graphics_Functions_Light.h"
#include "Files/Graphics_API/Graphics_Functions_Matrix.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"

namespace {
// draw_texture_flush(): draws what the batcher holds and evicts every texture page that is neither
// kept nor a render target from the device; the debugger is told.
void F_DrawTextureFlush(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // Queued draws go out first because they may still use textures that the next call evicts.
    GR_D3D_Flush();
    GR_Texture_FlushAll(false);
    if (Debug_TagsWanted())
        Debug_AddTag(DEBUG_TAG_GRAPHICS, "Flushed all textures");
    // The script gets 0 back, so the call has a defined value when used in an expression.
    RValue_SetNumber(result, 0.0);
}

// draw_flush(): draws what the batcher holds.
void F_DrawFlush(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    GR_D3D_Flush();
    RValue_SetNumber(result, 0.0);
}

// Registers a table in row order, exactly as single Function_Add calls would. The span does not
// own its rows, so the table must outlive this call.
void AddRows(std::span<const GpuStateBuiltin> rows)
{
    for (const GpuStateBuiltin& row : rows)
        Function_Add(row.name, row.function, row.argumentCount);
}
} // namespace

void InitGpuFunctions()
{
    Function_Add("matrix_get", F_MatrixGet, 1);
    Function_Add("matrix_set", F_MatrixSet, 2);
    Function_Add("matrix_build_identity", F_MatrixBuildIdentity, 0);
    Function_Add("matrix_build", F_MatrixBuild, 9);
    Function_Add("matrix_build_lookat", F_MatrixBuildLookat, 9);
    Function_Add("matrix_build_projection_ortho", F_MatrixBuildProjectionOrtho, 4);
    Function_Add("matrix_build_projection_perspective", F_MatrixBuildProjectionPerspective, 4);
    Function_Add("matrix_build_projection_perspective_fov", F_MatrixBuildProjectionPerspectiveFov, 4);
    Function_Add("matrix_multiply", F_MatrixMultiply, 2);
    Function_Add("matrix_transform_vertex", F_MatrixTransformVertex, 4);
    Function_Add("draw_texture_flush", F_DrawTextureFlush, 0);
    Function_Add("draw_flush", F_DrawFlush, 0);
    // Both resets stand before the version test, so older games also start with cleared lights and
    // an empty stack although they get no functions for them here.
    Lights_Reset();
    MatrixStack_Clear();
    // Games of the older format see none of the stack, state and light functions.
    if (!Runner_IsNewerGame())
        return;
    Function_Add("matrix_stack_push", F_MatrixStackPush, 0);
    Function_Add("matrix_stack_pop", F_MatrixStackPop, 0);
    Function_Add("matrix_stack_set", F_MatrixStackSet, 1);
    Function_Add("matrix_stack_clear", F_MatrixStackClear, 0);
    Function_Add("matrix_stack_top", F_MatrixStackTop, 0);
    Function_Add("matrix_stack_is_empty", F_MatrixStackIsEmpty, 0);
    AddRows(Gpu_RenderSetters());
    Function_Add("gpu_set_blendmode", F_GpuSetBlendmode, 1);
    // Registered with -1 instead of a fixed argument count, as are the other setters below that do
    // so; the matching getters register 0.
    Function_Add("gpu_set_blendmode_ext", F_GpuSetBlendmodeExt, -1);
    Function_Add("gpu_set_blendmode_ext_sepalpha", F_GpuSetBlendmodeExtSepalpha, -1);
    // Both spellings share one function, so a change to its behaviour reaches scripts written
    // either way.
    Function_Add("gpu_set_colorwriteenable", F_GpuSetColourwriteenable, -1);
    Function_Add("gpu_set_colourwriteenable", F_GpuSetColourwriteenable, -1);
    Function_Add("gpu_set_fog", F_GpuSetFog, -1);
    AddRows(Gpu_RenderGetters());
    Function_Add("gpu_get_blendmode", F_GpuGetBlendmode, 0);
    Function_Add("gpu_get_blendmode_ext", F_GpuGetBlendmodeExt, 0);
    Function_Add("gpu_get_blendmode_ext_sepalpha", F_GpuGetBlendmodeExtSepalpha, 0);
    Function_Add("gpu_get_colorwriteenable", F_GpuGetColourwriteenable, 0);
    Function_Add("gpu_get_colourwriteenable", F_GpuGetColourwriteenable, 0);
    Function_Add("gpu_get_fog", F_GpuGetFog, 0);
    AddRows(Gpu_SamplerAccessors());
    Function_Add("gpu_push_state", F_GpuPushState, 0);
    Function_Add("gpu_pop_state", F_GpuPopState, 0);
    Function_Add("gpu_get_state", F_GpuGetState, 0);
    Function_Add("gpu_set_state", F_GpuSetState, 1);
    Function_Add("draw_light_define_direction", F_DrawLightDefineDirection, 5);
    Function_Add("draw_light_define_point", F_DrawLightDefinePoint, 6);
    Function_Add("draw_light_enable", F_DrawLightEnable, 2);
    Function_Add("draw_light_get", F_DrawLightGet, 1);
    Function_Add("draw_light_define_ambient", F_DrawLightDefineAmbient, 1);
    Function_Add("draw_light_get_ambient", F_DrawLightGetAmbient, 0);
    Function_Add("draw_set_lighting", F_DrawSetLighting, 1);
    Function_Add("draw_get_lighting", F_DrawGetLighting, 0);
}
