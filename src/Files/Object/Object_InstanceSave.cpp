/*
 * Writes an instance to a buffer and reads it back in two stages. Serialise puts the fields out in
 * a fixed order without tags, so InstanceSave_Parse has to read them in exactly that order.
 * Parsing fills a separate InstanceSaveRecord, and only a record that parsed completely reaches
 * InstanceSave_Apply, which is why a refused one leaves the instance unchanged. Values in the
 * record belong to it until Apply hands them to the instance.
 */
#include "Files/Object/Object_InstanceSave.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_GameGlobals.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_InstanceSave_Reader.h"
#include "Files/Object/Object_InstanceSave_Value.h"

#include <algorithm>
#include <utility>

namespace {
// Shared by all record reads: holds the text of the latest failure and is emptied by the next
// successful read.
std::string g_SaveRecordError;

// Serialise writes in the order of these tables, and Apply stores element i of the record's array
// through entry i. Reordering a table therefore changes the saved format.
constexpr float CInstance::*IMAGE_FIELDS[6] = {&CInstance::m_imageIndex,  &CInstance::m_imageSpeed,
                                               &CInstance::m_imageXScale, &CInstance::m_imageYScale,
                                               &CInstance::m_imageAngle,  &CInstance::m_imageAlpha};
constexpr float CInstance::*MOTION_FIELDS[13] = {&CInstance::m_x,         &CInstance::m_y,
                                                 &CInstance::m_xStart,    &CInstance::m_yStart,
                                                 &CInstance::m_xPrevious, &CInstance::m_yPrevious,
                                                 &CInstance::m_direction, &CInstance::m_speed,
                                                 &CInstance::m_friction,  &CInstance::m_gravityDirection,
                                                 &CInstance::m_gravity,   &CInstance::m_hspeed,
                                                 &CInstance::m_vspeed};
// The order is left, right, top, bottom, unlike the left, top, right, bottom of the members'
// declaration.
constexpr float CInstance::*BBOX_FIELDS[4] = {&CInstance::m_bboxLeft, &CInstance::m_bboxRight, &CInstance::m_bboxTop,
                                              &CInstance::m_bboxBottom};

// Smallest variable entry: slot id and value kind.
constexpr int32_t SAVED_VARIABLE_MIN_BYTES = 8;

void WriteS32(IBuffer* buffer, int32_t value)
{
    buffer->WriteNumber(BUFFER_S32, value);
}

void WriteF32(IBuffer* buffer, float value)
{
    buffer->WriteNumber(BUFFER_F32, value);
}

// A variable slot a saved record may name: an inline slot of a fresh instance, or an id the
// variable name table has given out.
bool IsKnownSlot(int32_t slot)
{
    if (slot < 0)
        return false;
    if (slot < g_LocalsSlotCount)
        return true;
    // With 50 as the larger count, VARIABLE_ID_BASE + 49 is accepted and VARIABLE_ID_BASE + 50
    // refused.
    const int32_t named = std::max(g_VariableNames.count, g_OldVariableCount);
    return slot >= VARIABLE_ID_BASE && slot - VARIABLE_ID_BASE < named;
}
} // namespace

// Frees what was not handed over: the values of a refused record, including those read before the
// failure. After Apply the list is empty.
InstanceSaveRecord::~InstanceSaveRecord()
{
    for (SavedVariable& v : variables)
        RValue_Free(&v.value);
}

InstanceSaveRecord::InstanceSaveRecord(InstanceSaveRecord&& other) noexcept
    : id(other.id), flags(other.flags), objectIndex(other.objectIndex), spriteIndex(other.spriteIndex),
      imageBlend(other.imageBlend), maskIndex(other.maskIndex), depth(other.depth), persistent(other.persistent),
      hasPathAndTimeline(other.hasPathAndTimeline), path(other.path), layer(other.layer),
      variables(std::move(other.variables))
{
    std::copy(std::begin(other.image), std::end(other.image), image);
    std::copy(std::begin(other.motion), std::end(other.motion), motion);
    std::copy(std::begin(other.bbox), std::end(other.bbox), bbox);
    std::copy(std::begin(other.alarms), std::end(other.alarms), alarms);
    // The source must end up without variables, or its destructor would free values that the new
    // record now owns.
    other.variables.clear();
}

// The reference is to the shared text, so a caller that needs it beyond the next record read has
// to copy it.
const std::string& SaveRecord_Error()
{
    return g_SaveRecordError;
}

void SaveRecord_SetError(const std::string& text)
{
    g_SaveRecordError = text;
}

// Runs parse as all or nothing for the buffer: on failure the position goes back to where the
// record began and the reader's error is kept. Undoing anything else that parse changed is left to
// the caller.
bool SaveRecord_Read(IBuffer* buffer, const std::function<bool(SaveReader&)>& parse)
{
    const int32_t start = buffer->m_Position;
    SaveReader reader(buffer);
    if (!parse(reader)) {
        buffer->m_Position = start;
        SaveRecord_SetError(reader.Error());
        return false;
    }
    SaveRecord_SetError("");
    return true;
}

void CInstance::Serialise(IBuffer* buffer)
{
    // Has to come before the first write, since both the flags word and the four box edges go into
    // the record.
    if ((m_instanceFlags & INSTANCE_BBOX_DIRTY) != 0)
        Compute_BoundingBox(true);
    WriteS32(buffer, m_id);
    buffer->WriteNumber(BUFFER_U32, m_instanceFlags);
    WriteS32(buffer, m_objectIndex);
    WriteS32(buffer, m_spriteIndex);
    for (auto field : IMAGE_FIELDS)
        WriteF32(buffer, this->*field);
    buffer->WriteNumber(BUFFER_U32, m_imageBlend);
    WriteS32(buffer, m_maskIndex);
    WriteF32(buffer, m_depth);
    for (auto field : MOTION_FIELDS)
        WriteF32(buffer, this->*field);
    for (auto field : BBOX_FIELDS)
        WriteF32(buffer, this->*field);
    // Stored apart from the same bit in the flags word; when the two differ, Apply lets this one
    // win.
    WriteS32(buffer, (m_instanceFlags & INSTANCE_PERSISTENT) != 0 ? 1 : 0);
    for (int32_t alarm : m_alarms)
        WriteS32(buffer, alarm);
    // The marker tells the reader whether the path and timeline block follows; with 0 the layer
    // comes next.
    WriteS32(buffer, m_pPathAndTimeline != nullptr ? 1 : 0);
    if (const CPathAndTimeline* p = m_pPathAndTimeline) {
        WriteS32(buffer, p->pathIndex);
        for (float v : {p->pathPosition, p->pathPositionPrevious, p->pathSpeed, p->pathScale, p->pathOrientation})
            WriteF32(buffer, v);
        WriteS32(buffer, p->pathEndAction);
        WriteF32(buffer, p->pathStartX);
        WriteF32(buffer, p->pathStartY);
        WriteS32(buffer, p->timelineIndex);
        for (float v : {p->timelinePrevious, p->timelinePosition, p->timelineSpeed})
            WriteF32(buffer, v);
    }
    WriteS32(buffer, m_layer);
    // Variables in property-map order: the used elements in storage order.
    std::vector<int32_t> slots;
    // The slot ids are gathered first because their number has to stand in front of the entries.
    if (m_pProperties != nullptr) {
        const auto* elements = m_pProperties->Elements();
        for (int32_t i = 0; elements != nullptr && i < m_pProperties->Capacity(); ++i)
            if (elements[i].hash != 0)
                slots.push_back(elements[i].key);
    }
    WriteS32(buffer, static_cast<int32_t>(slots.size()));
    for (int32_t slot : slots) {
        WriteS32(buffer, slot);
        SavedValue_Write(GetSlotRef(slot), buffer);
    }
}

// Single reads are not tested one by one; r.Ok() is asked before a value decides anything, and
// again at the end.
bool InstanceSave_Parse(SaveReader& r, InstanceSaveRecord* rec)
{
    r.S32(&rec->id, "instance id");
    r.U32(&rec->flags, "instance flags");
    r.S32(&rec->objectIndex, "object_index");
    r.S32(&rec->spriteIndex, "sprite_index");
    for (float& v : rec->image)
        r.F32(&v, "image fields");
    r.U32(&rec->imageBlend, "image_blend");
    r.S32(&rec->maskIndex, "mask_index");
    // The check below is written as a negated range so that NaN fails too. -2147483648 is
    // accepted, 2147483648 is refused as one past the largest 32-bit whole number.
    r.F32(&rec->depth, "depth");
    // Layers and depth-ordered lists take the depth as a whole number.
    if (r.Ok() && !(rec->depth >= -2147483648.0f && rec->depth < 2147483648.0f))
        return r.Fail("not a number in the range of whole numbers", "depth");
    for (float& v : rec->motion)
        r.F32(&v, "motion fields");
    for (float& v : rec->bbox)
        r.F32(&v, "bounding box");
    r.Bool(&rec->persistent, "persistent");
    for (int32_t& a : rec->alarms)
        r.S32(&a, "alarms");
    r.Bool(&rec->hasPathAndTimeline, "path and timeline marker");
    if (r.Ok() && rec->hasPathAndTimeline) {
        CPathAndTimeline& p = rec->path;
        r.S32(&p.pathIndex, "path_index");
        for (float* v : {&p.pathPosition, &p.pathPositionPrevious, &p.pathSpeed, &p.pathScale, &p.pathOrientation})
            r.F32(v, "path fields");
        r.S32(&p.pathEndAction, "path_endaction");
        r.F32(&p.pathStartX, "path start");
        r.F32(&p.pathStartY, "path start");
        r.S32(&p.timelineIndex, "timeline_index");
        for (float* v : {&p.timelinePrevious, &p.timelinePosition, &p.timelineSpeed})
            r.F32(v, "timeline fields");
    }
    r.S32(&rec->layer, "layer");
    if (r.Ok() && Object_Data(rec->objectIndex) == nullptr)
        return r.Fail("unknown object", "object_index");
    int32_t count = 0;
    if (!r.Count(&count, SAVED_VARIABLE_MIN_BYTES, "variable count"))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        int32_t slot = 0;
        if (!r.S32(&slot, "variable slot"))
            return false;
        // Checked here because Apply passes the slot straight to GetSlotRef.
        if (!IsKnownSlot(slot))
            return r.Fail("unknown variable slot", "variable slot");
        // The entry joins the record before its value is read, so that a value left half read by a
        // failure is still freed by the record's destructor.
        rec->variables.push_back({slot, RValue{}});
        if (!SavedValue_Read(&rec->variables.back().value, r))
            return false;
    }
    return r.Ok();
}

// Expects a record that InstanceSave_Parse accepted, and empties its variable list.
void InstanceSave_Apply(CInstance* instance, InstanceSaveRecord* rec, bool addToObjectLists)
{
    instance->m_id = rec->id;
    // The bits that tell which tree and room list hold the instance describe the saving game; the
    // instance is in neither until its reader puts it there. The on-layer bit stays the instance's.
    constexpr uint32_t membership = INSTANCE_ON_LAYER | INSTANCE_IN_TREE | INSTANCE_IN_DEACTIVATED_LIST;
    // The mask is 0x88400. Saved flags 0x8410 become 0x10 for an instance that is not on a layer,
    // and 0x410 for one that is.
    instance->m_instanceFlags = (rec->flags & ~membership) | (instance->m_instanceFlags & INSTANCE_ON_LAYER);
    // Comes before the saved fields are stored, so that they replace whatever the object's
    // settings put there. A deactivated instance stays out of the object lists.
    instance->InitObject(rec->objectIndex, addToObjectLists && (rec->flags & INSTANCE_DEACTIVATED) == 0);
    instance->m_rememberedFrameCount = -1.0f;
    instance->m_spriteIndex = rec->spriteIndex;
    for (int32_t i = 0; i < 6; ++i)
        instance->*IMAGE_FIELDS[i] = rec->image[i];
    instance->m_imageBlend = rec->imageBlend;
    instance->m_maskIndex = rec->maskIndex;
    instance->m_depth = rec->depth;
    // Stored directly and not through setters such as SetSpeed, so that speed, direction, hspeed
    // and vspeed keep their saved values instead of being derived from one another.
    for (int32_t i = 0; i < 13; ++i)
        instance->*MOTION_FIELDS[i] = rec->motion[i];
    for (int32_t i = 0; i < 4; ++i)
        instance->*BBOX_FIELDS[i] = rec->bbox[i];
    instance->m_instanceFlags = rec->persistent ? instance->m_instanceFlags | INSTANCE_PERSISTENT
                                                : instance->m_instanceFlags & ~INSTANCE_PERSISTENT;
    std::copy(std::begin(rec->alarms), std::end(rec->alarms), instance->m_alarms);
    if (rec->hasPathAndTimeline) {
        // The record as read, with the path positions clamped by their setters.
        *instance->PathAndTimeline() = rec->path;
        instance->SetPathPosition(rec->path.pathPosition);
        instance->SetPathPositionPrevious(rec->path.pathPositionPrevious);
    }
    instance->m_layer = rec->layer;
    for (SavedVariable& v : rec->variables) {
        // The old value is freed before the cell takes over the saved one by plain assignment. Two
        // owners would then exist, so the record's copy is marked undefined and its destructor has
        // nothing to free twice.
        RValue* cell = instance->GetSlotRef(v.slot);
        RValue_Free(cell);
        *cell = v.value;
        if (RValue_Kind(*cell) == KIND_ARRAY)
            GCWriteBarrier(instance, cell->pArray);
        v.value.kind = KIND_UNDEFINED;
    }
    rec->variables.clear();
}

// On a false return the local record frees its values and this instance has not been touched.
bool CInstance::Deserialise(IBuffer* buffer, bool addToObjectLists)
{
    InstanceSaveRecord record;
    if (!SaveRecord_Read(buffer, [&record](SaveReader& reader) { return InstanceSave_Parse(reader, &record); }))
        return false;
    InstanceSave_Apply(this, &record, addToObjectLists);
    return true;
}
