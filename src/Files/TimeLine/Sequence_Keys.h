#pragma once
// Key payloads: what a keyframe holds per channel, one class per track kind.

#include "Files/TimeLine/Sequence_Base.h"

#include <cstdint>

class CAnimCurve;

class CTrackKeyBase : public CSequenceBaseClass {
public:
    CTrackKeyBase();
    // (Re)builds the kind's script prototype.
    virtual void SetupPrototype();

    int32_t channel = -1;
};

class CGraphicTrackKey : public CTrackKeyBase {
public:
    CGraphicTrackKey();
    void SetupPrototype() override;
    int32_t spriteIndex = -1;
};

class CInstanceTrackKey : public CTrackKeyBase {
public:
    CInstanceTrackKey();
    void SetupPrototype() override;
    int32_t objectIndex = -1;
};

class CAudioTrackKey : public CTrackKeyBase {
public:
    CAudioTrackKey();
    void SetupPrototype() override;
    int32_t soundIndex = -1;
    int32_t emitterIndex = -1;
    int32_t playbackMode = 0;
};

class CSequenceTrackKey : public CTrackKeyBase {
public:
    CSequenceTrackKey();
    void SetupPrototype() override;
    bool Mark(uint32_t* liveBitmap, int32_t bitmapBits) override;
    int32_t sequence = -1; // index in the sequence table
};

class CSpriteFramesTrackKey : public CTrackKeyBase {
public:
    CSpriteFramesTrackKey();
    void SetupPrototype() override;
    int32_t imageIndex = 0;
};

class CBoolTrackKey : public CTrackKeyBase {
public:
    CBoolTrackKey();
    void SetupPrototype() override;
    bool value = false;
};

class CStringTrackKey : public CTrackKeyBase {
public:
    CStringTrackKey();
    ~CStringTrackKey() override;
    void SetupPrototype() override;
    char* value = nullptr; // owned
};

class CTextTrackKey : public CTrackKeyBase {
public:
    CTextTrackKey();
    ~CTextTrackKey() override;
    void SetupPrototype() override;
    char* text = nullptr; // owned
    bool wrap = false;
    // alignmentH in bits 0 to 7 (unsigned), alignmentV in bits 8 to 31 (signed).
    uint32_t alignment = 0;
    int32_t fontIndex = -1;
};

// A real or colour key follows a curve instead of its constant when it has one: its embedded curve
// when curveEmbedded is set, else the table's curve at curveIndex.
class CRealTrackKey : public CTrackKeyBase {
public:
    CRealTrackKey();
    void SetupPrototype() override;
    bool Mark(uint32_t* liveBitmap, int32_t bitmapBits) override;
    float value = 0.0f;
    bool curveEmbedded = false;
    int32_t curveIndex = -1;
    CAnimCurve* embeddedCurve = nullptr;
};

class CColorTrackKey : public CTrackKeyBase {
public:
    CColorTrackKey();
    void SetupPrototype() override;
    bool Mark(uint32_t* liveBitmap, int32_t bitmapBits) override;
    uint32_t value = 0xFFFFFFFFu; // red bits 0-7, green 8-15, blue 16-23, alpha 24-31
    bool curveEmbedded = false;
    int32_t curveIndex = -1;
    CAnimCurve* embeddedCurve = nullptr;
};

class CMessageEventKey : public CTrackKeyBase {
public:
    CMessageEventKey();
    ~CMessageEventKey() override;
    void SetupPrototype() override;
    int32_t eventCount = 0;
    char** events = nullptr; // owned array of owned strings
};

// Calls the function named by eventName; its "event" member holds the function once resolved.
class CMomentEventKey : public CTrackKeyBase {
public:
    CMomentEventKey();
    ~CMomentEventKey() override;
    char* eventName = nullptr; // owned
};
