#include "Files/Shader/EffectsManager_Instance.h"

#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_Marks.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Code/GC_ObjectTable.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Shader/EffectsManager_Info.h"
#include "Files/Shader/EffectsManager_Parameters.h"
#include "Files/Shader/Shader_Asset.h"

namespace {
// The prototype every FilterHost shares, made once and kept for the run.
KKObjectBase* FilterHostPrototype()
{
    static KKObjectBase* prototype = nullptr;
    if (prototype == nullptr) {
        prototype = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
        prototype->m_pClassName = "FilterHostPrototype";
        prototype->m_pGetOwnProperty = JS_GetOwnPropertyDefault;
        AddGlobalObjectReference(prototype);
    }
    return prototype;
}

RValue ObjectValue(KKObjectBase* object)
{
    RValue value{};
    value.pObj = object;
    value.kind = KIND_OBJECT;
    return value;
}
} // namespace

EffectInstance::EffectInstance(KKObjectBase* host, const EffectInfo* description)
    : KKObjectBase(0, KIND_UNSET), m_pHost(host), m_pDescription(description)
{
    m_objectKind = OBJECT_KIND_EFFECT_INSTANCE;
    m_pGetOwnProperty = JS_GetOwnPropertyDefault;
    GC_RegisterObject(this);
    if (host != nullptr)
        GCWriteBarrier(this, host);
}

bool EffectInstance::Mark(uint32_t* liveBitmap, int32_t bitmapBits)
{
    if (!KKObjectBase::Mark(liveBitmap, bitmapBits))
        return false;
    if (m_pHost != nullptr) {
        const RValue host = ObjectValue(m_pHost);
        GC_MarkRValue(&host);
    }
    return true;
}

void EffectInstance::Free(bool keepStorage)
{
    ClearWeakRefs();
    FreeContents(keepStorage, nullptr);
    delete this;
}

void EffectInstance::FreeWithContext(bool keepStorage, GCReleaseList* list)
{
    FreeContents(keepStorage, list);
    delete this;
}

void EffectInstance::ClearWeakRefs()
{
    m_pHost = nullptr;
    KKObjectBase::ClearWeakRefs();
}

FilterHost::FilterHost(CShader* shader, const EffectInfo* description)
    : KKObjectBase(0, KIND_UNSET), m_pShader(shader), m_pDescription(description)
{
    m_objectKind = OBJECT_KIND_FILTER_HOST;
    m_pClassName = "FilterHost";
    m_pGetOwnProperty = JS_GetOwnPropertyDefault;
    GC_RegisterObject(this);
    m_pPrototype = FilterHostPrototype();
    GCWriteBarrier(this, m_pPrototype);
}

void FilterHost::Free(bool keepStorage)
{
    FreeContents(keepStorage, nullptr);
    delete this;
}

void FilterHost::FreeWithContext(bool keepStorage, GCReleaseList* list)
{
    FreeContents(keepStorage, list);
    delete this;
}

EffectInstance* FX_CreateEffect(const char* name)
{
    if (name == nullptr)
        return nullptr;
    const EffectInfo* description = FX_FindEffectInfo(name);
    if (description == nullptr || description->kind != EFFECT_KIND_FILTER)
        return nullptr;
    CShader* shader = Shader_Get(Shader_Find(description->shaderOrScriptName.c_str()));
    if (shader == nullptr)
        return nullptr;
    auto* host = new FilterHost(shader, description);
    PushContextStack(host);
    auto* effect = new EffectInstance(host, description);
    PushContextStack(effect);
    FX_SetDefaultParameters(effect);
    const double off = 0;
    FX_SetParameterValues(effect, "zvAffectsSingleLayerOnly", EFFECT_PARAMETER_INT, 1, &off, nullptr);
    PopContextStack(2);
    return effect;
}

bool FX_IsEffectStruct(const RValue* value)
{
    return value != nullptr && RValue_Kind(*value) == KIND_OBJECT && value->pObj != nullptr &&
           value->pObj->m_objectKind == OBJECT_KIND_EFFECT_INSTANCE;
}

KKObjectBase* FX_GetEffectHost(const RValue* value)
{
    return FX_IsEffectStruct(value) ? static_cast<EffectInstance*>(value->pObj)->m_pHost : nullptr;
}
