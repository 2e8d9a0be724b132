/*
 * Enters the shader built-ins, and three texture ones that go with them, in the function registry.
 * Each entry ties a script name to a handler from Shader_Functions.h, which does the work when
 * called.
 */
#include "Files/Function/Function_Shader.h"

#include "Files/Code/Code_Function.h"
#include "Files/Shader/Shader_Functions.h"

void InitShaderFunctions()
{
    Function_Add("shader_set", F_ShaderSet, 1);
    Function_Add("shader_reset", F_ShaderReset, 1);
    Function_Add("shader_current", F_ShaderCurrent, 0);
    Function_Add("shader_get_name", F_ShaderGetName, 1);
    Function_Add("shader_get_uniform", F_ShaderGetUniform, 2);
    Function_Add("shader_get_sampler_index", F_ShaderGetSamplerIndex, 2);
    // This entry and shader_set_uniform_f pass -1, which cannot be a count, so the registration
    // does not fix how many values follow. Their array forms are registered with 2.
    Function_Add("shader_set_uniform_i", F_ShaderSetUniformI, -1);
    Function_Add("shader_set_uniform_i_array", F_ShaderSetUniformIArray, 2);
    Function_Add("shader_set_uniform_f", F_ShaderSetUniformF, -1);
    Function_Add("shader_set_uniform_f_array", F_ShaderSetUniformFArray, 2);
    Function_Add("shader_set_uniform_matrix", F_ShaderSetUniformMatrix, 1);
    Function_Add("shader_set_uniform_matrix_array", F_ShaderSetUniformMatrixArray, 2);
    Function_Add("shader_is_compiled", F_ShaderIsCompiled, 1);
    Function_Add("shaders_are_supported", F_ShadersAreSupported, 0);
    Function_Add("texture_set_stage", F_TextureSetStage, 2);
    Function_Add("texture_get_texel_width", F_TextureGetTexelWidth, 1);
    Function_Add("texture_get_texel_height", F_TextureGetTexelHeight, 1);
}
