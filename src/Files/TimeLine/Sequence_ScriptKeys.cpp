// The script properties of keyframe data: the channel every kind has, then each kind's own values.

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/TimeLine/AnimCurve_Class.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_Keys.h"
#include "Files/TimeLine/Sequence_ScriptAccess.h"
#include "Files/TimeLine/Sequence_ScriptProperties.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace {
// An int32 field of a key class, read as a real and written converted.
template <typename Key, int32_t Key::*Field> void GetInt(Key& k, RValue* result, const ScriptIndex& index)
{
    // When the index check fails, the result is left untouched, so whatever the caller put there
    // stands. The other getters built on this check behave the same way.
    if (ScriptAccess_Unindexed(index))
        ScriptAccess_SetReal(result, k.*Field);
}

template <typename Key, int32_t Key::*Field> void SetInt(Key& k, const RValue& value, const ScriptIndex& index)
{
    if (!ScriptAccess_Unindexed(index))
        return;
    // The conversion happens on the way in, so a script reads back the stored integer and not the
    // number it assigned. No range is applied here.
    k.*Field = RValue_ToInt32(&value);
    k.MarkChanged();
}

template <typename Key, bool Key::*Field> void GetFlag(Key& k, RValue* result, const ScriptIndex& index)
{
    if (ScriptAccess_Unindexed(index))
        ScriptAccess_SetReal(result, k.*Field ? 1.0 : 0.0);
}

// The flag is stored as a bool, so a value such as 5 that converts to true reads back from GetFlag
// as 1.0.
template <typename Key, bool Key::*Field> void SetFlag(Key& k, const RValue& value, const ScriptIndex& index)
{
    if (!ScriptAccess_Unindexed(index))
        return;
    k.*Field = RValue_ToBool(&value);
    k.MarkChanged();
}

// A null field is read as an empty string, so a key whose text was never set still gives the
// script a string.
template <typename Key, char* Key::*Field> void GetText(Key& k, RValue* result, const ScriptIndex& index)
{
    if (ScriptAccess_Unindexed(index))
        KKSetString(result, k.*Field != nullptr ? k.*Field : "");
}

template <typename Key, char* Key::*Field> void SetText(Key& k, const RValue& value, const ScriptIndex& index)
{
    if (!ScriptAccess_Unindexed(index))
        return;
    // The key owns its text. The new copy is made before the old text is freed, so the field does
    // not point at freed memory while the value is being converted, and the copy must come from an
    // allocation that MemoryManager::Free accepts, because the next set frees it.
    char* copy = ScriptAccess_TextCopy(value);
    MemoryManager::Free(k.*Field);
    k.*Field = copy;
    k.MarkChanged();
}

// The accessor pair of a field of a key class.
template <typename Key, auto Get, auto Set> constexpr NativePropertyEntry Row(const char* name)
{
    // The accessor bodies are template arguments, so each pair becomes its own pair of plain
    // functions and the row can be built at compile time.
    return {name, ScriptGetter<Key, Get>, ScriptSetter<Key, Set>};
}

// The member pointer picks the field, so an integer property needs no accessor code of its own. A
// field that needs a range check or a side effect cannot use this and takes Row with its own pair.
template <typename Key, int32_t Key::*Field> constexpr NativePropertyEntry IntRow(const char* name)
{
    return Row<Key, GetInt<Key, Field>, SetInt<Key, Field>>(name);
}

// It is bound to the base key class, so this one row can stand first in the table of each key
// kind.
constexpr NativePropertyEntry kChannel = IntRow<CTrackKeyBase, &CTrackKeyBase::channel>("channel");

// A real or colour key's curve: embedded when the curve is outside the curve table, else by its
// index there.
template <typename Key> void ClearCurve(Key& k)
{
    // The three fields are reset together so that the flag, the pointer and the index cannot
    // disagree. SetCurve then fills in one of the two forms, while the value setters leave the key
    // without a curve.
    k.curveEmbedded = false;
    k.curveIndex = -1;
    k.embeddedCurve = nullptr;
}

template <typename Key> void GetCurve(Key& k, RValue* result, const ScriptIndex& index)
{
    if (!ScriptAccess_Unindexed(index))
        return;
    // The pointer is used only when the flag and the pointer agree. In the other cases the curve
    // is looked up by index at each read, with -1 after ClearCurve.
    if (k.curveEmbedded && k.embeddedCurve != nullptr)
        ScriptAccess_SetObject(result, k.embeddedCurve);
    else
        ScriptAccess_SetObject(result, AnimCurveManager_Get(&g_AnimCurveManager, k.curveIndex));
}

template <typename Key> void SetCurve(Key& k, const RValue& value, const ScriptIndex& index)
{
    if (!ScriptAccess_Unindexed(index))
        return;
    CAnimCurve* curve = nullptr;
    // A curve object is taken as it is, which is the way to pass a curve that has no table index.
    // Any other value is converted to an integer and looked up in the curve table. A failed lookup
    // returns before the key has been written, so its old curve survives.
    if (RValue_Kind(value) == KIND_OBJECT && value.pObj != nullptr &&
        value.pObj->m_objectKind == OBJECT_KIND_ANIMCURVE) {
        curve = static_cast<CAnimCurve*>(value.pObj);
    } else {
        curve = AnimCurveManager_Get(&g_AnimCurveManager, RValue_ToInt32(&value));
        if (curve == nullptr) {
            KKError("Invalid curve passed to curve property of keyframe channel");
            return;
        }
    }
    ClearCurve(k);
    // An index of -1 marks a curve outside the table, which can be reached only through its
    // pointer. A curve with index 7 instead leaves curveEmbedded false, embeddedCurve null and
    // curveIndex 7.
    if (curve->index == -1) {
        k.curveEmbedded = true;
        k.embeddedCurve = curve;
    } else {
        k.curveIndex = curve->index;
    }
    // The collector has to hear of the new reference from the key to the curve. The call is made
    // for both forms, including the one that keeps only an index.
    GCWriteBarrier(&k, curve);
    k.MarkChanged();
}

void GetRealValue(CRealTrackKey& k, RValue* result, const ScriptIndex& index)
{
    if (ScriptAccess_Unindexed(index))
        ScriptAccess_SetReal(result, k.value);
}

void SetRealValue(CRealTrackKey& k, const RValue& value, const ScriptIndex& index)
{
    if (!ScriptAccess_Unindexed(index))
        return;
    k.value = static_cast<float>(RValue_ToReal(&value));
    // A plain value replaces the curve, so a script that wants both must set the value first and
    // the curve second. SetCurve leaves the value alone.
    ClearCurve(k);
    k.MarkChanged();
}

// A packed colour 0xAABBGGRR read as [alpha, red, green, blue], each 0 to 1.
float ColourComponent(uint32_t colour, int32_t element)
{
    // The shifts are in the order of the script's elements, not of the bytes in the word. The
    // colour 0x80FF4000 reads as alpha 128/255, red 0, green 64/255 and blue 1.
    static constexpr int32_t kShift[4] = {24, 0, 8, 16};
    return static_cast<float>((colour >> kShift[element]) & 0xFFu) / 255.0f;
}

void GetColour(CColorTrackKey& k, RValue* result, const ScriptIndex& index)
{
    // A colour can be read one element at a time. The range is checked before the cast to int32_t
    // and before ColourComponent, which uses the element as an array index without a check.
    if (index.given) {
        if (index.value < 0 || index.value > 3) {
            KKError("trying to access index %d from an array with 4 elements", static_cast<int32_t>(index.value));
            return;
        }
        ScriptAccess_SetReal(result, ColourComponent(k.value, static_cast<int32_t>(index.value)));
        return;
    }
    double components[4];
    for (int32_t i = 0; i < 4; ++i)
        components[i] = ColourComponent(k.value, i);
    ScriptAccess_SetRealArray(result, components, 4);
}

uint32_t ColourByte(const RValue* element)
{
    // The product is cut off, not rounded: 1.0 gives 255, and 0.5 gives 127, which reads back as
    // about 0.498. The mask keeps a component inside its own byte, so 2.0 gives 510 and leaves 254
    // instead of spilling into the next colour.
    return static_cast<uint32_t>(static_cast<int64_t>(RValue_ToReal(element) * 255.0)) & 0xFFu;
}

void SetColour(CColorTrackKey& k, const RValue& value, const ScriptIndex& index)
{
    // Single elements can be read but not assigned; a colour is set as a whole, either as an array
    // or as a packed number.
    if (!ScriptAccess_Unindexed(index))
        return;
    if (RValue_Kind(value) == KIND_ARRAY) {
        RefDynamicArrayOfRValue* array = value.pArray;
        // The four elements are read below without further checks, so the length must be exactly
        // 4. A refused array leaves both the colour and the curve as they were.
        if (array == nullptr || array->GetLength() != 4 || array->m_pItems == nullptr) {
            KKError("Invalid array passed to color property");
            return;
        }
        // This mirrors the shifts in ColourComponent: element 0 is alpha and goes to the top byte,
        // elements 1 to 3 go to the bytes below from the lowest up. The array [1, 0.5, 0, 0]
        // becomes 0xFF00007F.
        k.value = ColourByte(array->GetItem(1)) | ColourByte(array->GetItem(2)) << 8 |
                  ColourByte(array->GetItem(3)) << 16 | ColourByte(array->GetItem(0)) << 24;
    } else {
        // A value that is not an array is taken as an already packed colour. The cast keeps the
        // bit pattern, so -1 becomes 0xFFFFFFFF.
        k.value = static_cast<uint32_t>(RValue_ToInt32(&value));
    }
    // As with a real key, the fixed colour takes the place of the curve.
    ClearCurve(k);
    k.MarkChanged();
}

void GetSequence(CSequenceTrackKey& k, RValue* result, const ScriptIndex& index)
{
    // The key holds an index, so the object is looked up afresh at each read.
    if (ScriptAccess_Unindexed(index))
        ScriptAccess_SetObject(result, SequenceManager_Get(&g_SequenceManager, k.sequence));
}

void SetSequence(CSequenceTrackKey& k, const RValue& value, const ScriptIndex& index)
{
    if (!ScriptAccess_Unindexed(index))
        return;
    CSequence* sequence = nullptr;
    // Unlike in SetCurve, an object of another kind is refused and not converted to a number. Only
    // values that are not objects are tried as an index.
    if (RValue_Kind(value) == KIND_OBJECT && value.pObj != nullptr && value.pObj->m_objectKind == OBJECT_KIND_SEQUENCE)
        sequence = static_cast<CSequence*>(value.pObj);
    else if (RValue_Kind(value) != KIND_OBJECT)
        sequence = SequenceManager_Get(&g_SequenceManager, RValue_ToInt32(&value));
    if (sequence == nullptr) {
        KKError("Invalid sequence passed to sequence property of keyframe channel");
        return;
    }
    // The key keeps the index and not the pointer, yet the barrier below still reports the
    // sequence object to the collector.
    k.sequence = sequence->index;
    GCWriteBarrier(&k, sequence);
    k.MarkChanged();
}

void GetEvents(CMessageEventKey& k, RValue* result, const ScriptIndex& index)
{
    if (index.given) {
        // The check also covers a key without events: with a count of 0 every index is refused, so
        // the null array is not read.
        if (index.value < 0 || index.value >= k.eventCount) {
            KKError("Trying to access entry %d in an array with %d elements", static_cast<int32_t>(index.value),
                    k.eventCount);
            return;
        }
        KKSetString(result, k.events[index.value] != nullptr ? k.events[index.value] : "");
        return;
    }
    ScriptAccess_SetTextArray(result, k.events, k.eventCount);
}

void SetEvents(CMessageEventKey& k, const RValue& value, const ScriptIndex& index)
{
    RefDynamicArrayOfRValue* array = ScriptAccess_WholeArray(value, index, "events");
    if (array == nullptr)
        return;
    const int32_t count = array->GetLength();
    // All entries are checked before anything is freed. One bad entry therefore leaves the whole
    // old list in place, and the copying loop further down can read the strings without testing
    // them again.
    for (int32_t i = 0; i < count; ++i) {
        const RValue* item = array->GetItem(i);
        if (RValue_Kind(*item) != KIND_STRING || item->pRefString == nullptr || item->pRefString->m_pText == nullptr) {
            KKError("Entry %d in array passed to events property is not a string", i);
            return;
        }
    }
    // The key owns each string as well as the array that holds them, so both levels are freed, the
    // strings first because the array is needed to find them.
    for (int32_t i = 0; i < k.eventCount; ++i)
        MemoryManager::Free(k.events[i]);
    MemoryManager::Free(k.events);
    // An empty array is stored as a null pointer with a count of 0. The count must change together
    // with the pointer, since GetEvents relies on it as the bound.
    k.events =
        count > 0 ? static_cast<char**>(MemoryManager::Alloc(uint64_t(count) * sizeof(char*), __FILE__, __LINE__, true))
                  : nullptr;
    k.eventCount = count;
    // The key gets its own duplicates, so later changes to the script's array do not reach it.
    for (int32_t i = 0; i < count; ++i)
        k.events[i] = KKStrDup(array->GetItem(i)->pRefString->m_pText);
    k.MarkChanged();
}

// The text key's alignment word: horizontal in bits 0 to 7, vertical (signed) in bits 8 to 31.
void GetAlignmentV(CTextTrackKey& k, RValue* result, const ScriptIndex& index)
{
    // The cast to a signed type comes before the shift so that the sign of the upper bits is kept.
    // An alignment of 0x0201 gives 2 here and 1 in GetAlignmentH.
    if (ScriptAccess_Unindexed(index))
        ScriptAccess_SetInt32(result, static_cast<int32_t>(k.alignment) >> 8);
}

void SetAlignmentV(CTextTrackKey& k, const RValue& value, const ScriptIndex& index)
{
    if (!ScriptAccess_Unindexed(index))
        return;
    const uint32_t vertical = static_cast<uint32_t>(RValue_ToInt32(&value)) & 0xFFu;
    // The horizontal byte is kept and the bits above it are replaced. Setting 1 on 0x0201 gives
    // 0x0101.
    k.alignment = (k.alignment & 0xFFu) | vertical << 8;
    k.MarkChanged();
}

void GetAlignmentH(CTextTrackKey& k, RValue* result, const ScriptIndex& index)
{
    if (ScriptAccess_Unindexed(index))
        ScriptAccess_SetInt32(result, static_cast<int32_t>(k.alignment & 0xFFu));
}

void SetAlignmentH(CTextTrackKey& k, const RValue& value, const ScriptIndex& index)
{
    if (!ScriptAccess_Unindexed(index))
        return;
    const uint32_t horizontal = static_cast<uint32_t>(RValue_ToInt32(&value)) & 0xFFu;
    // The counterpart of SetAlignmentV: bits 8 to 31 stay and the low byte is replaced, so setting
    // 0 on 0x0201 gives 0x0200.
    k.alignment = (k.alignment & ~0xFFu) | horizontal;
    k.MarkChanged();
}
} // namespace

// A const object at namespace scope is local to its source file by default. The extern
// declarations in the included header are what make these tables visible elsewhere.
const NativePropertyEntry g_KeyDataProperties[KEY_DATA_PROPERTY_COUNT] = {kChannel};

const NativePropertyEntry g_GraphicKeyProperties[GRAPHIC_KEY_PROPERTY_COUNT] = {
    kChannel, IntRow<CGraphicTrackKey, &CGraphicTrackKey::spriteIndex>("spriteIndex")};

const NativePropertyEntry g_InstanceKeyProperties[INSTANCE_KEY_PROPERTY_COUNT] = {
    kChannel, IntRow<CInstanceTrackKey, &CInstanceTrackKey::objectIndex>("objectIndex")};

const NativePropertyEntry g_AudioKeyProperties[AUDIO_KEY_PROPERTY_COUNT] = {
    kChannel,
    IntRow<CAudioTrackKey, &CAudioTrackKey::soundIndex>("soundIndex"),
    IntRow<CAudioTrackKey, &CAudioTrackKey::emitterIndex>("emitterIndex"),
    IntRow<CAudioTrackKey, &CAudioTrackKey::playbackMode>("playbackMode"),
};

// The stored field is an integer, but the row has its own pair because scripts see a sequence
// object.
const NativePropertyEntry g_SequenceKeyProperties[SEQUENCE_KEY_PROPERTY_COUNT] = {
    kChannel, Row<CSequenceTrackKey, GetSequence, SetSequence>("sequence")};

const NativePropertyEntry g_SpriteFramesKeyProperties[SPRITEFRAMES_KEY_PROPERTY_COUNT] = {
    kChannel, IntRow<CSpriteFramesTrackKey, &CSpriteFramesTrackKey::imageIndex>("imageIndex")};

const NativePropertyEntry g_BoolKeyProperties[BOOL_KEY_PROPERTY_COUNT] = {
    kChannel,
    Row<CBoolTrackKey, GetFlag<CBoolTrackKey, &CBoolTrackKey::value>, SetFlag<CBoolTrackKey, &CBoolTrackKey::value>>(
        "value")};

const NativePropertyEntry g_StringKeyProperties[STRING_KEY_PROPERTY_COUNT] = {
    kChannel, Row<CStringTrackKey, GetText<CStringTrackKey, &CStringTrackKey::value>,
                  SetText<CStringTrackKey, &CStringTrackKey::value>>("value")};

// alignmentV and alignmentH are two views of one field, so each setter has to preserve the other's
// bits.
const NativePropertyEntry g_TextKeyProperties[TEXT_KEY_PROPERTY_COUNT] = {
    kChannel,
    Row<CTextTrackKey, GetText<CTextTrackKey, &CTextTrackKey::text>, SetText<CTextTrackKey, &CTextTrackKey::text>>(
        "text"),
    Row<CTextTrackKey, GetFlag<CTextTrackKey, &CTextTrackKey::wrap>, SetFlag<CTextTrackKey, &CTextTrackKey::wrap>>(
        "wrap"),
    Row<CTextTrackKey, GetAlignmentV, SetAlignmentV>("alignmentV"),
    Row<CTextTrackKey, GetAlignmentH, SetAlignmentH>("alignmentH"),
    IntRow<CTextTrackKey, &CTextTrackKey::fontIndex>("fontIndex"),
};

const NativePropertyEntry g_RealKeyProperties[REAL_KEY_PROPERTY_COUNT] = {
    kChannel,
    Row<CRealTrackKey, GetRealValue, SetRealValue>("value"),
    Row<CRealTrackKey, GetCurve<CRealTrackKey>, SetCurve<CRealTrackKey>>("curve"),
};

// Both spellings share one accessor pair, so the table has four rows for three values.
const NativePropertyEntry g_ColourKeyProperties[COLOUR_KEY_PROPERTY_COUNT] = {
    kChannel,
    Row<CColorTrackKey, GetColour, SetColour>("color"),
    Row<CColorTrackKey, GetColour, SetColour>("colour"),
    Row<CColorTrackKey, GetCurve<CColorTrackKey>, SetCurve<CColorTrackKey>>("curve"),
};

const NativePropertyEntry g_MessageKeyProperties[MESSAGE_KEY_PROPERTY_COUNT] = {
    kChannel, Row<CMessageEventKey, GetEvents, SetEvents>("events")};
