#pragma once
// What the script accessors of the sequence classes share: the argument lists of a getter and a
// setter, the index rule, and the values they hand back.

#include "Files/Code/Code_Object.h"

#include <cstdint>

class CSequenceBaseTrack;
class IKeyframeStore;
class RefDynamicArrayOfRValue;

// The accessor's index: the whole property unless an element was named.
struct ScriptIndex {
    bool given = false;
    int64_t value = 0;
};

// A getter's list holds the index; a setter's the new value, then the index.
ScriptIndex ScriptAccess_GetterIndex(int32_t argc, RValue** args);
ScriptIndex ScriptAccess_SetterIndex(int32_t argc, RValue** args);
const RValue* ScriptAccess_SetterValue(int32_t argc, RValue** args);

// True without an index; with one, raises the not-an-array error and answers false.
bool ScriptAccess_Unindexed(const ScriptIndex& index);
// True for an index in [0, count); else raises the out-of-range error and answers false.
bool ScriptAccess_InRange(const ScriptIndex& index, int32_t count);

void ScriptAccess_SetReal(RValue* result, double value);
// A 32-bit integer value.
void ScriptAccess_SetInt32(RValue* result, int32_t value);
// A new array of the reals; of the texts (null texts as "").
void ScriptAccess_SetRealArray(RValue* result, const double* values, int32_t count);
void ScriptAccess_SetTextArray(RValue* result, const char* const* texts, int32_t count);
// A reference to the live object; the real -1 for null.
void ScriptAccess_SetObject(RValue* result, KKObjectBase* object);
// A new array of references to the objects, in the given order.
void ScriptAccess_SetObjectArray(RValue* result, KKObjectBase* const* objects, int32_t count);

// The array an array-of-objects assignment takes: null (ignored) for a value without one.
RefDynamicArrayOfRValue* ScriptAccess_AssignedArray(const RValue* value);
// The element's object when it is a live object of the kind, else null.
KKObjectBase* ScriptAccess_ObjectOfKind(RefDynamicArrayOfRValue* array, int32_t at, int32_t kind);

// The getter and setter of a property of class T, from bodies Get(T&, RValue* result, const
// ScriptIndex&) and Set(T&, const RValue& value, const ScriptIndex&); an object of another class
// reads and writes nothing.
template <typename T, auto Get>
void ScriptGetter(KKObjectBase* self, KKObjectBase*, RValue* result, int32_t argc, RValue** args)
{
    if (T* object = dynamic_cast<T*>(self))
        Get(*object, result, ScriptAccess_GetterIndex(argc, args));
}

template <typename T, auto Set>
void ScriptSetter(KKObjectBase* self, KKObjectBase*, RValue*, int32_t argc, RValue** args)
{
    T* object = dynamic_cast<T*>(self);
    const RValue* value = ScriptAccess_SetterValue(argc, args);
    if (object != nullptr && value != nullptr)
        Set(*object, *value, ScriptAccess_SetterIndex(argc, args));
}

// A whole read of objects, or element i of them; out of range raises the error naming the index.
void ScriptAccess_SetObjects(RValue* result, KKObjectBase* const* objects, int32_t count, const ScriptIndex& index);
// The same with the other wording of the range error ("Trying to access entry %d in an array with
// %d elements").
void ScriptAccess_SetEntries(RValue* result, KKObjectBase* const* objects, int32_t count, const ScriptIndex& index);

// The keyframes of a store: all, or element i; the real -1 without a store.
void ScriptAccess_GetKeyframes(IKeyframeStore* store, RValue* result, const ScriptIndex& index);
// A keyframe-array assignment to a store (the refusal of an element, then the array's checks);
// `missing` is the error for a null store, raised once an array is given.
void ScriptAccess_SetKeyframes(IKeyframeStore* store, const RValue& value, const ScriptIndex& index,
                               const char* missing);

// The array of an array-of-objects assignment to the property, with the refusal of an element
// assignment and of an array without storage. Null when the assignment goes no further.
RefDynamicArrayOfRValue* ScriptAccess_WholeArray(const RValue& value, const ScriptIndex& index, const char* property);

// The name and text setters' copy of a value's text (an owned copy; "" for none).
char* ScriptAccess_TextCopy(const RValue& value);

// A tracks assignment to a track list with ends (last, first) of the owner: every element a track
// (none twice, none that holds the list), appended in the array's order; parent, when not null,
// becomes each track's parent. True when the list was rebuilt.
bool ScriptAccess_AssignTrackList(KKObjectBase* owner, CSequenceBaseTrack** last, CSequenceBaseTrack** first,
                                  CSequenceBaseTrack* parent, const RValue& value, const ScriptIndex& index);

// Gives a keyframe store its own "keyframes" member, an accessor bound to the store.
void ScriptAccess_AddStoreMember(IKeyframeStore* store);
