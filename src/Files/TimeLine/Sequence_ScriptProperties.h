/*
 * Declares the tables through which scripts reach the fields of sequences, tracks, keyframes, keys
 * and curves, and fixes the length of each with a constant. A table row holds a property name, a
 * getter and a setter, and a null setter is used for properties that scripts can only read. The
 * constant is part of the array's type, so a new row needs its count raised here as well: too many
 * rows fail to compile, while too few leave empty entries at the end.
 */
#pragma once
// The script property tables of the sequence classes.

#include "Files/Code/Code_Object.h"

constexpr int32_t SEQUENCE_PROPERTY_COUNT = 11;
constexpr int32_t SEQUENCE_INSTANCE_PROPERTY_COUNT = 11;

extern const NativePropertyEntry g_SequenceProperties[SEQUENCE_PROPERTY_COUNT];
extern const NativePropertyEntry g_SequenceInstanceProperties[SEQUENCE_INSTANCE_PROPERTY_COUNT];

constexpr int32_t TRACK_PROPERTY_COUNT = 10;
// The ten rows of every track plus "interpolation"; the clip-mask table below adds "mask" and
// "subject" to the same ten. A row added to the common set raises all three counts.
constexpr int32_t PARAMETER_TRACK_PROPERTY_COUNT = 11;
constexpr int32_t CLIPMASK_TRACK_PROPERTY_COUNT = 12;
constexpr int32_t KEYFRAME_PROPERTY_COUNT = 5;
constexpr int32_t EVAL_NODE_PROPERTY_COUNT = 31;
constexpr int32_t ANIMCURVE_PROPERTY_COUNT = 2;
constexpr int32_t ANIMCURVE_CHANNEL_PROPERTY_COUNT = 4;
constexpr int32_t CURVE_POINT_PROPERTY_COUNT = 2;

extern const NativePropertyEntry g_TrackProperties[TRACK_PROPERTY_COUNT];
extern const NativePropertyEntry g_ParameterTrackProperties[PARAMETER_TRACK_PROPERTY_COUNT];
extern const NativePropertyEntry g_ClipMaskTrackProperties[CLIPMASK_TRACK_PROPERTY_COUNT];
extern const NativePropertyEntry g_KeyframeProperties[KEYFRAME_PROPERTY_COUNT];
extern const NativePropertyEntry g_EvalNodeProperties[EVAL_NODE_PROPERTY_COUNT];
extern const NativePropertyEntry g_AnimCurveProperties[ANIMCURVE_PROPERTY_COUNT];
extern const NativePropertyEntry g_AnimCurveChannelProperties[ANIMCURVE_CHANNEL_PROPERTY_COUNT];
extern const NativePropertyEntry g_CurvePointProperties[CURVE_POINT_PROPERTY_COUNT];

// The key data classes: "channel", then the kind's own.
constexpr int32_t KEY_DATA_PROPERTY_COUNT = 1;
constexpr int32_t GRAPHIC_KEY_PROPERTY_COUNT = 2;
constexpr int32_t INSTANCE_KEY_PROPERTY_COUNT = 2;
constexpr int32_t AUDIO_KEY_PROPERTY_COUNT = 4;
constexpr int32_t SEQUENCE_KEY_PROPERTY_COUNT = 2;
constexpr int32_t SPRITEFRAMES_KEY_PROPERTY_COUNT = 2;
constexpr int32_t BOOL_KEY_PROPERTY_COUNT = 2;
constexpr int32_t STRING_KEY_PROPERTY_COUNT = 2;
// "channel" and five more, with the one alignment word counted twice as its vertical and
// horizontal parts.
constexpr int32_t TEXT_KEY_PROPERTY_COUNT = 6;
constexpr int32_t REAL_KEY_PROPERTY_COUNT = 3;
// Includes the colour value twice, once for each spelling of its name.
constexpr int32_t COLOUR_KEY_PROPERTY_COUNT = 4;
constexpr int32_t MESSAGE_KEY_PROPERTY_COUNT = 2;

extern const NativePropertyEntry g_KeyDataProperties[KEY_DATA_PROPERTY_COUNT];
extern const NativePropertyEntry g_GraphicKeyProperties[GRAPHIC_KEY_PROPERTY_COUNT];
extern const NativePropertyEntry g_InstanceKeyProperties[INSTANCE_KEY_PROPERTY_COUNT];
extern const NativePropertyEntry g_AudioKeyProperties[AUDIO_KEY_PROPERTY_COUNT];
extern const NativePropertyEntry g_SequenceKeyProperties[SEQUENCE_KEY_PROPERTY_COUNT];
extern const NativePropertyEntry g_SpriteFramesKeyProperties[SPRITEFRAMES_KEY_PROPERTY_COUNT];
extern const NativePropertyEntry g_BoolKeyProperties[BOOL_KEY_PROPERTY_COUNT];
extern const NativePropertyEntry g_StringKeyProperties[STRING_KEY_PROPERTY_COUNT];
extern const NativePropertyEntry g_TextKeyProperties[TEXT_KEY_PROPERTY_COUNT];
extern const NativePropertyEntry g_RealKeyProperties[REAL_KEY_PROPERTY_COUNT];
extern const NativePropertyEntry g_ColourKeyProperties[COLOUR_KEY_PROPERTY_COUNT];
extern const NativePropertyEntry g_MessageKeyProperties[MESSAGE_KEY_PROPERTY_COUNT];
