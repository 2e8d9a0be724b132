/*
 * Keeps an effect's parameters as members of its host object, converting the description's typed
 * defaults and the caller's arrays into script values. Typed data passes through WriteMember and
 * SetTyped, while values that come from scripts are added without conversion, so a member can hold
 * a kind other than its declared type. The parameter getters go through HostMemberMade, so even a
 * read can add a member to the host. The description is only read here: it supplies names, types,
 * counts and defaults, and decides which names count as parameters.
 */
#include "Files/Shader/EffectsManager_Parameters.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/Code/VM_Routines.h"
#include "Files/Code/VM_Value.h"
#include "Files/Shader/EffectsManager_Info.h"
#include "Files/Shader/EffectsManager_Instance.h"
#include "Files/Sprite/Sprite_Main.h"

#include <string>

namespace {
constexpr uint32_t kMemberFlags = RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;
// toString lacks the enumerable flag, so listing a parameter object's members need not show the
// function beside the parameters.
constexpr uint32_t kToStringFlags = RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;

// The shared precondition of the functions that handle the whole set; a description with an empty
// parameter list fails it just as a missing host does.
bool HasParameters(const EffectInstance* effect)
{
    return effect != nullptr && effect->m_pHost != nullptr && effect->m_pDescription != nullptr &&
           !effect->m_pDescription->parameters.empty();
}

// One value of a parameter by type: floats stay numbers, the others are 32-bit integers.
void SetTyped(RValue* cell, uint32_t type, double number, const char* text)
{
    // The old content is released before the cell is overwritten, so a string or array it held is
    // not leaked.
    RValue_Free(cell);
    cell->flags = 0;
    switch (type) {
    case EFFECT_PARAMETER_FLOAT:
        cell->kind = KIND_NUMBER;
        cell->val = number;
        return;
    case EFFECT_PARAMETER_INT:
        cell->kind = KIND_INT32;
        // The cast drops the fraction: 2.9 becomes 2 and -2.9 becomes -2.
        cell->v32 = static_cast<int32_t>(number);
        return;
    case EFFECT_PARAMETER_BOOL:
        cell->kind = KIND_INT32;
        // A fraction or a negative number is true as well: 0.5 and -1 both store 1.
        cell->v32 = number != 0.0 ? 1 : 0;
        return;
    case EFFECT_PARAMETER_SAMPLER:
        cell->kind = KIND_INT32;
        // The sprite is looked up at the time of the write and the number is ignored; without a
        // text the member holds -1.
        cell->v32 = text != nullptr ? Sprite_Find(text) : -1;
        return;
    default:
        cell->kind = KIND_UNDEFINED;
        cell->v64 = 0;
    }
}

// The member becomes `count` values (an array when more than one) read through `valueAt`.
template <typename ValueAt>
void WriteMember(KKObjectBase* host, const char* name, uint32_t type, uint32_t count, ValueAt valueAt)
{
    // The value is completed locally and added to the host in one step, so the host does not get a
    // half-filled array.
    RValue value = VM_MakeValue(KIND_UNDEFINED);
    if (type == EFFECT_PARAMETER_NONE) {
        // parameters without a type stay undefined
    } else if (count < 2) {
        // Counts 0 and 1 both read index 0, so valueAt must be able to answer for it even when the
        // count is 0.
        const auto [number, text] = valueAt(0);
        SetTyped(&value, type, number, text);
    } else {
        value.pArray = CreateArray();
        value.kind = KIND_ARRAY;
        for (uint32_t i = 0; i < count; ++i) {
            const auto [number, text] = valueAt(i);
            if (RValue* item = value.pArray->ItemForWrite(static_cast<int32_t>(i)))
                SetTyped(item, type, number, text);
        }
    }
    host->Add(name, &value, kMemberFlags);
    RValue_Free(&value);
}

// The host's member of that name, made undefined when it was missing.
RValue* HostMemberMade(KKObjectBase* host, const char* name)
{
    RValue* member = host->GetOrAddProperty(name);
    // An unset kind marks a cell without a value yet; a cell that already holds one is returned
    // unchanged.
    if (member != nullptr && (member->kind & KIND_MASK) == KIND_UNSET) {
        member->kind = KIND_UNDEFINED;
        member->v64 = 0;
        member->flags = kMemberFlags;
    }
    // This is the host's own cell, so writing through it changes the effect.
    return member;
}

// Compares whole names and skips unnamed parameters; the effect and its description must not be
// null, which the callers check first.
const EffectParameterInfo* FindParameter(const EffectInstance* effect, const char* name)
{
    for (const EffectParameterInfo& parameter : effect->m_pDescription->parameters)
        if (parameter.name && *parameter.name == name)
            return &parameter;
    return nullptr;
}

// Leaves the new object on the context stack, so the caller has to pop it.
KKObjectBase* MakeParameterPrototype()
{
    KKObjectBase* prototype = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    // Pushed before the function object is made, because nothing else refers to the prototype yet
    // and a collection could free it.
    PushContextStack(prototype);
    prototype->m_flags |= OBJECT_FLAG_LIVE;
    prototype->m_pClassName = "[[EffectParameterObject]]";
    prototype->m_pGetOwnProperty = JS_GetOwnPropertyDefault;
    prototype->AddObject("toString", JS_CreateFunctionObject(KKStructToString, 0, false), kToStringFlags);
    return prototype;
}
} // namespace

void FX_SetDefaultParameters(EffectInstance* effect)
{
    if (effect == nullptr || effect->m_pHost == nullptr || effect->m_pDescription == nullptr)
        return;
    for (const EffectParameterInfo& parameter : effect->m_pDescription->parameters) {
        if (!parameter.name || !parameter.defaults)
            continue;
        const EffectValues& defaults = *parameter.defaults;
        WriteMember(effect->m_pHost, parameter.name->c_str(), parameter.type, parameter.ValueCount(), [&](uint32_t i) {
            // Short default lists are padded: a float parameter of four values with defaults 1 and
            // 0.5 becomes [1, 0.5, 0, 0], and a sampler without a text becomes -1.
            const double number = i < defaults.numbers.size() ? defaults.numbers[i] : 0.0;
            const char* text = i < defaults.texts.size() ? defaults.texts[i].c_str() : nullptr;
            return std::pair<double, const char*>(number, text);
        });
    }
}

// The name is not looked up in the description, so this can also write members that are no
// parameters. One of the two arrays may be null; a given one must hold `count` entries, and at
// least one when the count is 0.
void FX_SetParameterValues(EffectInstance* effect, const char* name, uint32_t type, uint32_t count,
                           const double* numbers, const char* const* texts)
{
    if (effect == nullptr || effect->m_pHost == nullptr || name == nullptr || (numbers == nullptr && texts == nullptr))
        return;
    WriteMember(effect->m_pHost, name, type, count, [&](uint32_t i) {
        return std::pair<double, const char*>(numbers != nullptr ? numbers[i] : 0.0,
                                              texts != nullptr ? texts[i] : nullptr);
    });
}

bool FX_SetParameter(EffectInstance* effect, const char* name, const RValue* value)
{
    if (effect == nullptr || effect->m_pHost == nullptr || effect->m_pDescription == nullptr || value == nullptr ||
        name == nullptr || FindParameter(effect, name) == nullptr)
        return false;
    effect->m_pHost->Add(name, value, kMemberFlags);
    return true;
}

// Parameters that the struct lacks keep their value, and struct members that are no parameters are
// ignored. True is returned even when no name matched.
bool FX_SetParameters(EffectInstance* effect, KKObjectBase* parameters)
{
    if (!HasParameters(effect) || parameters == nullptr)
        return false;
    for (const EffectParameterInfo& parameter : effect->m_pDescription->parameters)
        if (parameter.name && parameters->HasProperty(parameter.name->c_str()))
            effect->m_pHost->Add(parameter.name->c_str(), parameters->FindProperty(parameter.name->c_str()),
                                 kMemberFlags);
    return true;
}

RValue* FX_GetParameter(EffectInstance* effect, const char* name)
{
    if (effect == nullptr || effect->m_pHost == nullptr || effect->m_pDescription == nullptr || name == nullptr ||
        FindParameter(effect, name) == nullptr)
        return nullptr;
    return HostMemberMade(effect->m_pHost, name);
}

void FX_GetParameterNames(EffectInstance* effect, RValue* result)
{
    if (!HasParameters(effect))
        return;
    RValue_Free(result);
    result->pArray = CreateArray();
    result->kind = KIND_ARRAY;
    result->flags = 0;
    int32_t index = 0;
    // An unnamed parameter yields an empty string instead of being left out, so positions in the
    // array match those in the description.
    for (const EffectParameterInfo& parameter : effect->m_pDescription->parameters)
        if (RValue* item = result->pArray->ItemForWrite(index++))
            KKSetString(item, parameter.name ? parameter.name->c_str() : "");
}

bool FX_GetParameters(EffectInstance* effect, RValue* result)
{
    if (!HasParameters(effect))
        return false;
    KKObjectBase* prototype = MakeParameterPrototype();
    RValue value = VM_MakeValue(KIND_UNDEFINED);
    KKCreateStruct(&value);
    KKObjectBase* parameters = value.pObj;
    PushContextStack(parameters);
    parameters->m_pClassName = "EffectParameterObject";
    parameters->m_pPrototype = prototype;
    // The prototype pointer is stored directly, so the collector has to be told of the new
    // reference here.
    GCWriteBarrier(parameters, prototype);
    for (const EffectParameterInfo& parameter : effect->m_pDescription->parameters) {
        if (!parameter.name)
            continue;
        const RValue* member = HostMemberMade(effect->m_pHost, parameter.name->c_str());
        if (member != nullptr)
            parameters->Add(parameter.name->c_str(), member, kMemberFlags);
    }
    // Two entries: the struct pushed above and the prototype pushed by MakeParameterPrototype. The
    // number must follow any change to those pushes.
    PopContextStack(2);
    RValue_Copy(result, &value);
    RValue_Free(&value);
    return true;
}

// Unlike FX_GetParameter, this also reaches members that are no parameters, and it adds nothing to
// the host.
RValue* FX_GetHostMember(EffectInstance* effect, const char* name)
{
    if (effect == nullptr || effect->m_pHost == nullptr || name == nullptr || !effect->m_pHost->HasProperty(name))
        return nullptr;
    return effect->m_pHost->FindProperty(name);
}
