/*
 * Implements the script functions that choose shaders, write uniforms and ask about shaders and
 * textures. Arguments are checked and converted first; a uniform setter then goes through
 * PrepareUniformWrite, so that drawing already batched keeps its old values and the new ones reach
 * the shader chosen last. Choosing a shader records it as pending, and the answer of
 * Shader_SetPending decides whether it is applied at once. Illegal shader indices and unsuitable
 * arrays raise a script error, whereas an unusable texture value is passed over silently.
 */
#include "Files/Shader/Shader_Functions.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Graphics/Graphics_ShaderAsset.h"
#include "Files/Graphics/Graphics_Support_UserPrimitive.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Graphics_API/WinMetro/ShaderM.h"
#include "Files/Graphics_API/WinMetro/ShaderM_Uniforms.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"

#include <cstring>
#include <vector>

namespace {
constexpr const char* ILLEGAL_HANDLE = "Illegal shader handle";
// The limit is inclusive: 16384 still counts as an id without a texture, 16385 as nothing usable.
constexpr int64_t LARGEST_TEXTURE_ID = 16384;

// The asset of a shader index argument, or null with the illegal-handle error raised.
CShader* ShaderArgument(const RValue* args, int index)
{
    // Callers have to test for null even though the error is already raised; they then leave their
    // result as it was.
    const int32_t shader = KKGetInt32(args, index);
    if (!Shader_Exists(shader)) {
        KKError("%s", ILLEGAL_HANDLE);
        return nullptr;
    }
    return Shader_Get(shader);
}

// Submits the batch and applies a requested shader change, as every uniform setter does first.
void PrepareUniformWrite()
{
    // Batched vertices were issued under the old uniform values; if a value changed before they
    // were submitted, they would be drawn with the new one.
    GR_D3D_Flush();
    // Requests the pending shader once more to learn whether it still has to be applied; without
    // that, the values would go to the shader used before.
    if (Shader_SetPending(Shader_Pending()))
        Shader_Apply();
}

// The array of an array setter's second argument, raising the errors of a missing or empty one.
RefDynamicArrayOfRValue* ArrayArgument(const RValue* args, int32_t least)
{
    if (RValue_Kind(args[1]) != KIND_ARRAY || args[1].pArray == nullptr) {
        KKError("Illegal argument type");
        return nullptr;
    }
    // The least count is 1 for plain values and 16, one whole matrix, for matrices.
    if (args[1].pArray->GetLength() < least) {
        KKError("Illegal array count");
        return nullptr;
    }
    return args[1].pArray;
}

// What a texture argument names: a page (found), none (found, null page), or nothing usable.
bool ResolveTexture(int64_t value, TexturePage*& page)
{
    page = nullptr;
    PrimitiveTextureRef ref;
    if (GR_ResolvePrimitiveTexture(value, ref)) {
        page = ref.texture;
        return true;
    }
    // -1 and the ids of free slots name no texture; other values name nothing at all.
    return value >= -1 && value <= LARGEST_TEXTURE_ID;
}

// The handle and up to four values of shader_set_uniform_f and _i; the count is that of the values
// given, never more than the four held.
int32_t UniformValues(int32_t argumentCount, const RValue* args, int32_t& handle, double values[4])
{
    handle = argumentCount > 0 ? KKGetInt32(args, 0) : -1;
    // A handle and six values give count 4, the last two being ignored; a handle and two values
    // give count 2, with zeros in the other two places.
    const int32_t count = argumentCount - 1 < 4 ? argumentCount - 1 : 4;
    for (int32_t i = 0; i < 4; i++)
        values[i] = i < count ? KKGetReal(args, i + 1) : 0.0;
    return count < 0 ? 0 : count;
}

// The size of one texel in texture coordinates: a page 1024 wide gives 1/1024, about 0.00098. The
// extent is that of the whole page. Without a page, or with an extent of 0 or less, the result is
// 1.
void TexelSize(RValue* result, const RValue* args, bool width)
{
    TexturePage* page = nullptr;
    double size = 1.0;
    if (ResolveTexture(KKGetPtrOrInt(args, 0), page) && page != nullptr) {
        const int32_t extent = width ? page->width : page->height;
        if (extent > 0)
            size = 1.0 / extent;
    }
    RValue_SetNumber(result, size);
}
} // namespace

void F_ShaderSet(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    CShader* shader = nullptr;
    // An index of -1 leaves the pointer null, which requests no shader, while an illegal index
    // returns before the pending shader is touched.
    if (KKGetInt32(args, 0) != -1 && (shader = ShaderArgument(args, 0)) == nullptr)
        return;
    if (Shader_SetPending(shader))
        Shader_Apply();
}

void F_ShaderReset(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    // What is batched was issued under the shader being given up, so it is submitted first.
    GR_D3D_Flush();
    if (Shader_SetPending(nullptr))
        Shader_Apply();
}

void F_ShaderCurrent(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // This is the shader requested last, which need not have been applied yet.
    const CShader* shader = Shader_Pending();
    RValue_SetNumber(result, shader != nullptr ? static_cast<double>(shader->index) : -1.0);
}

void F_ShaderGetName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t index = KKGetInt32(args, 0);
    if (!Shader_Exists(index)) {
        KKError("Illegal shader index %d", index);
        return;
    }
    KKSetString(result, Shader_GetName(index));
}

// The lookup uses the asset given, so the shader does not have to be the current one.
void F_ShaderGetUniform(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (const CShader* shader = ShaderArgument(args, 0))
        RValue_SetNumber(result, GR_D3D_GetUniformIndex(shader, KKGetString(args, 1)));
}

void F_ShaderGetSamplerIndex(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (const CShader* shader = ShaderArgument(args, 0))
        RValue_SetNumber(result, GR_D3D_GetSamplerIndex(shader, KKGetString(args, 1)));
}

// The values are passed on as doubles, so turning them into integers is left to
// GR_D3D_SetUniformI.
void F_ShaderSetUniformI(RValue*, CInstance*, CInstance*, int32_t argumentCount, RValue* args)
{
    int32_t handle;
    double values[4];
    const int32_t count = UniformValues(argumentCount, args, handle, values);
    PrepareUniformWrite();
    GR_D3D_SetUniformI(handle, count, values);
}

void F_ShaderSetUniformIArray(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t handle = KKGetInt32(args, 0);
    // The array is checked before PrepareUniformWrite, so a bad argument raises its error without
    // breaking up the batch.
    RefDynamicArrayOfRValue* array = ArrayArgument(args, 1);
    if (array == nullptr)
        return;
    PrepareUniformWrite();
    std::vector<int32_t> values(static_cast<size_t>(array->GetLength()));
    // Each item is read as if it were an argument list of one, so items are converted by the same
    // routine as direct arguments.
    for (int32_t i = 0; i < array->GetLength(); i++)
        values[static_cast<size_t>(i)] = KKGetInt32(array->GetItem(i), 0);
    GR_D3D_SetUniformIArray(handle, array->GetLength(), values.data());
}

void F_ShaderSetUniformF(RValue*, CInstance*, CInstance*, int32_t argumentCount, RValue* args)
{
    int32_t handle;
    double values[4];
    const int32_t count = UniformValues(argumentCount, args, handle, values);
    PrepareUniformWrite();
    GR_D3D_SetUniformF(handle, count, values);
}

void F_ShaderSetUniformFArray(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t handle = KKGetInt32(args, 0);
    RefDynamicArrayOfRValue* array = ArrayArgument(args, 1);
    if (array == nullptr)
        return;
    PrepareUniformWrite();
    std::vector<float> values(static_cast<size_t>(array->GetLength()));
    for (int32_t i = 0; i < array->GetLength(); i++)
        values[static_cast<size_t>(i)] = KKGetFloat(array->GetItem(i), 0);
    GR_D3D_SetUniformFArray(handle, array->GetLength(), values.data());
}

void F_ShaderSetUniformMatrix(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t handle = KKGetInt32(args, 0);
    PrepareUniformWrite();
    // The script passes no matrix: the world matrix is copied as it stands now, and later changes
    // to it do not reach the uniform.
    Matrix world;
    GR_D3D_GetMatrix(MATRIX_WORLD, world);
    GR_D3D_SetUniformMatrix(handle, 1, world.m);
}

void F_ShaderSetUniformMatrixArray(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t handle = KKGetInt32(args, 0);
    RefDynamicArrayOfRValue* array = ArrayArgument(args, 16);
    if (array == nullptr)
        return;
    PrepareUniformWrite();
    // Rounds down to whole matrices: 40 values give 32, uploaded as two matrices, and the last 8
    // are ignored.
    const int32_t count = array->GetLength() / 16 * 16;
    std::vector<float> values(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; i++)
        values[static_cast<size_t>(i)] = KKGetFloat(array->GetItem(i), 0);
    GR_D3D_SetUniformMatrix(handle, count / 16, values.data());
}

void F_ShaderIsCompiled(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Reports the outcome stored with the asset; nothing is compiled by asking.
    if (const CShader* shader = ShaderArgument(args, 0))
        RValue_SetNumber(result, shader->hasError ? 0.0 : 1.0);
}

void F_ShadersAreSupported(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, 1.0);
}

void F_TextureSetStage(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t stage = KKGetInt32(args, 0);
    TexturePage* page = nullptr;
    // An unusable value leaves both the batch and the stage alone, whereas a value that names no
    // texture goes on as a null page.
    if (!ResolveTexture(KKGetPtrOrInt(args, 1), page))
        return;
    // Batched vertices would otherwise be drawn with the new texture.
    GR_D3D_Flush();
    GR_D3D_SetTexture(stage, page);
}

void F_TextureGetTexelWidth(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    TexelSize(result, args, true);
}

void F_TextureGetTexelHeight(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    TexelSize(result, args, false);
}
