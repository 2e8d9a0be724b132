#pragma once
// Effect instances: the script-visible struct a layer's effect slot or a script holds. It wraps a
// host that does the work: a FilterHost for a filter drawn through its shader, or the struct made
// by an effect's constructor script. The effect's parameters live as members of the host.

#include "Files/Code/Code_Object.h"

#include <cstdint>
#include <vector>

struct EffectInfo;
struct CShader;

constexpr int32_t OBJECT_KIND_FILTER_HOST = 21;
constexpr int32_t OBJECT_KIND_EFFECT_INSTANCE = 22;

// The built-in uniforms every filter may declare, in the order of FilterHost::m_uniformHandles.
enum FilterUniform : int32_t {
    FILTER_UNIFORM_VTIME,
    FILTER_UNIFORM_PTIME,
    FILTER_UNIFORM_SURFACE_DIMENSIONS,
    FILTER_UNIFORM_SURFACE_TEXEL_SIZE,
    FILTER_UNIFORM_CAM_OFFSET,
    FILTER_UNIFORM_PREMULTIPLY_ALPHA,
    FILTER_UNIFORM_COUNT
};

class EffectInstance : public KKObjectBase {
public:
    EffectInstance(KKObjectBase* host, const EffectInfo* description);
    bool Mark(uint32_t* liveBitmap, int32_t bitmapBits) override;
    void Free(bool keepStorage) override;
    void FreeWithContext(bool keepStorage, GCReleaseList* list) override;
    void ClearWeakRefs() override;

    KKObjectBase* m_pHost;
    const EffectInfo* m_pDescription; // not owned
    int32_t m_lastStepFrame = -1;
};

// The native host of a filter: its shader and description, the pooled surface of single-layer
// mode, the step clock and the uniform handles of the built-in uniforms and of each parameter.
class FilterHost : public KKObjectBase {
public:
    FilterHost(CShader* shader, const EffectInfo* description);
    void Free(bool keepStorage) override;
    void FreeWithContext(bool keepStorage, GCReleaseList* list) override;
    // The filter's shader asset; null once the assets it came from were freed (a new load).
    CShader* Shader() const;

    CShader* m_pShader;
    int32_t m_shaderIndex = -1;
    const EffectInfo* m_pDescription; // not owned
    int32_t m_tempSurface = -1;
    int64_t m_stepStartTime = -1;
    int64_t m_elapsedTime = 0;
    int32_t m_uniformHandles[FILTER_UNIFORM_COUNT];
    // One entry per parameter of the description: its uniform (a sampler: its register slot), and
    // for samplers the uniforms named after it with "Dimensions" and "TexelSize" appended (else -1).
    std::vector<int32_t> m_parameterHandles, m_dimensionHandles, m_texelSizeHandles;
};

// Around the drawing of a layer in the Draw event: in single-layer mode the layer is drawn into a
// transparent pooled surface, which the end draws through the shader onto the target; otherwise
// the end draws the whole target through the shader.
void FilterHost_LayerBegin(FilterHost* host);
void FilterHost_LayerEnd(FilterHost* host);

// A new instance of the named effect with its default parameters: a filter over its shader, or an
// effect over the struct its constructor script makes. Null when the shader or script is missing.
EffectInstance* FX_CreateEffect(const char* name);
// True when the value is a struct of the effect-instance kind.
bool FX_IsEffectStruct(const RValue* value);
// The host of an effect-instance value, else null.
KKObjectBase* FX_GetEffectHost(const RValue* value);
