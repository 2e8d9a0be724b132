/*
 * Brackets a layer's drawing with its effect calls, shader and scripts. Layer_Begin and Layer_End
 * mirror each other, so the end script still runs under the layer's shader and the effect encloses
 * everything. Scripts and effect methods both run inside a LayerEventScope, which swaps the global
 * current event for the duration of the call.
 */
#include "Files/Graphics/Graphics_LayerBegin.h"

#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Value.h"
#include "Files/Graphics/Graphics_ShaderAsset.h"
#include "Files/Graphics/Graphics_Support_CameraManager.h"
#include "Files/Graphics_API/WinMetro/ShaderM_Uniforms.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_LayerEffectHooks.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Script/Script_Perform.h"

namespace {
// The current event globals, set for a layer call and put back afterwards.
class LayerEventScope {
public:
    // Saves the globals before overwriting them. The destructor puts them back on early returns
    // too, and nested scopes unwind in reverse order, so an event that triggers layer calls finds
    // its own values again.
    LayerEventScope(int32_t layerId, int32_t type, int32_t number)
        : m_object(g_CurrentEventObject), m_type(g_CurrentEventType), m_number(g_CurrentEventNumber)
    {
        g_CurrentEventObject = layerId;
        g_CurrentEventType = type;
        g_CurrentEventNumber = number;
    }
    ~LayerEventScope()
    {
        g_CurrentEventObject = m_object;
        g_CurrentEventType = m_type;
        g_CurrentEventNumber = m_number;
    }
    LayerEventScope(const LayerEventScope&) = delete;
    LayerEventScope& operator=(const LayerEventScope&) = delete;

private:
    int32_t m_object, m_type, m_number;
};

void SetShader(CShader* shader)
{
    if (Shader_SetPending(shader))
        Shader_Apply();
}
} // namespace

void Layer_RunScript(int32_t layerId, const RValue* script, int32_t type, int32_t number)
{
    LayerEventScope scope(layerId, type, number);
    RValue result{};
    result.kind = KIND_UNDEFINED;
    // A method value is called directly; other values are read as a script index, with -1 meaning
    // no script.
    if (RValue_Kind(*script) == KIND_OBJECT) {
        JS_CallMethodValue(g_CameraManager.m_pScriptInstance, &result, script, 0, nullptr);
    } else {
        const int32_t index = KKGetInt32(script, 0);
        if (index == -1)
            return;
        // A plain script needs a self, so one shared instance stands in for it, created on first
        // need. It is marked as being on this layer just for the call, and unmarked afterwards so
        // that it doesn't seem to belong to the last layer drawn.
        CLayerManager::EnsureScriptInstance();
        CInstance* self = CLayerManager::GetScriptInstance();
        self->m_instanceFlags |= INSTANCE_ON_LAYER;
        self->m_layer = layerId;
        Script_Perform(index, self, self, 0, &result, nullptr);
        self->m_instanceFlags &= ~INSTANCE_ON_LAYER;
        self->m_layer = -1;
    }
    RValue_Free(&result);
}

void Layer_CallEffectMethod(const CLayer* layer, const char* method, int32_t type, int32_t number)
{
    if (!layer->m_effectEnabled)
        return;
    KKObjectBase* host = Layer_EffectHost(&layer->m_effect);
    if (host == nullptr)
        return;
    LayerEventScope scope(layer->m_id, type, number);
    RValue id{};
    id.v32 = layer->m_id;
    id.kind = KIND_INT32;
    Layer_CallEffectHost(host, method, 1, &id);
}

void Layer_Begin(const CLayer* layer, int32_t type, int32_t number)
{
    Layer_CallEffectMethod(layer, "layer_begin", type, number);
    if (layer->m_shaderID != -1)
        SetShader(Shader_Get(layer->m_shaderID));
    Layer_RunScript(layer->m_id, &layer->m_beginScript, type, number);
}

void Layer_End(const CLayer* layer, int32_t type, int32_t number)
{
    Layer_RunScript(layer->m_id, &layer->m_endScript, type, number);
    if (layer->m_shaderID != -1) {
        // Vertices batched under the layer's shader must be drawn before the shader is taken off,
        // or they would be drawn without it.
        GR_D3D_Flush();
        SetShader(nullptr);
    }
    Layer_CallEffectMethod(layer, "layer_end", type, number);
}
