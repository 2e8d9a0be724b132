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
#include "multiplayer/Rollback_Restore.h"

#include <cinttypes>
#include <cstring>
#include <vector>

namespace {
struct Where {
    RollbackDiffContext& context;
    int index;
    const char* object;
};

void DiffInt(const Where& w, const char* name, int64_t a, int64_t b)
{
    if (a != b)
        DebugConsole.Output("Instance %d (%s) diff in %s: %d %d\n", w.index, w.object, name, static_cast<int>(a),
                            static_cast<int>(b));
}
void DiffUInt(const Where& w, const char* name, uint32_t a, uint32_t b)
{
    if (a != b)
        DebugConsole.Output("Instance %d (%s) diff in %s: %u %u\n", w.index, w.object, name, a, b);
}
void DiffFloat(const Where& w, const char* name, double a, double b)
{
    if (a != b)
        DebugConsole.Output("Instance %d (%s) diff in %s: %f %f\n", w.index, w.object, name, a, b);
}

void DiffValues(const Where& w, const std::string& path, const RValue& a, const RValue& b);

void DiffMaps(const Where& w, const std::string& path, PropertyMap* a, PropertyMap* b)
{
    if (a == nullptr || b == nullptr)
        return;
    int32_t i = 0, j = 0;
    bool paired = false;
    for (;;) {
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
        if (bDone) {
            DebugConsole.Output(
                "Diff in number of hashmap elements [%d]: orig iter state: %u rollback iter state: %u\n", w.index, 1u,
                0u);
            return;
        }
        const auto& ea = a->Elements()[i];
        const auto& eb = b->Elements()[j];
        const char* name = Variable_GetName(0, ea.key);
        std::string inner = path + "." + (name ? name : "");
        if (ea.key == eb.key && ea.value && eb.value)
            DiffValues(w, inner, *ea.value, *eb.value);
        else if (ea.key != eb.key)
            DebugConsole.Output("Instance %d (%s) diff in variable ids %s: %d %d\n", w.index, w.object, inner.c_str(),
                                ea.key, eb.key);
        paired = true;
        i++;
        j++;
    }
}

void DiffText(const Where& w, const std::string& path, const char* a, const char* b)
{
    const char* ta = a ? a : "";
    const char* tb = b ? b : "";
    if (std::strcmp(ta, tb) != 0)
        DebugConsole.Output("Instance %d (%s) diff in %s: %s %s\n", w.index, w.object, path.c_str(), ta, tb);
}

void DiffPoints(const Where& w, const std::string& path, const CCurvePoint* a, const CCurvePoint* b)
{
    const float CCurvePoint::*fields[] = {&CCurvePoint::posx,      &CCurvePoint::value,      &CCurvePoint::inHandleX,
                                          &CCurvePoint::inHandleY, &CCurvePoint::outHandleX, &CCurvePoint::outHandleY};
    for (auto field : fields)
        DiffFloat(w, path.c_str(), a->*field, b->*field);
}

void DiffChannels(const Where& w, const std::string& path, const CAnimCurveChannel* a, const CAnimCurveChannel* b)
{
    DiffText(w, path, a->name, b->name);
    DiffInt(w, path.c_str(), a->type, b->type);
    DiffInt(w, path.c_str(), a->iterations, b->iterations);
    DiffInt(w, path.c_str(), a->pointCount, b->pointCount);
    if (a->pointCount == b->pointCount)
        for (int32_t i = 0; i < a->pointCount; i++)
            DiffPoints(w, path + ".points[" + std::to_string(i) + "]", a->points[i], b->points[i]);
}

void DiffCurves(const Where& w, const std::string& path, const CAnimCurve* a, const CAnimCurve* b)
{
    DiffText(w, path, a->name, b->name);
    DiffInt(w, path.c_str(), a->channelCount, b->channelCount);
    DiffInt(w, path.c_str(), a->createdInIDE, b->createdInIDE);
    if (a->channelCount == b->channelCount)
        for (int32_t i = 0; i < a->channelCount; i++)
            DiffChannels(w, path + ".channels[" + std::to_string(i) + "]", a->channels[i], b->channels[i]);
}

void DiffObjects(const Where& w, const std::string& path, KKObjectBase* a, KKObjectBase* b)
{
    if (a == nullptr && b == nullptr)
        return;
    if (a == nullptr || b == nullptr) {
        DebugConsole.Output("Instance %d (%s) diff in %s ojbs: %d %d\n", w.index, w.object, path.c_str(), a ? 1 : 0,
                            b ? 1 : 0);
        return;
    }
    if (a->m_objectKind != b->m_objectKind) {
        DebugConsole.Output("Instance %d (%s) diff in %s kind: %u %u\n", w.index, w.object, path.c_str(),
                            static_cast<unsigned>(a->m_objectKind), static_cast<unsigned>(b->m_objectKind));
        return;
    }
    if (a->m_objectKind == OBJECT_KIND_METHOD)
        DiffValues(w, path, static_cast<CScriptRef*>(a)->m_boundSelf, static_cast<CScriptRef*>(b)->m_boundSelf);
    else if (a->m_objectKind == OBJECT_KIND_ANIMCURVE)
        DiffCurves(w, path, static_cast<CAnimCurve*>(a), static_cast<CAnimCurve*>(b));
    else if (a->m_objectKind == OBJECT_KIND_ANIMCURVE_CHANNEL)
        DiffChannels(w, path, static_cast<CAnimCurveChannel*>(a), static_cast<CAnimCurveChannel*>(b));
    else if (a->m_objectKind == OBJECT_KIND_ANIMCURVE_POINT)
        DiffPoints(w, path, static_cast<CCurvePoint*>(a), static_cast<CCurvePoint*>(b));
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
    if (a->GetLength() != b->GetLength()) {
        DebugConsole.Output("Instance %d (%s) diff in %s array lengths: %d %d\n", w.index, w.object, path.c_str(),
                            a->GetLength(), b->GetLength());
        return;
    }
    for (int32_t i = 0; i < a->GetLength(); i++)
        DiffValues(w, path + "[" + std::to_string(i) + "]", *a->GetItem(i), *b->GetItem(i));
}

void DiffValues(const Where& w, const std::string& path, const RValue& a, const RValue& b)
{
    if (a.kind != b.kind) {
        DebugConsole.Output("Instance %d (%s) diff in kind of rvalues of %s: %d %d\n", w.index, w.object, path.c_str(),
                            static_cast<int>(a.kind), static_cast<int>(b.kind));
        return; // payloads of different kinds are not compared
    }
    bool seenA = !w.context.visited.insert(&a).second;
    bool seenB = !w.context.visited.insert(&b).second;
    if (seenA && seenB)
        return;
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
        if (w.context.visited.insert(a.pArray).second | w.context.visited.insert(b.pArray).second)
            DiffArrays(w, path, a.pArray, b.pArray);
        break;
    case KIND_PTR:
    case KIND_INT64:
    case KIND_REF:
        if (a.v64 != b.v64)
            DebugConsole.Output("Instance %d (%s) diff in %s: %lu %lu\n", w.index, w.object, path.c_str(),
                                static_cast<unsigned long>(a.v64), static_cast<unsigned long>(b.v64));
        break;
    case KIND_OBJECT:
        if (w.context.visited.insert(a.pObj).second | w.context.visited.insert(b.pObj).second)
            DiffObjects(w, path, a.pObj, b.pObj);
        break;
    case KIND_INT32:
        DiffInt(w, path.c_str(), a.v32, b.v32);
        break;
    case KIND_BOOL:
        DiffInt(w, path.c_str(), static_cast<int32_t>(a.val), static_cast<int32_t>(b.val));
        break;
    default:
        break;
    }
}

void DiffInstances(RollbackDiffContext& context, int index, CInstance* a, CInstance* b)
{
    Where w{context, index, Object_GetName(a->m_objectIndex)};
    DiffUInt(w, "m_Instflags", a->m_instanceFlags, b->m_instanceFlags);
    DiffInt(w, "i_objectindex", a->m_objectIndex, b->m_objectIndex);
    DiffInt(w, "i_spriteindex", a->m_spriteIndex, b->m_spriteIndex);
    DiffFloat(w, "i_sequencePos", a->m_sequencePosition, b->m_sequencePosition);
    DiffFloat(w, "i_lastSequencePos", a->m_sequencePositionPrevious, b->m_sequencePositionPrevious);
    DiffFloat(w, "i_sequenceDir", a->m_sequenceSpeedScale, b->m_sequenceSpeedScale);
    DiffFloat(w, "i_imageindex", a->m_imageIndex, b->m_imageIndex);
    DiffFloat(w, "i_imagespeed", a->m_imageSpeed, b->m_imageSpeed);
    DiffFloat(w, "i_imagescalex", a->m_imageXScale, b->m_imageXScale);
    DiffFloat(w, "i_imagescaley", a->m_imageYScale, b->m_imageYScale);
    DiffFloat(w, "i_imageangle", a->m_imageAngle, b->m_imageAngle);
    DiffFloat(w, "i_imagealpha", a->m_imageAlpha, b->m_imageAlpha);
    DiffUInt(w, "i_imageblend", a->m_imageBlend, b->m_imageBlend);
    DiffInt(w, "i_maskindex", a->m_maskIndex, b->m_maskIndex);
    const struct {
        const char* name;
        float CInstance::*field;
    } floats[] = {{"i_depth", &CInstance::m_depth},
                  {"i_currentdepth", &CInstance::m_sortDepth},
                  {"i_x", &CInstance::m_x},
                  {"i_y", &CInstance::m_y},
                  {"i_xstart", &CInstance::m_xStart},
                  {"i_ystart", &CInstance::m_yStart},
                  {"i_xprevious", &CInstance::m_xPrevious},
                  {"i_yprevious", &CInstance::m_yPrevious},
                  {"i_direction", &CInstance::m_direction},
                  {"i_speed", &CInstance::m_speed},
                  {"i_friction", &CInstance::m_friction},
                  {"i_gravitydir", &CInstance::m_gravityDirection},
                  {"i_gravity", &CInstance::m_gravity},
                  {"i_hspeed", &CInstance::m_hspeed},
                  {"i_vspeed", &CInstance::m_vspeed},
                  {"i_bbox.left", &CInstance::m_bboxLeft},
                  {"i_bbox.right", &CInstance::m_bboxRight},
                  {"i_bbox.top", &CInstance::m_bboxTop},
                  {"i_bbox.bottom", &CInstance::m_bboxBottom}};
    for (const auto& f : floats)
        DiffFloat(w, f.name, a->*f.field, b->*f.field);
    DiffInt(w, "persistent", (a->m_instanceFlags & INSTANCE_PERSISTENT) != 0,
            (b->m_instanceFlags & INSTANCE_PERSISTENT) != 0);
    for (int i = 0; i < INSTANCE_ALARM_COUNT; i++)
        DiffInt(w, "timer[]", a->m_alarms[i], b->m_alarms[i]);
    const CPathAndTimeline* pa = a->m_pPathAndTimeline;
    const CPathAndTimeline* pb = b->m_pPathAndTimeline;
    if ((pa == nullptr) != (pb == nullptr)) {
        DebugConsole.Output("Diff in paths %d: orig path exists: %d rollback path exists: %d\n", index, pa ? 1 : 0,
                            pb ? 1 : 0);
    } else if (pa != nullptr) {
        DiffInt(w, "pPath->i_pathindex", pa->pathIndex, pb->pathIndex);
        DiffFloat(w, "pPath->i_pathposition", pa->pathPosition, pb->pathPosition);
        DiffFloat(w, "pPath->i_pathpositionprevious", pa->pathPositionPrevious, pb->pathPositionPrevious);
        DiffFloat(w, "pPath->i_pathspeed", pa->pathSpeed, pb->pathSpeed);
        DiffFloat(w, "pPath->i_pathscale", pa->pathScale, pb->pathScale);
        DiffFloat(w, "pPath->i_pathorientation", pa->pathOrientation, pb->pathOrientation);
        DiffInt(w, "pPath->i_pathend", pa->pathEndAction, pb->pathEndAction);
        DiffFloat(w, "pPath->i_pathxstart", pa->pathStartX, pb->pathStartX);
        DiffFloat(w, "pPath->i_pathystart", pa->pathStartY, pb->pathStartY);
        DiffInt(w, "pPath->i_timelineindex", pa->timelineIndex, pb->timelineIndex);
        DiffFloat(w, "pPath->i_timelineprevposition", pa->timelinePrevious, pb->timelinePrevious);
        DiffFloat(w, "pPath->i_timelineposition", pa->timelinePosition, pb->timelinePosition);
        DiffFloat(w, "pPath->i_timelinespeed", pa->timelineSpeed, pb->timelineSpeed);
    }
    DiffInt(w, "m_nLayerID", a->m_layer, b->m_layer);
    DiffInt(w, "m_nMouseOver", static_cast<int16_t>(a->m_mouseOverState), static_cast<int16_t>(b->m_mouseOverState));
    DiffFloat(w, "i_lastImageNumber", a->m_rememberedFrameCount, b->m_rememberedFrameCount);
    if (a->m_pProperties && b->m_pProperties)
        DiffMaps(w, "varMap", a->m_pProperties, b->m_pProperties);
    else if (a->m_pProperties || b->m_pProperties)
        DebugConsole.Output("Diff in varMaps [%d]: orig varMap exists: %u rollback varMap exists: %u\n", index,
                            a->m_pProperties ? 1u : 0u, b->m_pProperties ? 1u : 0u);
}
} // namespace

void Rollback_DiffStates(RollbackDiffContext& context, const unsigned char* orig, int origLength,
                         const unsigned char* rollback, int rollbackLength)
{
    DebugConsole.Output("============= Diff =============\n");
    int shorter = origLength < rollbackLength ? origLength : rollbackLength;
    int position = 0;
    while (position < shorter && orig[position] == rollback[position])
        position++;
    DebugConsole.Output("Diff at byte position %d\n", position);
    RollbackReader a(orig, static_cast<size_t>(origLength));
    RollbackReader b(rollback, static_cast<size_t>(rollbackLength));
    uint64_t frameA = a.Get<uint64_t>(), frameB = b.Get<uint64_t>();
    if (frameA != frameB)
        DebugConsole.Output("Diff in current frame: base: %llu rollback: %llu\n",
                            static_cast<unsigned long long>(frameA), static_cast<unsigned long long>(frameB));
    if (origLength != rollbackLength)
        DebugConsole.Output("Diff in state len: base: %d rollback: %d\n", origLength, rollbackLength);
    std::vector<CInstance*> copiesA, copiesB;
    if (!Rollback_DeserialiseDetachedInstances(a, &copiesA))
        DebugConsole.Output("Couldn't deserialize orig instances\n");
    if (!Rollback_DeserialiseDetachedInstances(b, &copiesB))
        DebugConsole.Output("Couldn't deserialize rollback instances\n");
    if (copiesA.size() == copiesB.size()) {
        for (size_t i = 0; i < copiesA.size(); i++)
            DiffInstances(context, static_cast<int>(i), copiesA[i], copiesB[i]);
    } else {
        DebugConsole.Output("Diff in number of instances: %d != %d\n", static_cast<int>(copiesA.size()),
                            static_cast<int>(copiesB.size()));
    }
    Rollback_DeleteDetachedInstances(copiesA);
    Rollback_DeleteDetachedInstances(copiesB);
    DebugConsole.Output("=========== End Diff ===========\n");
}
