#include "Files/TimeLine/Sequence_Prototypes.h"

#include "Files/Code/Code_Object.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/TimeLine/Sequence_ScriptProperties.h"

#include <cstddef>
#include <iterator>

namespace {
struct PrototypeRow {
    const char* className;
    const char* prototypeName;
    const NativePropertyEntry* properties;
    int32_t propertyCount;
};

// Indexed by SequencePrototype. The other classes' property rows come with their script members.
const PrototypeRow kPrototypes[] = {
    {"Sequence", "SequencePrototype", g_SequenceProperties, SEQUENCE_PROPERTY_COUNT},
    {"SequenceInstance", "SequenceInstancePrototype", g_SequenceInstanceProperties, SEQUENCE_INSTANCE_PROPERTY_COUNT},
    {"SequenceTrack", "SequenceTrackPrototype", nullptr, 0},
    {"SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype", nullptr, 0},
    {"SequenceRealTrack", "SequenceRealTrackPrototype", nullptr, 0},
    {"SequenceColourTrack", "SequenceColourPrototype", nullptr, 0},
    {"SequenceEvalNode", "SequenceEvalNodePrototype", nullptr, 0},
    // A store is a plain struct whose prototype is the shared "[[Object]]".
    {"SequenceKeyframeStore", "[[Object]]", nullptr, 0},
    {"SequenceKeyframe", "SequenceKeyframePrototype", nullptr, 0},
    {"SequenceKeyframeData", "SequenceKeyframeDataPrototype", nullptr, 0},
    {"SequenceGraphicKeyframeData", "SequenceGraphicKeyframeDataPrototype", nullptr, 0},
    {"SequenceInstanceKeyframeData", "SequenceInstanceKeyframeDataPrototype", nullptr, 0},
    {"SequenceAudioKeyframeData", "SequenceAudioKeyframeDataPrototype", nullptr, 0},
    {"SequenceSequenceKeyframeData", "SequenceSequenceKeyframeDataPrototype", nullptr, 0},
    {"SequenceSpriteFramesKeyframeData", "SequenceSpriteFramesKeyframeDataPrototype", nullptr, 0},
    {"SequenceBoolKeyframeData", "SequenceBoolKeyframeDataPrototype", nullptr, 0},
    {"SequenceStringKeyframeData", "SequenceStringKeyframeDataPrototype", nullptr, 0},
    {"SequenceTextKeyframeData", "SequenceTextKeyframeDataPrototype", nullptr, 0},
    {"SequenceRealKeyframeData", "SequenceRealKeyframeDataPrototype", nullptr, 0},
    {"SequenceColourKeyframeData", "SequenceColourKeyframeDataPrototype", nullptr, 0},
    {"SequenceMessageEventKeyframeData", "SequenceMessageEventKeyframeDataPrototype", nullptr, 0},
    {"AnimationCurve", "AnimationCurvePrototype", nullptr, 0},
    {"AnimationCurveChannel", "AnimationCurveChannelPrototype", nullptr, 0},
    {"CurvePoint", "CurvePointPrototype", nullptr, 0},
};
static_assert(std::size(kPrototypes) == static_cast<size_t>(SequencePrototype::Count));

KKObjectBase* g_Prototypes[std::size(kPrototypes)] = {};
} // namespace

void SequencePrototype_Setup(KKObjectBase* object, SequencePrototype prototype)
{
    const auto i = static_cast<size_t>(prototype);
    const PrototypeRow& row = kPrototypes[i];
    KKObjectBase::SetupNativeStruct(object, &g_Prototypes[i], row.className, row.prototypeName, row.properties,
                                    row.propertyCount);
}

void SequencePrototype_ResetAll()
{
    for (KKObjectBase*& prototype : g_Prototypes) {
        if (prototype != nullptr)
            RemoveGlobalObjectReference(prototype);
        prototype = nullptr;
    }
}
