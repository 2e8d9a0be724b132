#include "Files/Shader/EffectsManager_Instance.h"

#include "Files/Code/Code_ScriptRef.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_Marks.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Code/GC_ObjectTable.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Run/Run_Main_Clock.h"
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

constexpr uint32_t kMethodFlags = RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;

FilterHost* HostOf(CInstance* self)
{
    auto* object = reinterpret_cast<KKObjectBase*>(self);
    return object != nullptr && object->m_objectKind == OBJECT_KIND_FILTER_HOST ? static_cast<FilterHost*>(object)
                                                                                : nullptr;
}

void F_FilterCleanup(RValue*, CInstance* self, CInstance*, int32_t, RValue*)
{
    if (FilterHost* host = HostOf(self))
        host->m_tempSurface = -1;
}

// The first step starts the filter's clock; later steps measure the time since.
void F_FilterStep(RValue*, CInstance* self, CInstance*, int32_t, RValue*)
{
    FilterHost* host = HostOf(self);
    if (host == nullptr)
        return;
    if (host->m_stepStartTime < 0)
        host->m_stepStartTime = Run_Time();
    else
        host->m_elapsedTime = Run_Time() - host->m_stepStartTime;
}

void F_FilterRoomStart(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

void F_FilterRoomEnd(RValue*, CInstance* self, CInstance*, int32_t, RValue*)
{
    FilterHost* host = HostOf(self);
    if (host == nullptr)
        return;
    if (host->m_tempSurface >= 0)
        GR_Surface_Free(host->m_tempSurface, false);
    host->m_tempSurface = -1;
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
    const struct {
        const char* name;
        BuiltinFunction function;
        int32_t argumentCount;
    } methods[] = {
        {"cleanup", F_FilterCleanup, 0},  {"step", F_FilterStep, 0},           {"room_start", F_FilterRoomStart, 0},
        {"room_end", F_FilterRoomEnd, 0}, {"@@Dispose@@", F_FilterCleanup, 0},
    };
    PushContextStack(this);
    for (const auto& method : methods)
        AddObject(method.name, JS_CreateFunctionObject(method.function, method.argumentCount, false), kMethodFlags);
    PopContextStack(1);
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
