/*
 * Writes the managed instances of the current room, or a single script value, as a flat stream of
 * bytes. Rollback_SerialiseInstances fixes the order, gives each instance a position and writes
 * the records one after another: the fixed fields through RecordWriter, then the variables.
 * Values, arrays, objects and variables are written by functions that call each other and pass on
 * one context, which numbers shared arrays and structs and keeps the first error. An unsupported
 * value does not stop the writing; it is reported at the end.
 */
#include "multiplayer/Rollback_Serialise.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_ScriptRef.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/Code_Value.h"
#include "Files/Script/Script_Main.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"
#include "Files/TimeLine/AnimCurve_Class.h"
#include "multiplayer/Rollback_Fields.h"

#include <algorithm>
#include <cstdio>

namespace {
// These bits are masked out of the stored flags, so they cannot make two saved states differ.
constexpr uint32_t SAVED_FLAGS_CLEARED = INSTANCE_ON_LAYER | INSTANCE_IN_TREE;

// Keeps only the first failure, so later ones do not hide where the trouble began.
void Fail(RollbackSerialiseContext& context, const RValue& value)
{
    if (context.error.empty()) {
        char text[128];
        std::snprintf(text, sizeof text, "Can't serialize RValue with kind=%d (%s)", static_cast<int>(value.kind),
                      RValue_KindName(&value));
        context.error = text;
    }
}

// Returns true when the mark written is enough, and false when the caller must write the content
// as well. The first meeting with an array writes REF_NEW and its number, say 4; the next writes
// REF_BACK and 4 and nothing more. This keeps shared data shared and its size down.
bool SerialiseReference(RollbackSerialiseContext& context, RollbackWriter& out, KKObjectBase* owner,
                        const KKObjectBase* object)
{
    if (object == owner) {
        out.Put<uint8_t>(REF_OWNER);
        return true;
    }
    auto found = context.references.find(object);
    if (found != context.references.end()) {
        out.Put<uint8_t>(REF_BACK);
        out.Put<int32_t>(found->second);
        return true;
    }
    int32_t id = static_cast<int32_t>(context.nextReference++);
    out.Put<uint8_t>(REF_NEW);
    out.Put<int32_t>(id);
    // Registered before the caller writes the content, so an array that contains itself meets its
    // own number and the recursion ends.
    context.references.emplace(object, id);
    return false;
}

// Writes a count and then pairs of slot and value, in slot order. An object without a property
// table gets a count of 0.
bool SerialiseVariables(RollbackSerialiseContext& context, RollbackWriter& out, KKObjectBase* owner,
                        KKObjectBase* object, int32_t depth)
{
    // The place of the count is remembered, and the number is filled in once the pairs are
    // written.
    size_t at = out.Size();
    out.Put<int32_t>(0);
    PropertyMap* map = object->m_pProperties;
    if (map == nullptr)
        return true;
    struct Entry {
        int32_t slot;
        RValue* value;
    };
    // Kept between calls to reuse its memory. Each call uses only the part from `base` on and cuts
    // it off again before it writes values, which may lead back into this function.
    static thread_local std::vector<Entry> scratch;
    size_t base = scratch.size();
    for (int32_t i = 0; i < map->Capacity(); i++) {
        const auto& element = map->Elements()[i];
        // Unset variables are left out, so the count may be lower than the number of used places.
        if (element.hash != 0 && element.value != nullptr && (element.value->kind & KIND_MASK) != KIND_UNSET)
            scratch.push_back({element.key, element.value});
    }
    // The order in a hash table can depend on how it was filled. Sorting by slot gives objects
    // with the same variables the same bytes, which matters when states are compared.
    std::stable_sort(scratch.begin() + static_cast<std::ptrdiff_t>(base), scratch.end(),
                     [](const Entry& a, const Entry& b) { return a.slot < b.slot; });
    // A copy of its own, because nested calls push into `scratch` and may move its elements.
    std::vector<Entry> entries(scratch.begin() + static_cast<std::ptrdiff_t>(base), scratch.end());
    scratch.resize(base);
    int32_t written = 0;
    bool ok = true;
    for (const Entry& entry : entries) {
        out.Put<int32_t>(entry.slot);
        // A failure is remembered but the loop goes on: the value has been written as undefined,
        // so the pairs stay complete.
        if (!Rollback_SerialiseValue(context, out, owner, *entry.value, depth))
            ok = false;
        written++;
    }
    out.PutAt<int32_t>(at, written);
    return ok;
}

bool SerialiseArray(RollbackSerialiseContext& context, RollbackWriter& out, KKObjectBase* owner,
                    RefDynamicArrayOfRValue* array, int32_t depth)
{
    // A null array is written like an empty one, without a reference number.
    if (array == nullptr) {
        out.Put<uint8_t>(REF_NEW_UNNAMED);
        out.Put<int32_t>(0);
        return true;
    }
    if (SerialiseReference(context, out, owner, array))
        return true;
    int32_t length = array->GetLength();
    out.Put<int32_t>(length);
    bool ok = true;
    // The call stands before `&& ok`, so the elements after a failed one are still written and
    // their number matches the length.
    for (int32_t i = 0; i < length; i++)
        ok = Rollback_SerialiseValue(context, out, owner, *array->GetItem(i), depth + 1) && ok;
    return ok;
}

// The points have no field marks; the order of kCurvePointFields is the format.
void SerialisePoint(RollbackWriter& out, const CCurvePoint* point)
{
    for (auto field : kCurvePointFields)
        out.Put<float>(point->*field);
}

void SerialiseChannel(RollbackWriter& out, const CAnimCurveChannel* channel)
{
    out.PutString(channel->name);
    out.Put<int32_t>(channel->type);
    out.Put<int32_t>(channel->iterations);
    // The count precedes the points, as a reader has no other way to tell where they end.
    out.Put<int32_t>(channel->pointCount);
    for (int32_t i = 0; i < channel->pointCount; i++)
        SerialisePoint(out, channel->points[i]);
}

// Writes a null flag, the object's kind, and then what that kind needs. Instances are only named,
// while other objects go through the reference numbering and end with their variables.
bool SerialiseObject(RollbackSerialiseContext& context, RollbackWriter& out, KKObjectBase* owner, KKObjectBase* object,
                     int32_t depth)
{
    out.Put<int32_t>(object == nullptr ? 1 : 0);
    if (object == nullptr)
        return true;
    out.Put<int32_t>(object->m_objectKind);
    if (object->m_objectKind == OBJECT_KIND_INSTANCE) {
        auto* instance = static_cast<CInstance*>(object);
        // An instance's content belongs to its own record, so only its id goes here, or -1 when it
        // is the owner of the value.
        out.Put<int32_t>(object == owner ? -1 : instance->m_id);
        out.Put<int32_t>(instance->m_objectIndex);
        return true;
    }
    if (SerialiseReference(context, out, owner, object))
        return true;
    bool ok = true;
    if (object->m_objectKind == OBJECT_KIND_ANIMCURVE) {
        const auto* curve = static_cast<const CAnimCurve*>(object);
        out.PutString(curve->name);
        out.Put<int32_t>(curve->channelCount);
        out.Put<int32_t>(curve->createdInIDE);
        for (int32_t i = 0; i < curve->channelCount; i++)
            SerialiseChannel(out, curve->channels[i]);
    } else if (object->m_objectKind == OBJECT_KIND_ANIMCURVE_CHANNEL) {
        SerialiseChannel(out, static_cast<const CAnimCurveChannel*>(object));
    } else if (object->m_objectKind == OBJECT_KIND_ANIMCURVE_POINT) {
        SerialisePoint(out, static_cast<const CCurvePoint*>(object));
    } else if (object->m_objectKind == OBJECT_KIND_METHOD) {
        RValue method{};
        method.pObj = object;
        method.kind = KIND_OBJECT;
        uint32_t index = Method_GetScriptIndex(&method);
        // UINT32_MAX means the method has no script index and is stored as -1.
        out.Put<int32_t>(index == UINT32_MAX ? -1 : static_cast<int32_t>(index));
        const RValue& bound = static_cast<CScriptRef*>(object)->m_boundSelf;
        // An unset bound self is stored as flag 0 with no value after it.
        bool hasBound = (bound.kind & KIND_MASK) != KIND_UNSET;
        out.Put<int32_t>(hasBound ? 1 : 0);
        if (hasBound)
            ok = Rollback_SerialiseValue(context, out, owner, bound, depth + 1);
    }
    // The variables come first in the expression, so they are written even when the bound value
    // failed.
    return SerialiseVariables(context, out, owner, object, depth + 1) && ok;
}

// The writer's walk of the instance record: each field as its stored type.
class RecordWriter {
public:
    // Holds only a reference and a pointer, so the stream and the instance must outlive the walk.
    RecordWriter(RollbackWriter& out, const CInstance* instance) : m_out(out), m_instance(instance) {}

    void Flags(const char*) { m_out.Put<uint32_t>(m_instance->m_instanceFlags & ~SAVED_FLAGS_CLEARED); }
    void ObjectIndex(const char*) { m_out.Put<int32_t>(m_instance->m_objectIndex); }
    // The stored type sets the width in the stream, whatever the type of the member is.
    template <typename Stored, typename T> void FieldAs(const char*, T CInstance::*member)
    {
        m_out.Put<Stored>(static_cast<Stored>(m_instance->*member));
    }
    template <typename T> void Field(const char* name, T CInstance::*member) { FieldAs<T>(name, member); }
    // Valid only inside the walk that Path starts, as m_path is null before it.
    template <typename T> void Field(const char*, T CPathAndTimeline::*member) { m_out.Put<T>(m_path->*member); }
    void Persistent(const char*)
    {
        m_out.Put<int32_t>((m_instance->m_instanceFlags & INSTANCE_PERSISTENT) != 0 ? 1 : 0);
    }
    // No count is written, since the array's length is fixed by its type.
    void Alarms(const char*)
    {
        for (int32_t alarm : m_instance->m_alarms)
            m_out.Put<int32_t>(alarm);
    }
    // Writes whether path data exists and walks its fields only if it does, so m_path is never
    // null in the walk.
    template <typename Walk> void Path(Walk walk)
    {
        m_path = m_instance->m_pPathAndTimeline;
        m_out.Put<int32_t>(m_path != nullptr ? 1 : 0);
        if (m_path != nullptr)
            walk();
    }

private:
    RollbackWriter& m_out;
    const CInstance* m_instance;
    const CPathAndTimeline* m_path = nullptr;
};
} // namespace

// Writes the kind and then the payload. False means the value, or something inside it, could not
// be carried, yet the bytes written still form a complete value.
bool Rollback_SerialiseValue(RollbackSerialiseContext& context, RollbackWriter& out, KKObjectBase* owner,
                             const RValue& value, int32_t depth)
{
    uint32_t kind = value.kind & KIND_MASK;
    if (kind == KIND_REF) {
        int32_t id = value.v32;
        // Without ordinals, as for preferences, there is no list to refer to and the raw id is
        // kept.
        if (context.ordinals.empty()) {
            out.Put<uint32_t>(value.kind);
            out.Put<int32_t>(id);
            return true;
        }
        // A reference is stored as the position of its instance in the saved list: with saved ids
        // 100005 and 100002, a reference to 100002 becomes 1. An id outside the list becomes
        // undefined, and this does not count as a failure.
        auto found = context.ordinals.find(id);
        if (found == context.ordinals.end()) {
            out.Put<int32_t>(KIND_UNDEFINED);
            return true;
        }
        out.Put<uint32_t>(value.kind);
        out.Put<int32_t>(found->second);
        return true;
    }
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        out.Put<uint32_t>(value.kind);
        // Booleans are stored as doubles too, because both kinds use the same member.
        out.Put<double>(value.val);
        return true;
    case KIND_STRING:
        out.Put<uint32_t>(value.kind);
        out.PutString(value.pRefString ? value.pRefString->m_pText : nullptr);
        return true;
    case KIND_ARRAY:
        out.Put<uint32_t>(value.kind);
        return SerialiseArray(context, out, owner, value.pArray, depth);
    case KIND_PTR:
    case KIND_INT64:
        out.Put<uint32_t>(value.kind);
        out.Put<int64_t>(value.v64);
        return true;
    case KIND_UNDEFINED:
    case KIND_NULL:
        out.Put<uint32_t>(value.kind);
        return true;
    case KIND_OBJECT:
        out.Put<uint32_t>(value.kind);
        return SerialiseObject(context, out, owner, value.pObj, depth);
    case KIND_INT32:
        out.Put<uint32_t>(value.kind);
        out.Put<int32_t>(value.v32);
        return true;
    default:
        // Not carried by the encoding: written as undefined so the stream stays whole, and
        // reported once the save is over.
        Fail(context, value);
        out.Put<uint32_t>(KIND_UNDEFINED);
        return false;
    }
}

// Goes from the tail of the active list to its head. The result decides the order of the id list,
// the ordinals and the records, so all three must come from the same call.
std::vector<CInstance*> Rollback_SavedInstances()
{
    std::vector<CInstance*> kept;
    if (Run_CurrentRoom == nullptr)
        return kept;
    for (CInstance* instance = Run_CurrentRoom->m_pActiveTail; instance != nullptr; instance = instance->m_pRoomPrev) {
        uint32_t flags = instance->m_instanceFlags;
        if ((flags & INSTANCE_MANAGED) != 0 && (flags & (INSTANCE_DESTROYED | INSTANCE_DESTROY_DEFERRED)) == 0)
            kept.push_back(instance);
    }
    return kept;
}

bool Rollback_SerialiseInstance(RollbackSerialiseContext& context, RollbackWriter& out, CInstance* instance)
{
    // An out-of-date bounding box is computed first, so the record does not depend on whether
    // other code happened to ask for the box earlier.
    if ((instance->m_instanceFlags & INSTANCE_BBOX_DIRTY) != 0)
        instance->Compute_BoundingBox(false);
    RecordWriter writer(out, instance);
    Rollback_VisitInstanceRecord(writer);
    // The instance is its own owner here, so variables that point back to it are written as -1. A
    // failure is found in context.error, not in the return value.
    SerialiseVariables(context, out, instance, instance, 1);
    return true;
}

// One context serves all records, so an array held by two instances is written in full once and
// referred to afterwards. The id list is the count followed by the ids; with no managed instances
// it is a single 0.
bool Rollback_SerialiseInstances(RollbackWriter& out, std::vector<uint32_t>* idList, int32_t* count, std::string* error)
{
    std::vector<CInstance*> kept = Rollback_SavedInstances();
    RollbackSerialiseContext context;
    idList->clear();
    idList->push_back(static_cast<uint32_t>(kept.size()));
    for (size_t i = 0; i < kept.size(); i++) {
        idList->push_back(static_cast<uint32_t>(kept[i]->m_id));
        // All ordinals must exist before the first record is written, as an instance may refer to
        // one that comes after it.
        context.ordinals.emplace(kept[i]->m_id, static_cast<int32_t>(i));
    }
    *count = static_cast<int32_t>(kept.size());
    out.Put<int32_t>(*count);
    for (CInstance* instance : kept)
        Rollback_SerialiseInstance(context, out, instance);
    // Also overwrites an older message with an empty text when the save succeeds.
    if (error)
        *error = context.error;
    return context.error.empty();
}
