/*
 * Builds, marks and frees the payload objects that keyframes hold per channel. A key's
 * construction runs the base constructor first and then, for the kinds listed in the macro, a
 * second prototype setup for that kind. During garbage collection the sequence, real and colour
 * keys pass the mark on to the sequence or curves they name, which they refer to by table index or
 * pointer. Keys that hold text own it, and their destructors give it back to the memory manager.
 */
#include "Files/TimeLine/Sequence_Keys.h"

#include "Files/TimeLine/AnimCurve_Class.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_Prototypes.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Platform/MemoryManager.h"

namespace {
// Lets scripts list, delete and write the member these flags are given to.
constexpr uint32_t kScriptMemberFlags = RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;

// The curve a real or colour key names: the table's entry and the embedded one.
void MarkKeyCurves(int32_t curveIndex, CAnimCurve* embeddedCurve)
{
    Sequence_MarkChild(AnimCurveManager_Get(&g_AnimCurveManager, curveIndex));
    Sequence_MarkChild(embeddedCurve);
}
} // namespace

CTrackKeyBase::CTrackKeyBase()
{
    m_objectKind = OBJECT_KIND_SEQUENCE_KEY;
    CTrackKeyBase::SetupPrototype();
}

// Called from a constructor, a virtual call would not reach a derived class, so each kind listed
// below calls its own version by name.
void CTrackKeyBase::SetupPrototype()
{
    SequencePrototype_Setup(this, SequencePrototype::KeyData);
}

// Each kind's constructor builds its own prototype over the base's.
#define SEQUENCE_KEY_KIND(Class, Prototype)                                                                            \
    Class::Class()                                                                                                     \
    {                                                                                                                  \
        Class::SetupPrototype();                                                                                       \
    }                                                                                                                  \
    void Class::SetupPrototype()                                                                                       \
    {                                                                                                                  \
        SequencePrototype_Setup(this, SequencePrototype::Prototype);                                                   \
    }

// CMomentEventKey is not in this list and overrides no setup, so it keeps the KeyData prototype of
// the base.
SEQUENCE_KEY_KIND(CGraphicTrackKey, GraphicKey)
SEQUENCE_KEY_KIND(CInstanceTrackKey, InstanceKey)
SEQUENCE_KEY_KIND(CAudioTrackKey, AudioKey)
SEQUENCE_KEY_KIND(CSequenceTrackKey, SequenceKey)
SEQUENCE_KEY_KIND(CSpriteFramesTrackKey, SpriteFramesKey)
SEQUENCE_KEY_KIND(CBoolTrackKey, BoolKey)
SEQUENCE_KEY_KIND(CStringTrackKey, StringKey)
SEQUENCE_KEY_KIND(CTextTrackKey, TextKey)
SEQUENCE_KEY_KIND(CRealTrackKey, RealKey)
SEQUENCE_KEY_KIND(CColorTrackKey, ColourKey)
SEQUENCE_KEY_KIND(CMessageEventKey, MessageEventKey)
#undef SEQUENCE_KEY_KIND

bool CSequenceTrackKey::Mark(uint32_t* liveBitmap, int32_t bitmapBits)
{
    // A false from the base ends the marking here: the children are not visited and the caller
    // gets the false.
    if (!KKObjectBase::Mark(liveBitmap, bitmapBits))
        return false;
    Sequence_MarkChild(SequenceManager_Get(&g_SequenceManager, sequence));
    return true;
}

bool CRealTrackKey::Mark(uint32_t* liveBitmap, int32_t bitmapBits)
{
    if (!KKObjectBase::Mark(liveBitmap, bitmapBits))
        return false;
    // Both curves are marked whatever curveEmbedded says, so the one not in use stays alive too.
    MarkKeyCurves(curveIndex, embeddedCurve);
    return true;
}

bool CColorTrackKey::Mark(uint32_t* liveBitmap, int32_t bitmapBits)
{
    if (!KKObjectBase::Mark(liveBitmap, bitmapBits))
        return false;
    MarkKeyCurves(curveIndex, embeddedCurve);
    return true;
}

CStringTrackKey::~CStringTrackKey()
{
    MemoryManager::Free(value);
}

CTextTrackKey::~CTextTrackKey()
{
    MemoryManager::Free(text);
}

// The strings go before the array, since their pointers are read from it; eventCount must match
// the slots in use.
CMessageEventKey::~CMessageEventKey()
{
    if (events != nullptr) {
        for (int32_t i = 0; i < eventCount; ++i)
            MemoryManager::Free(events[i]);
        MemoryManager::Free(events);
    }
}

CMomentEventKey::CMomentEventKey()
{
    // The member starts at -1.0, a number and not a function, until the event name is resolved.
    AddReal("event", -1.0, kScriptMemberFlags);
}

CMomentEventKey::~CMomentEventKey()
{
    MemoryManager::Free(eventName);
}
