#pragma once
// Effect instances: the script-visible struct a layer's effect slot or a script holds. It wraps a
// host that does the work: a FilterHost for a filter drawn through its shader, or the struct made
// by an effect's constructor script. The effect's parameters live as members of the host.

#include "Files/Code/Code_Object.h"

#include <cstdint>

struct EffectInfo;
struct CShader;

constexpr int32_t OBJECT_KIND_FILTER_HOST = 21;
constexpr int32_t OBJECT_KIND_EFFECT_INSTANCE = 22;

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
// mode and the step clock.
class FilterHost : public KKObjectBase {
public:
    FilterHost(CShader* shader, const EffectInfo* description);
    void Free(bool keepStorage) override;
    void FreeWithContext(bool keepStorage, GCReleaseList* list) override;

    CShader* m_pShader;
    const EffectInfo* m_pDescription; // not owned
    int32_t m_tempSurface = -1;
    int64_t m_stepStartTime = -1;
    int64_t m_elapsedTime = 0;
};

// A new instance of the named effect with its default parameters, or null when its shader does not
// exist. stand-in: effects written as constructor scripts are not made yet (null).
EffectInstance* FX_CreateEffect(const char* name);
// True when the value is a struct of the effect-instance kind.
bool FX_IsEffectStruct(const RValue* value);
// The host of an effect-instance value, else null.
KKObjectBase* FX_GetEffectHost(const RValue* value);
