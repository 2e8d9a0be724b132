// A filter's drawing around its layer: the begin redirects a single layer into a transparent pooled
// surface; the end draws that surface, or the whole target, through the filter's shader with the
// built-in uniforms and the parameters set, and puts every state it touched back.

#include "Files/Shader/EffectsManager_Instance.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Graphics/Graphics_Support_Camera.h"
#include "Files/Graphics/Graphics_Support_CameraManager.h"
#include "Files/Graphics/Graphics_Support_GUI.h"
#include "Files/Graphics/Graphics_Support_UserPrimitive.h"
#include "Files/Graphics_API/Graphics_Support_Colour.h"
#include "Files/Graphics_API/Graphics_Support_States.h"
#include "Files/Graphics_API/Graphics_Surface.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Graphics_API/WinMetro/ShaderM_Uniforms.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Files/Object/Object_Event.h"
#include "Files/Shader/EffectsManager_Info.h"
#include "Files/Shader/EffectsManager_TempSurfaces.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"

#include <cstdint>
#include <vector>

namespace {
// Render-state keys and values of the state manager.
constexpr uint32_t kZTest = 1, kZWrite = 4, kSourceBlend = 6, kDestinationBlend = 7, kCullMode = 8, kBlendEnable = 12,
                   kColourWrite = 24, kSeparateAlpha = 33, kSourceBlendAlpha = 34, kDestinationBlendAlpha = 35;
constexpr uint32_t kBlendOne = 2, kBlendSourceAlpha = 5, kBlendInverseSourceAlpha = 6,
                   kBlendInverseDestinationAlpha = 8;
// Sampler-state fields and values.
constexpr uint32_t kMagFilter = 0, kMinFilter = 1, kAddressU = 2, kAddressV = 3;
constexpr uint32_t kAddressWrap = 0, kAddressClamp = 1, kFilterPoint = 0, kFilterLinear = 1;

// Draw events with a number other than 0 run no filter. The begin and the end both test this, so
// they agree on when to act.
bool InPlainDrawEvent()
{
    return g_CurrentEventType == EVENT_DRAW && g_CurrentEventNumber == 0;
}

// A host without the property counts as false, so its filter works on the whole target.
bool SingleLayerOnly(FilterHost* host)
{
    if (!host->HasProperty("zvAffectsSingleLayerOnly"))
        return false;
    return KKGetBool(host->FindProperty("zvAffectsSingleLayerOnly"), 0);
}

// The result of Shader_SetPending decides whether an apply follows. Null drops the shader, as the
// copy back in FilterHost_LayerEnd needs.
void ApplyShader(CShader* shader)
{
    if (Shader_SetPending(shader))
        Shader_Apply();
}

void SetIdentityMatrices()
{
    Matrix identity;
    Matrix::SetIdentity(identity);
    GR_D3D_SetMatrices(&identity, &identity, &identity);
}

// count is the number of components to send; the rest of the four values are zero padding. A width
// and height pass 2, a time passes 1.
void SetUniform(int32_t handle, double x, double y = 0.0, int32_t count = 1)
{
    const double values[4] = {x, y, 0.0, 0.0};
    GR_D3D_SetUniformF(handle, count, values);
}

// Turns a size into the extent of one texel, 640 into 0.0015625, and gives 0 for an empty size
// instead of dividing by zero.
double Reciprocal(double size)
{
    return size > 0 ? 1.0 / size : 0.0;
}

// Covers the whole target with the surface under identity matrices.
void DrawCovering(int32_t surface, int32_t width, int32_t height)
{
    // Under identity matrices the target spans -1 to 1 on both axes. A surface 640 wide, scaled by
    // 2/640, covers 2 units from -1 rightwards; the negative vertical scale runs from 1 down to
    // -1.
    GR_Surface_Draw(surface, -1.0f, 1.0f, 2.0f / static_cast<float>(width), -2.0f / static_cast<float>(height), 0.0f,
                    0xFFFFFF, 1.0f);
    // Flushed at once, because the caller goes on to change target, shader and states, which must
    // not affect this draw.
    GR_D3D_Flush();
}

// A sampler parameter names a sprite: frame 0 of a bitmap sprite is bound at the sampler's stage
// with its size uniforms and the parameter's wrap and filter settings.
void SetSamplerParameter(const FilterHost* host, size_t index, const EffectParameterInfo& info, const RValue* value)
{
    const CSprite* sprite = Sprite_Data(KKGetInt32(value, 0));
    if (sprite == nullptr || sprite->m_type == SPRITE_TYPE_VECTOR || sprite->m_type == SPRITE_TYPE_SKELETON)
        return;
    const int32_t stage = host->m_parameterHandles[index];
    const SpriteTextureRef frame = sprite->GetTexture(0);
    // A texture entry travels as its address inside the integer; without one the numeric texture
    // id is used.
    const int64_t texture =
        frame.entry != nullptr ? static_cast<int64_t>(reinterpret_cast<uintptr_t>(frame.entry)) : frame.textureId;
    PrimitiveTextureRef resolved;
    // Draws already batched have to go out before the texture of the stage changes under them.
    GR_D3D_Flush();
    GR_D3D_SetTexture(stage, GR_ResolvePrimitiveTexture(texture, resolved) ? resolved.texture : nullptr);
    SetUniform(host->m_dimensionHandles[index], sprite->m_width, sprite->m_height, 2);
    SetUniform(host->m_texelSizeHandles[index], Reciprocal(sprite->m_width), Reciprocal(sprite->m_height), 2);
    // Without a stage there is no sampler to set, and the cast below would turn -1 into
    // 4294967295.
    if (stage < 0)
        return;
    const auto sampler = static_cast<uint32_t>(stage);
    const uint32_t address = info.repeat ? kAddressWrap : kAddressClamp;
    const uint32_t filter = info.filter ? kFilterLinear : kFilterPoint;
    g_RenderStateManager.SetSamplerState(sampler, kAddressU, address);
    g_RenderStateManager.SetSamplerState(sampler, kAddressV, address);
    g_RenderStateManager.SetSamplerState(sampler, kMagFilter, filter);
    g_RenderStateManager.SetSamplerState(sampler, kMinFilter, filter);
}

// Each parameter the host holds as a member goes to its uniform, as one value or as an array.
void SetParameters(FilterHost* host)
{
    const EffectInfo* description = host->m_pDescription;
    // Handles and parameters are paired by position, so lists of different length cannot be
    // matched and nothing is set.
    if (description == nullptr || host->m_parameterHandles.size() != description->parameters.size())
        return;
    for (size_t i = 0; i < description->parameters.size(); ++i) {
        const EffectParameterInfo& info = description->parameters[i];
        // A parameter without a name, or one the host does not hold, leaves its uniform as it is.
        if (!info.name || !host->HasProperty(info.name->c_str()))
            continue;
        const RValue* value = host->FindProperty(info.name->c_str());
        const int32_t handle = host->m_parameterHandles[i];
        const bool isFloat = info.type == EFFECT_PARAMETER_FLOAT;
        const bool isInteger = info.type == EFFECT_PARAMETER_INT || info.type == EFFECT_PARAMETER_BOOL;
        // Array items are converted one by one into a contiguous buffer of the uniform's element
        // type. An array held for a sampler parameter fits neither branch and is ignored.
        if (RValue_Kind(*value) == KIND_ARRAY && value->pArray != nullptr) {
            RefDynamicArrayOfRValue* array = value->pArray;
            const int32_t length = array->GetLength();
            if (isFloat) {
                std::vector<float> floats(static_cast<size_t>(length));
                for (int32_t k = 0; k < length; ++k)
                    floats[static_cast<size_t>(k)] = KKGetFloat(array->GetItem(k), 0);
                GR_D3D_SetUniformFArray(handle, length, floats.data());
            } else if (isInteger) {
                std::vector<int32_t> integers(static_cast<size_t>(length));
                for (int32_t k = 0; k < length; ++k)
                    integers[static_cast<size_t>(k)] = KKGetInt32(array->GetItem(k), 0);
                GR_D3D_SetUniformIArray(handle, length, integers.data());
            }
        } else if (isFloat) {
            SetUniform(handle, KKGetReal(value, 0));
        } else if (isInteger) {
            const double values[4] = {KKGetReal(value, 0), 0.0, 0.0, 0.0};
            GR_D3D_SetUniformI(handle, 1, values);
        } else if (info.type == EFFECT_PARAMETER_SAMPLER) {
            SetSamplerParameter(host, i, info, value);
        }
    }
}
} // namespace

void FilterHost_LayerBegin(FilterHost* host)
{
    if (!InPlainDrawEvent() || host == nullptr || host->Shader() == nullptr || !SingleLayerOnly(host))
        return;
    const int32_t target = GR_Surface_GetTarget();
    // The pooled surface has to be as large as what the layer would be drawn on: the bound
    // surface, or the back buffer when there is none.
    const bool onSurface = target >= 0 && GR_Surface_Exists(target);
    const int32_t width = onSurface ? GR_Surface_GetWidth(target) : GR_Display_GetBackBufferWidth();
    const int32_t height = onSurface ? GR_Surface_GetHeight(target) : GR_Display_GetBackBufferHeight();
    // m_tempSurface also tells FilterHost_LayerEnd which path to take: 0 or above means a
    // redirected layer, a negative value means the whole target is filtered.
    host->m_tempSurface = FX_AcquireTempSurface(width, height);
    if (host->m_tempSurface < 0)
        return;
    // Binding the new target changes the view, so a clone made beforehand keeps the camera's old
    // values for the restore below.
    CCamera* camera = g_CameraManager.GetActiveCamera();
    CCamera* clone = camera != nullptr ? g_CameraManager.CloneCamera(camera->m_id) : nullptr;
    if (!GR_Surface_SetTarget(0, host->m_tempSurface)) {
        FX_ReleaseTempSurface(host->m_tempSurface);
        host->m_tempSurface = -1;
    } else {
        GR_Draw_ClearAlpha(0x000000, 0.0);
    }
    // The surface target brought its own view: the camera's comes back.
    if (clone != nullptr) {
        if (host->m_tempSurface >= 0) {
            GR_Camera_SetViewRect(clone->m_viewX, clone->m_viewY, clone->m_viewWidth, clone->m_viewHeight,
                                  clone->m_angle, camera);
            clone->ApplyMatrices();
        }
        // Reached after a failed redirect too, so the clone does not stay behind in the camera
        // manager.
        g_CameraManager.DestroyCamera(clone->m_id);
    }
    // Leaves before PushStates, because the end pops the begin's states only when m_tempSurface is
    // 0 or above.
    if (host->m_tempSurface < 0)
        return;
    RenderStateManager& states = g_RenderStateManager;
    states.PushStates();
    // Alpha accumulates correctly in the transparent surface.
    if (states.GetRenderState(kSeparateAlpha) == 0 && states.GetRenderState(kSourceBlend) == kBlendSourceAlpha &&
        states.GetRenderState(kDestinationBlend) == kBlendInverseSourceAlpha) {
        // Alpha becomes source * (1 - destination) + destination. Two draws of alpha 0.5 onto the
        // cleared surface give 0.5 and then 0.5 * 0.5 + 0.5 = 0.75; with the colour factors the
        // first would leave only 0.25.
        states.SetRenderState(kSeparateAlpha, 1);
        states.SetRenderState(kSourceBlendAlpha, kBlendInverseDestinationAlpha);
        states.SetRenderState(kDestinationBlendAlpha, kBlendOne);
    }
}

void FilterHost_LayerEnd(FilterHost* host)
{
    if (!InPlainDrawEvent() || host == nullptr || host->Shader() == nullptr)
        return;
    // After a redirecting begin this is the pooled surface itself. It is read before the target is
    // reset, since it is the image drawn below.
    const int32_t target = GR_Surface_GetTarget();
    if (target < 0 || !GR_Surface_Exists(target))
        return;
    const int32_t width = GR_Surface_GetWidth(target), height = GR_Surface_GetHeight(target);
    RenderStateManager& states = g_RenderStateManager;
    const bool singleLayer = host->m_tempSurface >= 0;
    int32_t copy = -1;
    if (singleLayer) {
        // Undoes the begin's push and goes back to the target the layer was meant for, before the
        // current state is saved again below.
        states.PopStates();
        GR_Surface_ResetTarget();
    } else if ((copy = FX_AcquireTempSurface(width, height)) < 0) {
        // Nothing has been pushed or bound yet, so there is nothing to put back.
        return;
    }

    // The shader, states, matrices and depth are recorded here, after any target reset, and the
    // last four calls of the function restore them.
    CShader* previousShader = Shader_Pending();
    states.PushStates();
    Matrix world, view, projection;
    GR_D3D_GetMatrix(MATRIX_WORLD, world);
    GR_D3D_GetMatrix(MATRIX_VIEW, view);
    GR_D3D_GetMatrix(MATRIX_PROJECTION, projection);
    const float depth = GR_GetDepth();
    const CCamera* camera = g_CameraManager.GetActiveCamera();
    const double viewX = camera != nullptr ? camera->m_viewX : 0.0;
    const double viewY = camera != nullptr ? camera->m_viewY : 0.0;

    // A target cannot be sampled while it is being drawn into, so the whole-target case renders
    // into the copy first. For a single layer the target is left alone.
    const bool copying = !singleLayer && GR_Surface_SetTarget(0, copy);
    if (singleLayer || copying) {
        ApplyShader(host->Shader());
        states.SetRenderState(kZTest, 0);
        states.SetRenderState(kZWrite, 0);
        // With blending off the draw replaces whatever the pooled copy still holds, as it is not
        // cleared here.
        states.SetRenderState(kBlendEnable, 0);
        states.SetRenderState(kColourWrite, 0xFFFFFFFFu);
        states.SetRenderState(kCullMode, 0);
        SetIdentityMatrices();

        // Microseconds to seconds: 2500000 gives 2.5.
        const double seconds = static_cast<double>(host->m_elapsedTime) / 1000000.0;
        const int32_t* handles = host->m_uniformHandles;
        SetUniform(handles[FILTER_UNIFORM_VTIME], seconds);
        SetUniform(handles[FILTER_UNIFORM_PTIME], seconds);
        SetUniform(handles[FILTER_UNIFORM_SURFACE_DIMENSIONS], width, height, 2);
        SetUniform(handles[FILTER_UNIFORM_SURFACE_TEXEL_SIZE], Reciprocal(width), Reciprocal(height), 2);
        SetUniform(handles[FILTER_UNIFORM_CAM_OFFSET], viewX, viewY, 2);
        SetUniform(handles[FILTER_UNIFORM_PREMULTIPLY_ALPHA], singleLayer ? 1.0 : 0.0);
        SetParameters(host);

        if (singleLayer) {
            // The layer's surface holds premultiplied colours.
            states.SetRenderState(kBlendEnable, 1);
            states.SetRenderState(kSeparateAlpha, 0);
            // The colour is already weighted by alpha, so its factor is one; weighting it again
            // would darken it, 0.5 at alpha 0.5 falling to 0.25.
            states.SetRenderState(kSourceBlend, kBlendOne);
            states.SetRenderState(kDestinationBlend, kBlendInverseSourceAlpha);
        }
        GR_SetDepth(0.0f);
        // A single layer lands on the restored target; otherwise the target's image lands in the
        // copy.
        DrawCovering(target, width, height);
    }

    if (singleLayer) {
        FX_ReleaseTempSurface(host->m_tempSurface);
        // Back to -1, so a later end takes the layer path only if another begin has redirected.
        host->m_tempSurface = -1;
    } else {
        if (copying) {
            // The filtered copy goes back onto the target as it is.
            GR_Surface_ResetTarget();
            // Set again because a change of target can bring its own view. The shader is dropped
            // next, or the filter would be applied twice.
            SetIdentityMatrices();
            ApplyShader(nullptr);
            DrawCovering(copy, width, height);
        }
        // Also reached when the copy could not be bound; the target then keeps its unfiltered
        // image.
        FX_ReleaseTempSurface(copy);
    }
    states.PopStates();
    ApplyShader(previousShader);
    GR_SetDepth(depth);
    GR_D3D_SetMatrices(&world, &view, &projection);
}
