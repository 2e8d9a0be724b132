#pragma once
// The script prototypes of the sequence classes: one per script class, made on first use and kept
// as a global root. The property rows of each class live beside its prototype here.

class KKObjectBase;

enum class SequencePrototype {
    Sequence,
    SequenceInstance,
    Track,
    ClipMaskTrack,
    RealTrack,
    ColourTrack,
    EvalNode,
    KeyframeStore,
    Keyframe,
    KeyData, // the key base and moment-event keys
    GraphicKey,
    InstanceKey,
    AudioKey,
    SequenceKey,
    SpriteFramesKey,
    BoolKey,
    StringKey,
    TextKey,
    RealKey,
    ColourKey,
    MessageEventKey,
    AnimCurve,
    AnimCurveChannel,
    CurvePoint,
    Count,
};

// Makes the object a native struct of the class with the class's prototype.
void SequencePrototype_Setup(KKObjectBase* object, SequencePrototype prototype);
// Forgets the prototypes at the end of a game: their properties are keyed by the game's slot ids,
// so the next game loaded builds its own.
void SequencePrototype_ResetAll();
