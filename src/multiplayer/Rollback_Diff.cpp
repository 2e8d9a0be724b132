/*
 * Reports where two serialised rollback states diverge, printing one console line per difference
 * instead of returning a result. Rollback_DiffStates finds the first unequal byte, rebuilds
 * detached instances from both buffers and pairs them by position. A pair is walked first through
 * the built-in fields and then through the variable maps, where DiffValues recurses into arrays,
 * structs and curves. A visited set of addresses, shared by the whole run, stops the recursion on
 * cycles and shared data.
 */
#include "multiplayer/Rollback_Diff.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_ScriptRef.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/TimeLine/AnimCurve_Class.h"
#include "multiplayer/Rollback_Fields.h"
#include "multiplayer/Rollback_Restore.h"

#include <cinttypes>
#include <cstring>
#include <vector>

namespace {
// Labels carried down the recursion so that a message deep inside a struct can still name its
// instance. The context is held by reference because the visited set must be shared by all levels.
struct Where {
    RollbackDiffContext& context;
    int index;
    const char* object;
};

// Narrower signed integers and bools widen to 64 bits without loss, so one comparison serves them
// all.
void DiffInt(const Where& w, const char* name, int64_t a, int64_t b)
{
    if (a != b)
        DebugConsole.Output("Instance %d (%s) diff in %s: %d %d\n", w.index, w.object, name, static_cast<int>(a),
                            static_cast<int>(b));
}
// Kept apart from DiffInt so that words with the top bit set print as positive: 0x80000000 shows
// as 2147483648.
void DiffUInt(const Where& w, const char* name, uint32_t a, uint32_t b)
{
    if (a != b)
        DebugConsole.Output("Instance %d (%s) diff in %s: %u %u\n", w.index, w.object, name, a, b);
}
// The comparison is exact, with no tolerance. As %f prints six decimals, two values that look the
// same in a message can still differ further down. A NaN is unequal even to itself, so it is
// printed when both sides hold one.
void DiffFloat(const Where& w, const char* name, double a, double b)
{
    if (a != b)
        DebugConsole.Output("Instance %d (%s) diff in %s: %f %f\n", w.index, w.object, name, a, b);
}

// Declared ahead because the recursion is mutual: values contain maps and arrays, which contain
// values.
void DiffValues(const Where& w, const std::string& path, const RValue& a, const RValue& b);

// Walks two hash tables side by side, pairing the nth occupied slot of one with the nth of the
// other instead of looking keys up. With entries in slots 2 and 5 against slots 2 and 7, the pairs
// are 2 with 2 and 5 with 7. Equal contents in a different slot order therefore show up as
// differing variable ids.
void DiffMaps(const Where& w, const std::string& path, PropertyMap* a, PropertyMap* b)
{
    // Both callers report a map that exists on one side before they get here, so nothing is
    // printed for it.
    if (a == nullptr || b == nullptr)
        return;
    int32_t i = 0, j = 0;
    bool paired = false;
    for (;;) {
        // A hash of 0 marks an empty slot. The capacity test has to come first, as it keeps the
        // slot read inside the table.
        while (i < a->Capacity() && a->Elements()[i].hash == 0)
            i++;
        while (j < b->Capacity() && b->Elements()[j].hash == 0)
            j++;
        bool aDone = i >= a->Capacity(), bDone = j >= b->Capacity();
        if (aDone) {
            if (paired && !bDone)
                DebugConsole.Output(
                    "Diff in number of hashmap elements [%d]: orig iter state: %u rollback iter state: %u\n", w.index,
                    0u, 1u);
            return;
        }
        // The original still has an entry where the rollback copy has run out. With 3 entries
        // against 2, two pairs are compared and the third round ends here.
        if (bDone) {
            DebugConsole.Output(
                "Diff in number of hashmap elements [%d]: orig iter state: %u rollback iter state: %u\n", w.index, 1u,
                0u);
            return;
        }
        const auto& ea = a->Elements()[i];
        const auto& eb = b->Elements()[j];
        // The name comes from the original's key, so a message about differing ids is labelled
        // with the original's variable. A null name becomes empty text, since a std::string cannot
        // be built from null.
        const char* name = Variable_GetName(0, ea.key);
        std::string inner = path + "." + (name ? name : "");
        if (ea.key == eb.key && ea.value && eb.value)
            DiffValues(w, inner, *ea.value, *eb.value);
        else if (ea.key != eb.key)
            DebugConsole.Output("Instance %d (%s) diff in variable ids %s: %d %d\n", w.index, w.object, inner.c_str(),
                                ea.key, eb.key);
        paired = true;
        // Both cursors move on even after an id mismatch, so one missing entry shifts the pairs
        // after it: x, y, z against y, z prints x with y, y with z, and then the count line.
        i++;
        j++;
    }
}

// A null pointer counts as empty text, so a missing string and an empty one are equal here, and
// strcmp is not handed a null.
void DiffText(const Where& w, const std::string& path, const char* a, const char* b)
{
    const char* ta = a ? a : "";
    const char* tb = b ? b : "";
    if (std::strcmp(ta, tb) != 0)
        DebugConsole.Output("Instance %d (%s) diff in %s: %s %s\n", w.index, w.object, path.c_str(), ta, tb);
}

// The messages carry the point's path but not the field, so several lines for one point follow the
// order of kCurvePointFields.
void DiffPoints(const Where& w, const std::string& path, const CCurvePoint* a, const CCurvePoint* b)
{
    for (auto field : kCurvePointFields)
        DiffFloat(w, path.c_str(), a->*field, b->*field);
}

// Name, type, iterations and point count all print under the channel's own path; only the points
// get a longer one, such as ".points[2]".
void DiffChannels(const Where& w, const std::string& path, const CAnimCurveChannel* a, const CAnimCurveChannel* b)
{
    DiffText(w, path, a->name, b->name);
    DiffInt(w, path.c_str(), a->type, b->type);
    DiffInt(w, path.c_str(), a->iterations, b->iterations);
    DiffInt(w, path.c_str(), a->pointCount, b->pointCount);
    // Points are indexed only when the counts agree, which keeps b->points[i] in range. With 3
    // points against 4, the count line is the whole report on the points.
    if (a->pointCount == b->pointCount)
        for (int32_t i = 0; i < a->pointCount; i++)
            DiffPoints(w, path + ".points[" + std::to_string(i) + "]", a->points[i], b->points[i]);
}

// Works like DiffChannels one level up: the curve's own fields first, then the channels pairwise,
// provided their counts agree.
void DiffCurves(const Where& w, const std::string& path, const CAnimCurve* a, const CAnimCurve* b)
{
    DiffText(w, path, a->name, b->name);
    DiffInt(w, path.c_str(), a->channelCount, b->channelCount);
    DiffInt(w, path.c_str(), a->createdInIDE, b->createdInIDE);
    if (a->channelCount == b->channelCount)
        for (int32_t i = 0; i < a->channelCount; i++)
            DiffChannels(w, path + ".channels[" + std::to_string(i) + "]", a->channels[i], b->channels[i]);
}

// Compares two objects in stages: presence, kind, the data particular to that kind, and last the
// property maps that objects of all kinds may carry.
void DiffObjects(const Where& w, const std::string& path, KKObjectBase* a, KKObjectBase* b)
{
    if (a == nullptr && b == nullptr)
        return;
    if (a == nullptr || b == nullptr) {
        DebugConsole.Output("Instance %d (%s) diff in %s ojbs: %d %d\n", w.index, w.object, path.c_str(), a ? 1 : 0,
                            b ? 1 : 0);
        return;
    }
    // This test must stay ahead of the casts below, which look at the kind of a alone and apply it
    // to b as well.
    if (a->m_objectKind != b->m_objectKind) {
        DebugConsole.Output("Instance %d (%s) diff in %s kind: %u %u\n", w.index, w.object, path.c_str(),
                            static_cast<unsigned>(a->m_objectKind), static_cast<unsigned>(b->m_objectKind));
        return;
    }
    // A method is compared by its bound self, which is an RValue and so goes back through the
    // visited check; a struct that holds its own method does not loop.
    if (a->m_objectKind == OBJECT_KIND_METHOD)
        DiffValues(w, path, static_cast<CScriptRef*>(a)->m_boundSelf, static_cast<CScriptRef*>(b)->m_boundSelf);
    else if (a->m_objectKind == OBJECT_KIND_ANIMCURVE)
        DiffCurves(w, path, static_cast<CAnimCurve*>(a), static_cast<CAnimCurve*>(b));
    else if (a->m_objectKind == OBJECT_KIND_ANIMCURVE_CHANNEL)
        DiffChannels(w, path, static_cast<CAnimCurveChannel*>(a), static_cast<CAnimCurveChannel*>(b));
    else if (a->m_objectKind == OBJECT_KIND_ANIMCURVE_POINT)
        DiffPoints(w, path, static_cast<CCurvePoint*>(a), static_cast<CCurvePoint*>(b));
    // Runs in addition to the kind's own comparison above. The maps are entered when both exist;
    // if one is missing, 1 and 0 tell which side has it.
    if (a->m_pProperties && b->m_pProperties)
        DiffMaps(w, path + ".varMap", a->m_pProperties, b->m_pProperties);
    else if (a->m_pProperties || b->m_pProperties)
        DebugConsole.Output("Instance %d (%s) diff in %s obj varmaps: 0x%x 0x%x\n", w.index, w.object, path.c_str(),
                            a->m_pProperties ? 1u : 0u, b->m_pProperties ? 1u : 0u);
}

void DiffArrays(const Where& w, const std::string& path, RefDynamicArrayOfRValue* a, RefDynamicArrayOfRValue* b)
{
    if (a == nullptr && b == nullptr)
        return;
    if (a == nullptr || b == nullptr) {
        DebugConsole.Output("Instance %d (%s) diff in %s arrays: %d %d\n", w.index, w.object, path.c_str(), a ? 1 : 0,
                            b ? 1 : 0);
        return;
    }
    // Unequal lengths end the comparison, so the loop below can use a's length to index both
    // arrays.
    if (a->GetLength() != b->GetLength()) {
        DebugConsole.Output("Instance %d (%s) diff in %s array lengths: %d %d\n", w.index, w.object, path.c_str(),
                            a->GetLength(), b->GetLength());
        return;
    }
    // The index is added to the path: element 1 of "varMap.list" is reported as "varMap.list[1]".
    for (int32_t i = 0; i < a->GetLength(); i++)
        DiffValues(w, path + "[" + std::to_string(i) + "]", *a->GetItem(i), *b->GetItem(i));
}

// The centre of the recursion: checks the kinds, then the visited set, and then hands the payload
// to the comparison that fits it.
void DiffValues(const Where& w, const std::string& path, const RValue& a, const RValue& b)
{
    if (a.kind != b.kind) {
        DebugConsole.Output("Instance %d (%s) diff in kind of rvalues of %s: %d %d\n", w.index, w.object, path.c_str(),
                            static_cast<int>(a.kind), static_cast<int>(b.kind));
        return; // payloads of different kinds are not compared
    }
    // insert reports false in second when the address was already present, hence the negation.
    // Marking happens before the descent, so a cycle that leads back to this value finds it seen.
    bool seenA = !w.context.visited.insert(&a).second;
    bool seenB = !w.context.visited.insert(&b).second;
    // Both sides have been reached before, so their contents are already compared or are being
    // compared further up the call stack.
    if (seenA && seenB)
        return;
    // One copy leads back to a value already met while the other leads to a new one. The two
    // graphs have different shapes, and pairing them further would compare unrelated values.
    if (seenA != seenB) {
        DebugConsole.Output(
            "Instance %d (%s) diff in graph structure: orig instance seen: %u rollback instance seens: %u\n", w.index,
            w.object, seenA ? 1u : 0u, seenB ? 1u : 0u);
        return;
    }
    switch (RValue_Kind(a)) {
    case KIND_NUMBER:
        DiffFloat(w, path.c_str(), a.val, b.val);
        break;
    case KIND_STRING:
        DiffText(w, path, a.pRefString ? a.pRefString->m_pText : nullptr,
                 b.pRefString ? b.pRefString->m_pText : nullptr);
        break;
    case KIND_ARRAY:
        // Both are marked visited, whichever was new.
        if (const bool newA = w.context.visited.insert(a.pArray).second,
            newB = w.context.visited.insert(b.pArray).second;
            newA || newB)
            DiffArrays(w, path, a.pArray, b.pArray);
        break;
    case KIND_PTR:
    case KIND_INT64:
    case KIND_REF:
        // The 64 bits are compared as they stand; a pointer is not followed.
        if (a.v64 != b.v64)
            DebugConsole.Output("Instance %d (%s) diff in %s: %lu %lu\n", w.index, w.object, path.c_str(),
                                static_cast<unsigned long>(a.v64), static_cast<unsigned long>(b.v64));
        break;
    case KIND_OBJECT:
        // Both inserts sit in declarations of their own so that both run. Written directly into
        // the || test, the second would be skipped whenever the first object was new, and b would
        // stay unmarked.
        if (const bool newA = w.context.visited.insert(a.pObj).second, newB = w.context.visited.insert(b.pObj).second;
            newA || newB)
            DiffObjects(w, path, a.pObj, b.pObj);
        break;
    case KIND_INT32:
        DiffInt(w, path.c_str(), a.v32, b.v32);
        break;
    case KIND_BOOL:
        // Bools are stored in the double, so 1.0 and 0.0 are turned into 1 and 0 for the integer
        // message.
        DiffInt(w, path.c_str(), static_cast<int32_t>(a.val), static_cast<int32_t>(b.val));
        break;
    // Kinds without a case count as equal once their kinds match.
    default:
        break;
    }
}

// The differ's walk of the instance record: each field of the two copies compared as its type.
class RecordDiffer {
public:
    // Keeps a reference to the Where, which must outlive the differ; DiffInstances holds both on
    // its stack.
    RecordDiffer(const Where& where, const CInstance* a, const CInstance* b) : m_where(where), m_a(a), m_b(b) {}

    // Compares the whole flags word, so a change in the persistent bit appears here and again
    // under Persistent.
    void Flags(const char* name) { DiffUInt(m_where, name, m_a->m_instanceFlags, m_b->m_instanceFlags); }
    void ObjectIndex(const char* name) { DiffInt(m_where, name, m_a->m_objectIndex, m_b->m_objectIndex); }
    // Both sides are cast to the stored type before comparing, so a difference lost in that
    // narrowing is not reported, just as it would not be in the saved record.
    template <typename Stored, typename T> void FieldAs(const char* name, T CInstance::*member)
    {
        Compare(name, static_cast<Stored>(m_a->*member), static_cast<Stored>(m_b->*member));
    }
    template <typename T> void Field(const char* name, T CInstance::*member) { FieldAs<T>(name, member); }
    // Reads the path pointers that Path sets, so it may run only inside the walk that Path calls.
    template <typename T> void Field(const char* name, T CPathAndTimeline::*member)
    {
        Compare(name, m_pathA->*member, m_pathB->*member);
    }
    void Persistent(const char* name)
    {
        // Masks the flag and reduces it to 0 or 1, so the message does not show the raw bit value.
        DiffInt(m_where, name, (m_a->m_instanceFlags & INSTANCE_PERSISTENT) != 0,
                (m_b->m_instanceFlags & INSTANCE_PERSISTENT) != 0);
    }
    void Alarms(const char* name)
    {
        // The slots share one name, so the message gives the two alarm values but not which alarm
        // they belong to.
        for (int i = 0; i < INSTANCE_ALARM_COUNT; i++)
            DiffInt(m_where, name, m_a->m_alarms[i], m_b->m_alarms[i]);
    }
    template <typename Walk> void Path(Walk walk)
    {
        // The pointers must be set before walk runs, because the Field overload for path members
        // dereferences them. The walk is entered only when both records exist; two missing records
        // count as equal.
        m_pathA = m_a->m_pPathAndTimeline;
        m_pathB = m_b->m_pPathAndTimeline;
        if ((m_pathA == nullptr) != (m_pathB == nullptr))
            DebugConsole.Output("Diff in paths %d: orig path exists: %d rollback path exists: %d\n", m_where.index,
                                m_pathA ? 1 : 0, m_pathB ? 1 : 0);
        else if (m_pathA != nullptr)
            walk();
    }

private:
    // The member's type picks the overload. A double member would match none better than the
    // others and fail to compile, so a new field type needs its own overload here.
    void Compare(const char* name, float a, float b) { DiffFloat(m_where, name, a, b); }
    void Compare(const char* name, int32_t a, int32_t b) { DiffInt(m_where, name, a, b); }
    void Compare(const char* name, int16_t a, int16_t b) { DiffInt(m_where, name, a, b); }
    void Compare(const char* name, uint32_t a, uint32_t b) { DiffUInt(m_where, name, a, b); }

    const Where& m_where;
    const CInstance* m_a;
    const CInstance* m_b;
    const CPathAndTimeline* m_pathA = nullptr;
    const CPathAndTimeline* m_pathB = nullptr;
};

void DiffInstances(RollbackDiffContext& context, int index, CInstance* a, CInstance* b)
{
    // The label uses the original's object. If the rollback copy belongs to another object, the
    // object index line says so under the original's name.
    Where w{context, index, Object_GetName(a->m_objectIndex)};
    RecordDiffer differ(w, a, b);
    Rollback_VisitInstanceRecord(differ);
    // Variable paths start at "varMap", so element 2 of an array hp is reported as "varMap.hp[2]".
    if (a->m_pProperties && b->m_pProperties)
        DiffMaps(w, "varMap", a->m_pProperties, b->m_pProperties);
    else if (a->m_pProperties || b->m_pProperties)
        DebugConsole.Output("Diff in varMaps [%d]: orig varMap exists: %u rollback varMap exists: %u\n", index,
                            a->m_pProperties ? 1u : 0u, b->m_pProperties ? 1u : 0u);
}
} // namespace

// The context should arrive with an empty visited set. It stores addresses of copies that are
// freed before this function returns, and new copies at the same addresses would be taken as
// already seen.
void Rollback_DiffStates(RollbackDiffContext& context, const unsigned char* orig, int origLength,
                         const unsigned char* rollback, int rollbackLength)
{
    DebugConsole.Output("============= Diff =============\n");
    int shorter = origLength < rollbackLength ? origLength : rollbackLength;
    int position = 0;
    // Stops at the first unequal byte or at the end of the shorter buffer. If 100 bytes are
    // followed by 4 more in the other buffer and the rest agrees, the position printed is 100.
    while (position < shorter && orig[position] == rollback[position])
        position++;
    DebugConsole.Output("Diff at byte position %d\n", position);
    RollbackReader a(orig, static_cast<size_t>(origLength));
    RollbackReader b(rollback, static_cast<size_t>(rollbackLength));
    // The frame number leads the state, so it must be read first; this also moves both readers on
    // to the instances.
    uint64_t frameA = a.Get<uint64_t>(), frameB = b.Get<uint64_t>();
    if (frameA != frameB)
        DebugConsole.Output("Diff in current frame: base: %llu rollback: %llu\n",
                            static_cast<unsigned long long>(frameA), static_cast<unsigned long long>(frameB));
    if (origLength != rollbackLength)
        DebugConsole.Output("Diff in state len: base: %d rollback: %d\n", origLength, rollbackLength);
    std::vector<CInstance*> copiesA, copiesB;
    // A failure is reported but does not stop the diff: the copies gathered so far are still
    // counted and compared.
    if (!Rollback_DeserialiseDetachedInstances(a, &copiesA))
        DebugConsole.Output("Couldn't deserialize orig instances\n");
    if (!Rollback_DeserialiseDetachedInstances(b, &copiesB))
        DebugConsole.Output("Couldn't deserialize rollback instances\n");
    // Instances are paired by position, which makes sense only when both lists have the same
    // length.
    if (copiesA.size() == copiesB.size()) {
        for (size_t i = 0; i < copiesA.size(); i++)
            DiffInstances(context, static_cast<int>(i), copiesA[i], copiesB[i]);
    } else {
        DebugConsole.Output("Diff in number of instances: %d != %d\n", static_cast<int>(copiesA.size()),
                            static_cast<int>(copiesB.size()));
    }
    // The copies belong to this function, and both lists are released whether or not they were
    // compared.
    Rollback_DeleteDetachedInstances(copiesA);
    Rollback_DeleteDetachedInstances(copiesB);
    DebugConsole.Output("=========== End Diff ===========\n");
}
