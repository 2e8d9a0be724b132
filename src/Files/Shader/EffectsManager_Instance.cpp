/*
 * Builds effect instances and the hosts behind them, and ties both to the garbage collector.
 * FX_CreateEffect looks up the description and, by its kind, makes a FilterHost around a shader or
 * runs a constructor script, then wraps that host in an EffectInstance and writes the default
 * parameters. A FilterHost carries its methods as script-callable members, so filters and
 * script-made effects are driven alike, by method name. New objects sit on the context stack while
 * they are being filled, and descriptions are borrowed from the registry.
 */
#include "Files/Shader/EffectsManager_Instance.h"

#include "Files/Base/Clock.h"
#include "Files/Code/Code_Internal.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_ScriptRef.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_Marks.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Code/GC_ObjectTable.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/Graphics/Graphics_ShaderAsset.h"
#include "Files/Graphics_API/Graphics_Surface.h"
#include "Files/Graphics_API/WinMetro/ShaderM.h"
#include "Files/Script/Script_Main.h"
#include "Files/Shader/EffectsManager_Info.h"
#include "Files/Shader/EffectsManager_Layers.h"
#include "Files/Shader/EffectsManager_Parameters.h"

#include <string>

namespace {
// The prototype every FilterHost shares, made once and kept for the run.
KKObjectBase* FilterHostPrototype()
{
    static KKObjectBase* prototype = nullptr;
    if (prototype == nullptr) {
        prototype = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
        prototype->m_pClassName = "FilterHostPrototype";
        prototype->m_pGetOwnProperty = JS_GetOwnPropertyDefault;
        // The collector does not know the static pointer, so this reference is what keeps the
        // prototype alive.
        AddGlobalObjectReference(prototype);
    }
    return prototype;
}

constexpr uint32_t kMethodFlags = RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;

// self is typed as an instance but may be another kind of object, so the kind is checked before
// the cast. The result is null for anything but a filter host.
FilterHost* HostOf(CInstance* self)
{
    auto* object = reinterpret_cast<KKObjectBase*>(self);
    return object != nullptr && object->m_objectKind == OBJECT_KIND_FILTER_HOST ? static_cast<FilterHost*>(object)
                                                                                : nullptr;
}

// Drops only the surface's number; F_FilterRoomEnd is the method that also frees the surface.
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
    // A start time of -1 means not started. If the first step comes at 1000, the elapsed time
    // stays 0; a step at 1500 makes it 500. It is a difference from the start, not a sum, so
    // skipped steps lose no time.
    if (host->m_stepStartTime < 0)
        host->m_stepStartTime = Run_Time();
    else
        host->m_elapsedTime = Run_Time() - host->m_stepStartTime;
}

void F_FilterLayerBegin(RValue*, CInstance* self, CInstance*, int32_t, RValue*)
{
    FilterHost_LayerBegin(HostOf(self));
}

void F_FilterLayerEnd(RValue*, CInstance* self, CInstance*, int32_t, RValue*)
{
    FilterHost_LayerEnd(HostOf(self));
}

// The member exists but does nothing: a room start resets neither the clock nor the surface.
void F_FilterRoomStart(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

void F_FilterRoomEnd(RValue*, CInstance* self, CInstance*, int32_t, RValue*)
{
    FilterHost* host = HostOf(self);
    if (host == nullptr)
        return;
    if (host->m_tempSurface >= 0)
        GR_Surface_Free(host->m_tempSurface, false);
    // -1 stands for no surface, so a second room end does not free the same number again.
    host->m_tempSurface = -1;
}

RValue ObjectValue(KKObjectBase* object)
{
    RValue value{};
    value.pObj = object;
    value.kind = KIND_OBJECT;
    return value;
}

// Must stay in the order of FilterUniform, because the constructor stores each handle under its
// name's index: "zv_pSurfaceDimensions" at index 2 belongs to FILTER_UNIFORM_SURFACE_DIMENSIONS.
constexpr const char* kFilterUniformNames[FILTER_UNIFORM_COUNT] = {
    "zv_vTime", "zv_pTime", "zv_pSurfaceDimensions", "zv_pSurfaceTexelSize", "zv_pCamOffset", "zv_pPreMultiplyAlpha",
};

// The dispose method of an effect's script struct: its "cleanup", when it has one.
void F_EffectDispose(RValue*, CInstance* self, CInstance*, int32_t, RValue*)
{
    FX_CallEffectMethod(reinterpret_cast<KKObjectBase*>(self), "cleanup", 0, nullptr);
}

// The struct an effect's constructor script makes, with the manager's self as self; null when the
// script does not exist or makes no struct.
KKObjectBase* MakeScriptHost(const EffectInfo* description)
{
    const int32_t script = Script_FindName(description->shaderOrScriptName.c_str());
    if (script < 0)
        return nullptr;
    RValue constructor{};
    // The constructor is passed on as a number, the script's index, in the only argument.
    RValue_SetNumber(&constructor, script);
    RValue made{};
    made.kind = KIND_UNDEFINED;
    CInstance* self = FX_SelfInstance();
    F_NewZVLObject(&made, self, self, 1, &constructor);
    if (RValue_Kind(made) != KIND_OBJECT || made.pObj == nullptr) {
        RValue_Free(&made);
        return nullptr;
    }
    KKObjectBase* host = made.pObj;
    // Only a local refers to the new struct here, so it is held on the context stack while the
    // function object is made. FX_CreateEffect pushes it again after the return.
    PushContextStack(host);
    host->AddObject("@@Dispose@@", JS_CreateFunctionObject(F_EffectDispose, 0, false), kMethodFlags);
    PopContextStack(1);
    return host;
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

// The host sits in a plain C++ field, not among the members the base class handles. Without
// marking it here it could be collected while the effect still points to it.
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

// The object no longer exists on return. The host is not freed with it, being a collected object
// in its own right.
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

// Once the pointer is dropped, FX_CallEffectMethod receives a null host for this effect and does
// nothing.
void EffectInstance::ClearWeakRefs()
{
    m_pHost = nullptr;
    KKObjectBase::ClearWeakRefs();
}

// Without a shader the built-in handles are all -1 and the per-parameter lists stay empty. With a
// shader and a description the three lists grow in step, so index i in each belongs to
// description->parameters[i].
FilterHost::FilterHost(CShader* shader, const EffectInfo* description)
    : KKObjectBase(0, KIND_UNSET), m_pShader(shader), m_pDescription(description)
{
    if (shader != nullptr)
        m_shaderIndex = static_cast<int32_t>(shader->index);
    for (int32_t i = 0; i < FILTER_UNIFORM_COUNT; ++i)
        m_uniformHandles[i] = shader != nullptr ? GR_D3D_GetUniformIndex(shader, kFilterUniformNames[i]) : -1;
    if (shader != nullptr && description != nullptr) {
        for (const EffectParameterInfo& parameter : description->parameters) {
            const std::string name = parameter.name.value_or("");
            // A sampler named "noise" takes the sampler index of "noise" and the uniforms
            // "noiseDimensions" and "noiseTexelSize". Other types push -1 twice to keep the lists
            // aligned.
            if (parameter.type == EFFECT_PARAMETER_SAMPLER) {
                m_parameterHandles.push_back(GR_D3D_GetSamplerIndex(shader, name.c_str()));
                m_dimensionHandles.push_back(GR_D3D_GetUniformIndex(shader, (name + "Dimensions").c_str()));
                m_texelSizeHandles.push_back(GR_D3D_GetUniformIndex(shader, (name + "TexelSize").c_str()));
            } else {
                m_parameterHandles.push_back(GR_D3D_GetUniformIndex(shader, name.c_str()));
                m_dimensionHandles.push_back(-1);
                m_texelSizeHandles.push_back(-1);
            }
        }
    }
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
        {"cleanup", F_FilterCleanup, 0},        {"step", F_FilterStep, 0},
        {"layer_begin", F_FilterLayerBegin, 1}, {"layer_end", F_FilterLayerEnd, 1},
        {"room_start", F_FilterRoomStart, 0},   {"room_end", F_FilterRoomEnd, 0},
        {"@@Dispose@@", F_FilterCleanup, 0},
    };
    // The half-built host is held on the context stack because each pass of the loop creates
    // another object.
    PushContextStack(this);
    for (const auto& method : methods)
        AddObject(method.name, JS_CreateFunctionObject(method.function, method.argumentCount, false), kMethodFlags);
    PopContextStack(1);
}

// m_pShader may outlive its asset, so it is compared but not read. After a new load the index can
// lead to a different shader or to none, and both give null.
CShader* FilterHost::Shader() const
{
    CShader* current = Shader_Get(m_shaderIndex);
    return current != nullptr && current == m_pShader ? current : nullptr;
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

// An unknown name does not fail at the lookup, since FX_FindEffectInfo makes up a description.
// Null comes from a null name, a missing shader, a script that is missing or makes no struct, or a
// description of neither kind.
EffectInstance* FX_CreateEffect(const char* name)
{
    if (name == nullptr)
        return nullptr;
    const EffectInfo* description = FX_FindEffectInfo(name);
    if (description == nullptr)
        return nullptr;
    KKObjectBase* host = nullptr;
    if (description->kind == EFFECT_KIND_FILTER) {
        CShader* shader = Shader_Get(Shader_Find(description->shaderOrScriptName.c_str()));
        if (shader == nullptr)
            return nullptr;
        host = new FilterHost(shader, description);
    } else if (description->kind == EFFECT_KIND_EFFECT) {
        host = MakeScriptHost(description);
    }
    if (host == nullptr)
        return nullptr;
    PushContextStack(host);
    auto* effect = new EffectInstance(host, description);
    PushContextStack(effect);
    FX_SetDefaultParameters(effect);
    const double off = 0;
    // Written after the defaults, so a new effect starts with single-layer mode off whatever its
    // description says.
    FX_SetParameterValues(effect, "zvAffectsSingleLayerOnly", EFFECT_PARAMETER_INT, 1, &off, nullptr);
    // From here the effect is off the context stack, so the caller has to hold it before creating
    // anything else, as FX_SetupLayerEffect does.
    PopContextStack(2);
    return effect;
}

// The value's kind is checked before pObj is read. The object's kind is what permits the cast to
// EffectInstance in FX_GetEffectHost and LayerEffect.
bool FX_IsEffectStruct(const RValue* value)
{
    return value != nullptr && RValue_Kind(*value) == KIND_OBJECT && value->pObj != nullptr &&
           value->pObj->m_objectKind == OBJECT_KIND_EFFECT_INSTANCE;
}

// An effect whose host was dropped by ClearWeakRefs gives null too, so null does not prove that
// the value is no effect.
KKObjectBase* FX_GetEffectHost(const RValue* value)
{
    return FX_IsEffectStruct(value) ? static_cast<EffectInstance*>(value->pObj)->m_pHost : nullptr;
}
