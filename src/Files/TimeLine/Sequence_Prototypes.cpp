/*
 * Gives native sequence and curve objects their script class and prototype from one table.
 * SequencePrototype_Setup uses the enum value as index into both the rows and the parallel array
 * of prototype pointers, and hands the matching slot to the struct setup. Objects of one class
 * thus share one slot. SequencePrototype_ResetAll releases the slots so that later setups start
 * from null.
 */
#include "Files/TimeLine/Sequence_Prototypes.h"

#include "Files/Code/Code_Object.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/TimeLine/Sequence_ScriptProperties.h"

#include <cstddef>
#include <iterator>

namespace {
// What one script class needs for setup. Several rows may share a property table, as the real and
// colour tracks do, yet each row still has its own prototype slot.
struct PrototypeRow {
    const char* className;
    const char* prototypeName;
    const NativePropertyEntry* properties;
    int32_t propertyCount;
};

// Indexed by SequencePrototype.
const PrototypeRow kPrototypes[] = {
    {"Sequence", "SequencePrototype", g_SequenceProperties, SEQUENCE_PROPERTY_COUNT},
    {"SequenceInstance", "SequenceInstancePrototype", g_SequenceInstanceProperties, SEQUENCE_INSTANCE_PROPERTY_COUNT},
    {"SequenceTrack", "SequenceTrackPrototype", g_TrackProperties, TRACK_PROPERTY_COUNT},
    {"SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype", g_ClipMaskTrackProperties,
     CLIPMASK_TRACK_PROPERTY_COUNT},
    {"SequenceRealTrack", "SequenceRealTrackPrototype", g_ParameterTrackProperties, PARAMETER_TRACK_PROPERTY_COUNT},
    {"SequenceColourTrack", "SequenceColourPrototype", g_ParameterTrackProperties, PARAMETER_TRACK_PROPERTY_COUNT},
    {"SequenceEvalNode", "SequenceEvalNodePrototype", g_EvalNodeProperties, EVAL_NODE_PROPERTY_COUNT},
    // A store is a plain struct whose prototype is the shared "[[Object]]".
    {"SequenceKeyframeStore", "[[Object]]", nullptr, 0},
    {"SequenceKeyframe", "SequenceKeyframePrototype", g_KeyframeProperties, KEYFRAME_PROPERTY_COUNT},
    {"SequenceKeyframeData", "SequenceKeyframeDataPrototype", g_KeyDataProperties, KEY_DATA_PROPERTY_COUNT},
    {"SequenceGraphicKeyframeData", "SequenceGraphicKeyframeDataPrototype", g_GraphicKeyProperties,
     GRAPHIC_KEY_PROPERTY_COUNT},
    {"SequenceInstanceKeyframeData", "SequenceInstanceKeyframeDataPrototype", g_InstanceKeyProperties,
     INSTANCE_KEY_PROPERTY_COUNT},
    {"SequenceAudioKeyframeData", "SequenceAudioKeyframeDataPrototype", g_AudioKeyProperties, AUDIO_KEY_PROPERTY_COUNT},
    {"SequenceSequenceKeyframeData", "SequenceSequenceKeyframeDataPrototype", g_SequenceKeyProperties,
     SEQUENCE_KEY_PROPERTY_COUNT},
    {"SequenceSpriteFramesKeyframeData", "SequenceSpriteFramesKeyframeDataPrototype", g_SpriteFramesKeyProperties,
     SPRITEFRAMES_KEY_PROPERTY_COUNT},
    {"SequenceBoolKeyframeData", "SequenceBoolKeyframeDataPrototype", g_BoolKeyProperties, BOOL_KEY_PROPERTY_COUNT},
    {"SequenceStringKeyframeData", "SequenceStringKeyframeDataPrototype", g_StringKeyProperties,
     STRING_KEY_PROPERTY_COUNT},
    {"SequenceTextKeyframeData", "SequenceTextKeyframeDataPrototype", g_TextKeyProperties, TEXT_KEY_PROPERTY_COUNT},
    {"SequenceRealKeyframeData", "SequenceRealKeyframeDataPrototype", g_RealKeyProperties, REAL_KEY_PROPERTY_COUNT},
    {"SequenceColourKeyframeData", "SequenceColourKeyframeDataPrototype", g_ColourKeyProperties,
     COLOUR_KEY_PROPERTY_COUNT},
    {"SequenceMessageEventKeyframeData", "SequenceMessageEventKeyframeDataPrototype", g_MessageKeyProperties,
     MESSAGE_KEY_PROPERTY_COUNT},
    {"AnimationCurve", "AnimationCurvePrototype", g_AnimCurveProperties, ANIMCURVE_PROPERTY_COUNT},
    {"AnimationCurveChannel", "AnimationCurveChannelPrototype", g_AnimCurveChannelProperties,
     ANIMCURVE_CHANNEL_PROPERTY_COUNT},
    {"CurvePoint", "CurvePointPrototype", g_CurvePointProperties, CURVE_POINT_PROPERTY_COUNT},
};
// Catches a missing or surplus row at compile time, but not two rows in the wrong order: a new
// class needs its enum value and its row at the same position.
static_assert(std::size(kPrototypes) == static_cast<size_t>(SequencePrototype::Count));

// Null means that the class has no prototype yet.
KKObjectBase* g_Prototypes[std::size(kPrototypes)] = {};
} // namespace

void SequencePrototype_Setup(KKObjectBase* object, SequencePrototype prototype)
{
    // Count is not a valid argument, as it would index one past both arrays.
    const auto i = static_cast<size_t>(prototype);
    const PrototypeRow& row = kPrototypes[i];
    // The slot is passed by address, so a prototype made during the call can be kept there for the
    // next object of the class.
    KKObjectBase::SetupNativeStruct(object, &g_Prototypes[i], row.className, row.prototypeName, row.properties,
                                    row.propertyCount);
}

void SequencePrototype_ResetAll()
{
    // Iterates by reference because the slot itself has to be cleared, not a copy of the pointer.
    for (KKObjectBase*& prototype : g_Prototypes) {
        // Slots of classes that were not used are still null and have no global reference to give
        // up.
        if (prototype != nullptr)
            RemoveGlobalObjectReference(prototype);
        prototype = nullptr;
    }
}
