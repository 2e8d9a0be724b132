/*
 * Rebuilds script values, arrays, objects, animation curves and instance records from the rollback
 * byte stream. Rollback_DeserialiseInstance reads the fixed record through RecordReader and then
 * the variables; their values go through Rollback_DeserialiseValue, which is entered again for
 * array items, object members and a method's bound self. With context.apply false the same code
 * consumes and checks the bytes without making objects, so both modes must read the same bytes in
 * the same order. The context carries the ids met, the first error text and the instance
 * references still open, which Rollback_ResolveInstanceReferences fills in afterwards.
 */
#include "multiplayer/Rollback_Deserialise.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Internal.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_ScriptRef.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/Code/VM_Routines.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_IdMap.h"
#include "Files/TimeLine/AnimCurve_Class.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Platform/MemoryManager.h"
#include "multiplayer/Rollback_Fields.h"
#include "multiplayer/Rollback_Serialise.h"

#include <cstdio>
#include <iterator>

namespace {
constexpr int32_t MAX_DEPTH = 512;

// Keeps the first error text and fails the reader, so later reads give zero values and the callers
// unwind on false. Several plain overruns return false without coming here, so a failed read can
// leave the error text empty; the result has to be tested, not only the text.
bool Fault(RollbackDeserialiseContext& context, RollbackReader& in, const char* text)
{
    if (context.error.empty())
        context.error = text;
    in.Fail();
    return false;
}

// Variables are read into the object's property map, which takes any id at or above 0.
bool ValidSlotId(int32_t id)
{
    return id >= 0;
}

// Tells the collector that the container now refers to a newly made object. In a checking read
// there is no object, so nothing is reported.
void Store(RollbackDeserialiseContext& context, KKObjectBase* container, KKObjectBase* object)
{
    if (context.apply && container != nullptr && object != nullptr)
        GCWriteBarrier(container, object);
}

bool ReadVariables(RollbackDeserialiseContext& context, RollbackReader& in, KKObjectBase* owner, KKObjectBase* object);

// Reads the tag that says how an array or object is given: new with an id, a repeat of an earlier
// id, the owner, or new without an id. When it succeeds with bodyFollows set, the caller must make
// the object, enter it with Remember and read its contents; with bodyFollows clear the slot needs
// nothing more.
bool ReadReference(RollbackDeserialiseContext& context, RollbackReader& in, KKObjectBase* owner, RValue* slot,
                   bool isArray, bool* bodyFollows, int32_t* id)
{
    uint8_t tag = in.Get<uint8_t>();
    *bodyFollows = false;
    *id = -1;
    switch (tag) {
    case REF_NEW:
        *id = in.Get<int32_t>();
        if (in.Failed())
            return false;
        *bodyFollows = true;
        return true;
    case REF_BACK: {
        int32_t back = in.Get<int32_t>();
        if (in.Failed())
            return false;
        // Looked up in referenceIds because that map is filled in a checking read too, while
        // references gets entries only when applying.
        auto known = context.referenceIds.find(back);
        if (known == context.referenceIds.end())
            return Fault(context, in, "RefID has no object (malformed input?)");
        // The slot's kind has already fixed whether an array or an object is expected. An id first
        // met as the other sort would put the wrong type of pointer into the slot.
        if (known->second != isArray)
            return Fault(context, in, "RefID names an object of another kind (malformed input?)");
        if (context.apply) {
            KKObjectBase* object = context.references[back];
            slot->pObj = object;
            // A repeated array is shared, not copied, so the further slot that holds it adds a
            // reference to its count.
            if (object && object->m_objectKind == OBJECT_KIND_ARRAY) {
                slot->pArray = static_cast<RefDynamicArrayOfRValue*>(object);
                slot->pArray->IncRef();
            }
        }
        return true;
    }
    case REF_OWNER:
        if (owner == nullptr || isArray)
            return Fault(context, in, "owner reference without an owner (malformed input?)");
        if (context.apply)
            slot->pObj = owner;
        return true;
    case REF_NEW_UNNAMED:
        *bodyFollows = true;
        return true;
    default:
        return Fault(context, in, "Invalid ReferenceKind (malformed input?)");
    }
}

// Callers enter the new object before reading its contents, so an array or struct that contains
// itself finds its own id. An object without an id arrives here with -1 and is not entered, so no
// later reference can name it.
void Remember(RollbackDeserialiseContext& context, int32_t id, KKObjectBase* object, bool isArray)
{
    if (id < 0)
        return;
    context.referenceIds[id] = isArray;
    if (context.apply)
        context.references[id] = object;
}

constexpr size_t POINT_BYTES = 24;
constexpr size_t CHANNEL_BYTES = 1 + 12; // the shortest channel: an empty name and three numbers

bool ReadPoint(RollbackReader& in, CCurvePoint* point)
{
    // The values go into a local array first, so a point cut short by the end of the data keeps
    // the values it was made with. One check after the loop is enough, since a failed reader stays
    // failed.
    float values[std::size(kCurvePointFields)];
    for (float& value : values)
        value = in.Get<float>();
    if (in.Failed())
        return false;
    if (point)
        for (size_t i = 0; i < std::size(kCurvePointFields); i++)
            point->*kCurvePointFields[i] = values[i];
    return true;
}

bool ReadChannel(RollbackDeserialiseContext& context, RollbackReader& in, CAnimCurveChannel* channel)
{
    std::string name = in.GetString();
    int32_t type = in.Get<int32_t>();
    int32_t iterations = in.Get<int32_t>();
    int32_t count = in.Get<int32_t>();
    // Bounds the count before the loop allocates anything: with 50 bytes left a count of 2 (48
    // bytes) passes and 3 (72 bytes) faults. Holds also refuses a negative count.
    if (in.Failed() || !in.Holds(count, POINT_BYTES))
        return Fault(context, in, "curve channel beyond the data");
    if (channel) {
        // The channel owns its name, so the old text is freed before the copy replaces it.
        MemoryManager::Free(channel->name);
        channel->name = KKStrDup(name.c_str());
        channel->type = type;
        channel->iterations = iterations;
    }
    for (int32_t i = 0; i < count; i++) {
        CCurvePoint* point = channel ? new CCurvePoint() : nullptr;
        // The point is handed to the channel before it is read, so a fault midway leaves no point
        // known only to this loop.
        if (channel)
            channel->AddPoint(point);
        if (!ReadPoint(in, point))
            return Fault(context, in, "curve point beyond the data");
    }
    return true;
}

// The kind-specific part of a new curve, channel or point, into the object (null: checking read).
bool ReadCurvePart(RollbackDeserialiseContext& context, RollbackReader& in, int32_t kind, KKObjectBase* object)
{
    if (kind == OBJECT_KIND_ANIMCURVE_POINT)
        return ReadPoint(in, static_cast<CCurvePoint*>(object)) || Fault(context, in, "curve point beyond the data");
    if (kind == OBJECT_KIND_ANIMCURVE_CHANNEL)
        return ReadChannel(context, in, static_cast<CAnimCurveChannel*>(object));
    auto* curve = static_cast<CAnimCurve*>(object);
    std::string name = in.GetString();
    int32_t count = in.Get<int32_t>();
    int32_t asset = in.Get<int32_t>();
    // Thirteen bytes is the least a channel can take, so with 30 bytes left a count of 2 (26
    // bytes) passes and 3 (39 bytes) faults. This is a lower bound; ReadChannel still checks the
    // real lengths.
    if (in.Failed() || !in.Holds(count, CHANNEL_BYTES))
        return Fault(context, in, "animation curve beyond the data");
    if (curve) {
        MemoryManager::Free(curve->name);
        curve->name = KKStrDup(name.c_str());
        curve->createdInIDE = asset > 0 ? 1 : 0;
    }
    for (int32_t i = 0; i < count; i++) {
        CAnimCurveChannel* channel = curve ? new CAnimCurveChannel() : nullptr;
        if (curve)
            curve->AddChannel(channel);
        if (!ReadChannel(context, in, channel))
            return false;
    }
    return true;
}

// The caller has already limited kind to the three curve kinds, so the last return stands for a
// point. Curves come from the manager, which may give null; the caller reports that as a full
// table.
KKObjectBase* MakeCurveObject(int32_t kind)
{
    if (kind == OBJECT_KIND_ANIMCURVE)
        return AnimCurveManager_CreateCurve(&g_AnimCurveManager);
    if (kind == OBJECT_KIND_ANIMCURVE_CHANNEL)
        return new CAnimCurveChannel();
    return new CCurvePoint();
}

// Reads an array into the slot, either as a repeat of one already read or as a new one whose items
// follow. The owner is handed on unchanged to the items, while the new array becomes their
// container.
bool ReadArray(RollbackDeserialiseContext& context, RollbackReader& in, KKObjectBase* owner, KKObjectBase* container,
               RValue* slot)
{
    bool body = false;
    int32_t id = -1;
    if (!ReadReference(context, in, owner, slot, true, &body, &id))
        return false;
    if (!body)
        return true;
    RefDynamicArrayOfRValue* array = nullptr;
    if (context.apply) {
        array = CreateArray();
        slot->pArray = array;
        Store(context, container, array);
    }
    Remember(context, id, array, true);
    int32_t length = in.Get<int32_t>();
    // Four bytes is the smallest item, a kind word with no payload as for undefined and null. With
    // 10 bytes left a length of 2 passes and 3 faults before the array grows.
    if (in.Failed() || !in.Holds(length, 4))
        return Fault(context, in, "array length beyond the data");
    for (int32_t i = 0; i < length; i++) {
        RValue scratch{};
        scratch.kind = KIND_UNDEFINED;
        // A checking read has no array, so each item gets a scratch value that the nested read
        // leaves alone.
        RValue* item = context.apply ? array->ItemForWrite(i) : &scratch;
        if (item == nullptr)
            return Fault(context, in, "array cannot grow");
        *item = RValue{};
        // The item is a valid undefined value before its own read starts, so a fault inside it
        // leaves no unset slot in the array.
        item->kind = KIND_UNDEFINED;
        if (!Rollback_DeserialiseValue(context, in, owner, array, item))
            return false;
    }
    return true;
}

// Reads the object part of a value. A null ends after its flag, an instance is given by its id
// alone and its contents are not read here, and the other accepted kinds go through ReadReference
// and, when new, end with a list of variables.
bool ReadObject(RollbackDeserialiseContext& context, RollbackReader& in, KKObjectBase* owner, KKObjectBase* container,
                RValue* slot)
{
    int32_t isNull = in.Get<int32_t>();
    if (in.Failed())
        return false;
    // The caller has already set the slot's object pointer to null when applying, so a null object
    // needs no write.
    if (isNull > 0)
        return true;
    int32_t kind = in.Get<int32_t>();
    if (in.Failed())
        return false;
    if (kind == OBJECT_KIND_INSTANCE) {
        int32_t id = in.Get<int32_t>();
        int32_t objectIndex = in.Get<int32_t>();
        if (in.Failed())
            return false;
        if (!context.apply)
            return true;
        // An id of -1 stands for the owner, the instance whose data is being read.
        if (id == -1) {
            slot->pObj = owner;
            return true;
        }
        KKObjectBase* found = Instance_FindByID(id);
        // The instance may not be present yet. The slot then stays null and is queued for
        // Rollback_ResolveInstanceReferences.
        if (found != nullptr)
            slot->pObj = found;
        else
            context.pending.push_back({container, slot, id, objectIndex});
        return true;
    }
    bool curvePart =
        kind == OBJECT_KIND_ANIMCURVE || kind == OBJECT_KIND_ANIMCURVE_CHANNEL || kind == OBJECT_KIND_ANIMCURVE_POINT;
    if (kind != OBJECT_KIND_STRUCT && kind != OBJECT_KIND_METHOD && !curvePart)
        return Fault(context, in, "No idea how to create OBJECT_KIND");
    bool body = false;
    int32_t id = -1;
    if (!ReadReference(context, in, owner, slot, false, &body, &id))
        return false;
    if (!body)
        return true;
    KKObjectBase* object = nullptr;
    if (kind == OBJECT_KIND_METHOD) {
        int32_t function = in.Get<int32_t>();
        if (in.Failed())
            return false;
        if (context.apply) {
            RValue made{};
            made.kind = KIND_UNDEFINED;
            // The untrusted test comes first, so a function index from another player is not
            // looked up at all. The index has been consumed either way, which keeps the reader in
            // step.
            if (context.untrusted || !Internal_MakeMethod(&made, function)) {
                // An index that names no function (or one from another player) gives a plain struct.
                KKCreateStruct(&made);
            }
            object = made.pObj;
            slot->pObj = object;
            Store(context, container, object);
        }
        // Entered before its bound self is read, so a method bound to itself reads back.
        Remember(context, id, object, false);
        int32_t bound = in.Get<int32_t>();
        if (in.Failed())
            return false;
        if (bound > 0) {
            RValue scratch{};
            RValue* target = &scratch;
            // A method that became a plain struct has no bound self to fill, and a checking read
            // has no object. The value is still in the stream, so it is read into scratch to reach
            // the variables that follow.
            bool isMethod = object != nullptr && object->m_objectKind == OBJECT_KIND_METHOD;
            if (isMethod) {
                target = &static_cast<CScriptRef*>(object)->m_boundSelf;
                // Frees what making the method may have bound, before the saved value takes its
                // place.
                RValue_Free(target);
            }
            *target = RValue{};
            target->kind = KIND_UNDEFINED;
            if (!Rollback_DeserialiseValue(context, in, owner, object, target))
                return false;
            if (!isMethod)
                RValue_Free(&scratch);
        }
    } else if (curvePart) {
        if (context.apply) {
            // Made and entered before its parts are read, unlike the channels and points inside
            // it, which ReadCurvePart makes directly and which get no id.
            object = MakeCurveObject(kind);
            if (object == nullptr)
                return Fault(context, in, "the curve table is full");
            slot->pObj = object;
            Store(context, container, object);
        }
        Remember(context, id, object, false);
        if (!ReadCurvePart(context, in, kind, object))
            return false;
    } else {
        if (context.apply) {
            RValue made{};
            KKCreateStruct(&made);
            object = made.pObj;
            slot->pObj = object;
            Store(context, container, object);
        }
        Remember(context, id, object, false);
    }
    return ReadVariables(context, in, owner, object);
}

// Reads one slot id and its value. When applying, the slot is fetched or added in the object's
// property map and its old value is freed before the new one is read.
bool ReadVariable(RollbackDeserialiseContext& context, RollbackReader& in, KKObjectBase* owner, KKObjectBase* object)
{
    int32_t id = in.Get<int32_t>();
    if (in.Failed())
        return false;
    if (!ValidSlotId(id))
        return Fault(context, in, "variable slot id names no variable (malformed input?)");
    if (!context.apply) {
        // There is no object in a checking read, so the value is read against a scratch slot to
        // check its bytes.
        RValue scratch{};
        return Rollback_DeserialiseValue(context, in, owner, object, &scratch);
    }
    RValue* slot = object->GetOrAddSlot(id);
    if (slot == nullptr)
        return Fault(context, in, "variable cannot be stored");
    RValue_Free(slot);
    *slot = RValue{};
    slot->kind = KIND_UNDEFINED;
    // The object is on the context stack while its value is read. The pop comes before the result
    // is returned, so the stack is balanced after a failed read as well.
    PushContextStack(object);
    bool ok = Rollback_DeserialiseValue(context, in, owner, object, slot);
    PopContextStack(1);
    return ok;
}

bool ReadVariables(RollbackDeserialiseContext& context, RollbackReader& in, KKObjectBase* owner, KKObjectBase* object)
{
    int32_t count = in.Get<int32_t>();
    // A variable takes at least 8 bytes, 4 for the slot id and 4 for the kind word. With 20 bytes
    // left a count of 2 passes and 3 faults.
    if (in.Failed() || !in.Holds(count, 8))
        return Fault(context, in, "variable count beyond the data");
    for (int32_t i = 0; i < count; i++)
        if (!ReadVariable(context, in, owner, object))
            return false;
    return true;
}

// The reader's walk of the instance record: into the instance when there is one, else only read.
class RecordReader {
public:
    RecordReader(RollbackReader& in, CInstance* target, bool setObject)
        : m_in(in), m_target(target), m_setObject(setObject)
    {
    }

    void Flags(const char*)
    {
        const uint32_t flags = m_in.Get<uint32_t>();
        // Whether the instance is on a layer is a fact of the running game, so that bit is kept
        // from the target and the saved one is ignored. The other bits come from the stream.
        if (m_target)
            m_target->m_instanceFlags = (m_target->m_instanceFlags & INSTANCE_ON_LAYER) | (flags & ~INSTANCE_ON_LAYER);
    }
    void ObjectIndex(const char*)
    {
        // Kept in a checking walk too, because Rollback_DeserialiseInstance looks the object up
        // before anything is applied.
        objectIndex = m_in.Get<int32_t>();
        if (m_target && m_setObject) // detached copies only: they name their object but join no list
            m_target->m_objectIndex = objectIndex;
    }
    // Reads the type used in the stream and converts it to the member's type, so the two may
    // differ in size. Field is the case where both are the same.
    template <typename Stored, typename T> void FieldAs(const char*, T CInstance::*member)
    {
        const Stored value = m_in.Get<Stored>();
        if (m_target)
            m_target->*member = static_cast<T>(value);
    }
    template <typename T> void Field(const char* name, T CInstance::*member) { FieldAs<T>(name, member); }
    template <typename T> void Field(const char*, T CPathAndTimeline::*member) { m_path.*member = m_in.Get<T>(); }
    void Persistent(const char*)
    {
        const int32_t persistent = m_in.Get<int32_t>();
        if (m_target == nullptr)
            return;
        // This sets or clears a bit that Flags also writes, so whichever of the two is visited
        // later decides it.
        if (persistent > 0)
            m_target->m_instanceFlags |= INSTANCE_PERSISTENT;
        else
            m_target->m_instanceFlags &= ~INSTANCE_PERSISTENT;
    }
    void Alarms(const char*)
    {
        for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; i++) {
            const int32_t alarm = m_in.Get<int32_t>();
            if (m_target)
                m_target->m_alarms[i] = alarm;
        }
    }
    template <typename Walk> void Path(Walk walk)
    {
        // A count of 0 or less means that no path data follows, and the target's path is then left
        // as it was.
        if (m_in.Get<int32_t>() <= 0)
            return;
        // The walk calls Field with path members, which fill m_path and not the instance. The
        // target takes the finished copy in one go, and the two positions are then also set
        // through the instance's own setters.
        m_path = CPathAndTimeline{};
        walk();
        if (m_target == nullptr)
            return;
        *m_target->PathAndTimeline() = m_path;
        m_target->SetPathPosition(m_path.pathPosition);
        m_target->SetPathPositionPrevious(m_path.pathPositionPrevious);
    }

    int32_t objectIndex = -1;

private:
    RollbackReader& m_in;
    CInstance* m_target;
    bool m_setObject;
    CPathAndTimeline m_path;
};

// A checking read has no instance: this stands in as the owner so that owner references pass.
char s_checkingOwner;

// Arrays and objects nest at most MAX_DEPTH deep, so a hostile state cannot exhaust the stack.
template <typename Read> bool Nested(RollbackDeserialiseContext& context, RollbackReader& in, Read read)
{
    // The test comes before the increment, so 512 levels can be open at once and the 513th faults.
    // Arrays, objects and a method's bound self that is an object count alike.
    if (context.depth >= MAX_DEPTH)
        return Fault(context, in, "values nested too deep");
    context.depth++;
    bool ok = read();
    // Runs after a failed read too, so the depth returns to its earlier value.
    context.depth--;
    return ok;
}
} // namespace

// Reads a kind word and its payload into the slot. The owner is the instance being restored and
// stays the same at every depth; the container is the object that directly holds the slot and is
// needed for the write barrier. With context.apply false the slot is not written.
bool Rollback_DeserialiseValue(RollbackDeserialiseContext& context, RollbackReader& in, KKObjectBase* owner,
                               KKObjectBase* container, RValue* slot)
{
    uint32_t kindWord = in.Get<uint32_t>();
    if (in.Failed())
        return false;
    // The masked kind picks the payload, while the whole word is stored, so bits outside the mask
    // survive the round trip.
    uint32_t kind = kindWord & KIND_MASK;
    RValue value{};
    value.kind = kindWord;
    bool ok = true;
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        value.val = in.Get<double>();
        break;
    case KIND_STRING: {
        std::string text = in.GetString();
        if (in.Failed())
            return false;
        if (context.apply) {
            *slot = RValue{};
            KKSetString(slot, text.c_str());
            // Set again after KKSetString so that the saved word, with its further bits, is what
            // stays in the slot.
            slot->kind = kindWord;
        }
        return true;
    }
    case KIND_ARRAY:
        if (context.apply) {
            *slot = value;
            // Kind and null pointer are in place before the nested read, which fills in only the
            // pointer. The object case does the same, and its null also marks an instance still
            // waiting to be resolved.
            slot->pArray = nullptr;
        }
        return Nested(context, in, [&] { return ReadArray(context, in, owner, container, slot); });
    case KIND_PTR:
        value.v64 = in.Get<int64_t>();
        // The 8 bytes are consumed in either case; only the value turns into undefined.
        if (context.untrusted) // a pointer from another player is not taken over
            value = RValue{{0}, 0, KIND_UNDEFINED};
        break;
    case KIND_INT64:
        value.v64 = in.Get<int64_t>();
        break;
    case KIND_UNDEFINED:
    case KIND_NULL:
        break;
    case KIND_OBJECT:
        if (context.apply) {
            *slot = value;
            slot->pObj = nullptr;
        }
        return Nested(context, in, [&] { return ReadObject(context, in, owner, container, slot); });
    case KIND_INT32:
        value.v32 = in.Get<int32_t>();
        break;
    case KIND_REF: {
        int32_t n = in.Get<int32_t>();
        if (in.Failed())
            return false;
        int32_t id = n;
        // With a mapping the stream holds an index and not an id: for instanceIds {100005,
        // 100009}, 1 gives 100009 and 2 faults. Without one the number is the id itself.
        if (!context.instanceIds.empty()) {
            if (n < 0 || n >= static_cast<int32_t>(context.instanceIds.size()))
                return Fault(context, in,
                             "Instance mapping is enabled but we tried to deserialise an out of range index.");
            id = context.instanceIds[static_cast<size_t>(n)];
        }
        value.v64 = static_cast<int64_t>(id) | 0x7FF8000000000000LL;
        break;
    }
    default:
        return Fault(context, in, "Invalid RValue in deserialisation");
    }
    if (in.Failed())
        return false;
    // Reached by the kinds with a plain payload, and only once that payload was read in full, so a
    // cut-off value is not stored.
    if (context.apply)
        *slot = value;
    return ok;
}

bool Rollback_DeserialiseInstance(RollbackDeserialiseContext& context, RollbackReader& in, CInstance* instance,
                                  bool setObject)
{
    // The whole record is read and checked before anything of the instance changes.
    RollbackReader probe = in;
    // The probe is a copy, so the caller's reader still stands at the start of the record for the
    // second walk. It covers the record only; the variables after it are checked as ReadVariables
    // reaches them.
    RecordReader check(probe, nullptr, setObject);
    Rollback_VisitInstanceRecord(check);
    if (probe.Failed())
        return Fault(context, in, "instance record beyond the data");
    // Checked only when the saved index will be used as the instance's object.
    if (setObject && !Object_Exists(check.objectIndex))
        return Fault(context, in, "instance record of an object that does not exist");
    CInstance* target = context.apply ? instance : nullptr;
    if (target != nullptr) {
        RecordReader apply(in, target, setObject);
        // Walks the same bytes again, now writing, and ends where the probe ended. A checking read
        // moves the reader there by taking over the probe's position.
        Rollback_VisitInstanceRecord(apply);
    } else {
        in = probe;
    }
    KKObjectBase* owner = target != nullptr ? target : reinterpret_cast<KKObjectBase*>(&s_checkingOwner);
    return ReadVariables(context, in, owner, target);
}

// To be called once the instances the data refers to exist. A reference that still finds none
// keeps its null pointer, and the first such case is reported through context.error if no earlier
// error is there; there is no return value. The list is then emptied, so a second call does not
// try again.
void Rollback_ResolveInstanceReferences(RollbackDeserialiseContext& context)
{
    for (const auto& pending : context.pending) {
        KKObjectBase* found = Instance_FindByID(pending.id);
        if (found != nullptr) {
            pending.slot->pObj = found;
        } else if (context.error.empty()) {
            char text[256];
            std::snprintf(text, sizeof text, "Couldn't find instance %d of object %d (%s) referenced in rollback data",
                          pending.id, pending.objectIndex, Object_GetName(pending.objectIndex));
            context.error = text;
        }
    }
    context.pending.clear();
}
