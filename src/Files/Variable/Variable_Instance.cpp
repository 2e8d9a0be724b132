// The built-in instance variables: position and motion, appearance, collision mask, path and
// timeline state and the values scripts read through an instance.
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_InstanceRef.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Value.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_CollisionTree.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Pending.h"
#include "Files/Object/Object_Event.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_GameSpeed.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Asset/Sprite_Table.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/Variable/Variable_Convert.h"
#include "Files/Variable/Variable_DisplayHooks.h"
#include "Files/Variable/Variable_Physics.h"
#include "Files/Variable/Variable_State.h"

#include <cstring>

VariableDisplayHooks g_VariableDisplayHooks;

namespace {
using InstanceGetter = bool (*)(CInstance& self, int32_t index, RValue* out);
using InstanceSetter = bool (*)(CInstance& self, int32_t index, RValue* value);

bool IsInstance(const CInstance* self)
{
    // The pointer is typed as an instance but may denote another kind of object, so the kind is
    // tested before instance fields are used.
    return self != nullptr && self->m_objectKind == OBJECT_KIND_INSTANCE;
}

// Accessors reach only instances: anything else reads undefined and ignores writes.
template <InstanceGetter G> bool Get(CInstance* self, int32_t index, RValue* out)
{
    // Reading undefined still counts as a successful read. Because the test is made here, the
    // getters passed as G can take a reference and skip it.
    if (!IsInstance(self)) {
        Variable_SetKind(out, KIND_UNDEFINED, 0);
        return true;
    }
    return G(*self, index, out);
}

template <InstanceSetter S> bool Set(CInstance* self, int32_t index, RValue* value)
{
    // A write to something that is no instance returns true, so it counts as accepted and not as
    // refused.
    return !IsInstance(self) || S(*self, index, value);
}

bool Number(RValue* out, double number)
{
    // Returns true so that a getter can store its result and report success in one expression.
    Variable_SetNumber(out, number);
    return true;
}

float Float(const RValue* value)
{
    // Float fields lose precision here: 0.1 written to xstart reads back as about 0.1000000015.
    return static_cast<float>(Variable_Number(value));
}

void SetFlag(CInstance& self, uint32_t bit, bool on)
{
    self.m_instanceFlags = on ? self.m_instanceFlags | bit : self.m_instanceFlags & ~bit;
}

double Flag(const CInstance& self, uint32_t bit)
{
    return (self.m_instanceFlags & bit) != 0 ? 1.0 : 0.0;
}

void UpdateBoundingBox(CInstance& self)
{
    // The box is recomputed on demand: a change such as turning solid on just sets the dirty bit,
    // and the work is done when a bbox variable is next read.
    if ((self.m_instanceFlags & INSTANCE_BBOX_DIRTY) != 0)
        self.Compute_BoundingBox(true);
}

bool GV_X(CInstance& s, int32_t, RValue* o)
{
    return Number(o, s.m_x);
}
bool SV_X(CInstance& s, int32_t, RValue* v)
{
    // Position changes go through SetPosition with the other coordinate passed unchanged, unlike
    // xprevious or xstart, which are plain stores.
    s.SetPosition(Float(v), s.m_y);
    return true;
}
bool GV_Y(CInstance& s, int32_t, RValue* o)
{
    return Number(o, s.m_y);
}
bool SV_Y(CInstance& s, int32_t, RValue* v)
{
    s.SetPosition(s.m_x, Float(v));
    return true;
}

// Fields read as they are stored, and float fields stored as they are written.
template <auto F> bool GV_Field(CInstance& s, int32_t, RValue* o)
{
    // F may be a member of a floating or an integer type; either converts to the double that
    // scripts see.
    return Number(o, s.*F);
}
template <float CInstance::*F> bool SV_Field(CInstance& s, int32_t, RValue* v)
{
    s.*F = Float(v);
    return true;
}

// Values read through the instance's own getter.
template <auto F> bool GV_Call(CInstance& s, int32_t, RValue* o)
{
    return Number(o, (s.*F)());
}

// Fields written through the instance's own setter.
template <void (CInstance::*F)(float)> bool SV_Call(CInstance& s, int32_t, RValue* v)
{
    (s.*F)(Float(v));
    return true;
}

// Flags read as 1 or 0 and written with a rule.
template <uint32_t B> bool GV_Flag(CInstance& s, int32_t, RValue* o)
{
    return Number(o, Flag(s, B));
}
template <uint32_t B> bool SV_FlagNonZero(CInstance& s, int32_t, RValue* v)
{
    // Used for visible and persistent: 0.4 rounds to 0 and clears the bit, while -1 sets it.
    SetFlag(s, B, Variable_FlagNonZero(v));
    return true;
}
template <uint32_t B> bool SV_FlagAboveHalf(CInstance& s, int32_t, RValue* v)
{
    // Used for the timeline flags, where -1 clears the bit, unlike under the non-zero rule.
    SetFlag(s, B, Variable_FlagAboveHalf(v));
    return true;
}

// Registered without the Get wrapper because something that is no instance has to read as -1 here,
// not as undefined.
bool GV_Id(CInstance* self, int32_t, RValue* out)
{
    if (!IsInstance(self)) {
        Variable_SetNumber(out, -1.0);
        return true;
    }
    // Released by hand, since this path does not go through Variable_SetNumber, which would do it.
    RValue_Free(out);
    Instance_MakeReference(out, self->m_id);
    return true;
}

bool GV_Alarm(CInstance& s, int32_t i, RValue* o)
{
    // An index outside the alarms reaches alarm 0, so alarm[-1] reads the first one.
    return Number(o, s.GetAlarm(Variable_IndexClamp(i, INSTANCE_ALARM_COUNT)));
}
bool SV_Alarm(CInstance& s, int32_t i, RValue* v)
{
    // The count is truncated, not rounded: 2.9 sets the alarm to 2, and -0.5 sets it to 0.
    s.SetAlarm(Variable_IndexClamp(i, INSTANCE_ALARM_COUNT), Variable_Truncated(v));
    return true;
}

// Turning solid on marks the box dirty and reports the instance to the collision code. Turning it
// off removes the instance from there, but only if nothing else keeps it: neither a tree that
// holds every instance nor an object whose flags ask for collisions. An instance without an object
// counts as not colliding.
bool SV_Solid(CInstance& s, int32_t, RValue* v)
{
    if (Variable_FlagNonZero(v)) {
        s.m_instanceFlags |= INSTANCE_SOLID | INSTANCE_BBOX_DIRTY;
        Collision_MarkDirty(&s);
        return true;
    }
    s.m_instanceFlags &= ~INSTANCE_SOLID;
    const bool collides =
        s.m_pObject != nullptr && (s.m_pObject->m_flags & (OBJECT_COLLISION_EVENTS | OBJECT_IN_COLLISION_TREE)) != 0;
    if (!g_CollisionTreeHoldsAll && !collides)
        Collision_RemoveInstance(&s);
    return true;
}

// A new depth queues the instance once; the run loop re-orders it after the pass.
bool SV_Depth(CInstance& s, int32_t, RValue* v)
{
    const float depth = Float(v);
    // The comparison is made after narrowing to float, so writing 0.1 twice finds the stored value
    // equal the second time and queues nothing.
    if (depth == s.m_depth)
        return true;
    s.m_depth = depth;
    PointerList_AddUnique(&g_DepthChanges, &s);
    return true;
}

template <float CInstance::*F> bool GV_BBox(CInstance& s, int32_t, RValue* o)
{
    // Has to come before the field is read, or a dirty box would give its old edge.
    UpdateBoundingBox(s);
    return Number(o, s.*F);
}

bool SV_SpriteIndex(CInstance& s, int32_t, RValue* v)
{
    // Converts with RValue_ToInt32, not with the rounding helper that mask_index uses.
    s.SetSpriteIndex(RValue_ToInt32(v));
    return true;
}

bool GV_ImageSingle(CInstance& s, int32_t, RValue* o)
{
    // One variable stands for both frame and speed. It reads as the frame while the animation
    // speed is 0 and as -1 otherwise.
    return Number(o, s.m_imageSpeed == 0.0f ? s.m_imageIndex : -1.0);
}
bool SV_ImageSingle(CInstance& s, int32_t, RValue* v)
{
    const double number = Variable_Number(v);
    // Writing 3 shows frame 3 and stops the animation, so 3 reads back. Writing -1 restarts it at
    // speed 1 and leaves the frame alone, so -1 reads back.
    if (number < 0.0) {
        s.m_imageSpeed = 1.0f;
    } else {
        s.m_imageIndex = static_cast<float>(number);
        s.m_imageSpeed = 0.0f;
    }
    return true;
}

// Sprite sizes scaled by the instance; 0 when the sprite does not exist.
template <int32_t CSprite::*F, float CInstance::*Scale> bool GV_SpriteSize(CInstance& s, int32_t, RValue* o)
{
    const CSprite* sprite = Sprite_Data(s.m_spriteIndex);
    // The scale's sign is kept: a sprite 32 wide at a horizontal scale of -2 has a sprite_width of
    // -64. The same formula serves the origin offsets.
    return Number(o, sprite != nullptr ? static_cast<double>(sprite->*F) * (s.*Scale) : 0.0);
}

bool SV_ImageAlpha(CInstance& s, int32_t, RValue* v)
{
    s.m_imageAlpha = Float(v);
    // Runs after the store so that the flag is worked out from the new alpha.
    s.UpdateSimpleDrawFlag();
    return true;
}

bool SV_ImageBlend(CInstance& s, int32_t, RValue* v)
{
    // KKGetUint32 takes an argument list and a position, so the single value is passed as a list
    // of one. The blend stays a 32-bit unsigned number and is not narrowed to a float.
    s.m_imageBlend = KKGetUint32(v, 0);
    s.UpdateSimpleDrawFlag();
    return true;
}

bool SV_MaskIndex(CInstance& s, int32_t, RValue* v)
{
    // Ties go to the even number: 2.5 selects mask 2 and 3.5 selects mask 4.
    s.SetMaskIndex(Variable_RoundedFloat(v));
    return true;
}

// Path and timeline fields: the defaults of a missing record, made on first write.
template <auto F, int Default> bool GV_Record(CInstance& s, int32_t, RValue* o)
{
    // A read does not make the record, so instances without a path or timeline stay without one
    // however often they are asked.
    return Number(o, s.m_pPathAndTimeline != nullptr ? static_cast<double>(s.m_pPathAndTimeline->*F) : Default);
}
template <float CPathAndTimeline::*F> bool SV_Record(CInstance& s, int32_t, RValue* v)
{
    // Even writing a value equal to the default makes the record.
    s.PathAndTimeline()->*F = Float(v);
    return true;
}
// Whole-number fields take the value rounded.
template <int32_t CPathAndTimeline::*F> bool SV_RecordRounded(CInstance& s, int32_t, RValue* v)
{
    s.PathAndTimeline()->*F = Variable_RoundedFloat(v);
    return true;
}

// This getter and the ones up to webgl_enabled use nothing from the instance, so all instances
// give the same answer. The Get wrapper still turns away whatever is no instance.
bool GV_AsyncLoad(CInstance&, int32_t, RValue* o)
{
    return Number(o, g_AsyncLoadMap);
}
bool GV_EventData(CInstance&, int32_t, RValue* o)
{
    return Number(o, g_EventDataMap);
}
bool GV_IapData(CInstance&, int32_t, RValue* o)
{
    // A fixed answer of -1, with no map behind it.
    return Number(o, -1.0);
}
bool GV_DisplayAA(CInstance&, int32_t, RValue* o)
{
    return Number(o, g_VariableDisplayHooks.multisampleMask != nullptr ? g_VariableDisplayHooks.multisampleMask() : 0);
}
bool GV_DeltaTime(CInstance&, int32_t, RValue* o)
{
    return Number(o, static_cast<double>(g_DeltaTime));
}
bool GV_WebGLEnabled(CInstance&, int32_t, RValue* o)
{
    return Number(o, 1.0);
}

// Dynamic layers (made for an instance's depth) read as no layer.
bool GV_Layer(CInstance& s, int32_t, RValue* o)
{
    // The lookup is made only for an instance flagged as being on a layer. The result is -1 when
    // the flag is clear, when the id matches no layer of the current room, or when the layer is
    // dynamic.
    const CLayer* layer = (s.m_instanceFlags & INSTANCE_ON_LAYER) != 0
                              ? CLayerManager::GetLayerFromID(Run_CurrentRoom, s.m_layer)
                              : nullptr;
    return Number(o, layer != nullptr && !layer->m_dynamic ? s.m_layer : -1);
}
bool SV_Layer(CInstance& s, int32_t, RValue* v)
{
    // Removal comes first, while m_layer still holds the id of the layer being left.
    CLayerManager::RemoveInstance(Run_CurrentRoom, &s);
    s.m_layer = Variable_Truncated(v);
    // An id that matches no layer adds the instance to none, although the id stays in m_layer.
    if (CLayer* layer = CLayerManager::GetLayerFromID(Run_CurrentRoom, s.m_layer))
        CLayerManager::AddInstanceToLayer(Run_CurrentRoom, layer, &s);
    return true;
}

bool GV_SequenceInstance(CInstance& s, int32_t, RValue* o)
{
    if (s.m_pSequenceObject == nullptr) {
        Variable_SetKind(o, KIND_UNDEFINED, 0);
        return true;
    }
    // A temporary that borrows the sequence object's pointer. It is not freed, as RValue_Copy
    // makes the value that the caller receives.
    RValue value;
    value.pObj = s.m_pSequenceObject;
    value.flags = 0;
    value.kind = KIND_OBJECT;
    RValue_Free(o);
    // After the release, out is marked undefined so that the copy does not find the old kind and
    // treat its stale content as live.
    o->kind = KIND_UNDEFINED;
    RValue_Copy(o, &value);
    return true;
}

bool SV_DrawnBySequence(CInstance& s, int32_t, RValue* v)
{
    // Truth is decided by KKGetBool here, not by either of the two flag rules used for the other
    // flags.
    SetFlag(s, INSTANCE_DRAWN_BY_SEQUENCE, KKGetBool(v, 0));
    return true;
}

// Leaving out the setter makes a variable read-only, since the table derives canSet from the
// setter being present.
void Add(const char* name, BuiltInVariableGetter getter, BuiltInVariableSetter setter = nullptr)
{
    Variable_BuiltIn_Add(name, getter, setter);
}
} // namespace

void Variable_BuiltIn_AddInstanceVariables()
{
    using C = CInstance;
    using P = CPathAndTimeline;
    // Each Add takes the next id, so with an empty table x is 0 and y is 1. Inserting, removing or
    // moving a line shifts the ids of everything after it.
    Add("x", Get<GV_X>, Set<SV_X>);
    Add("y", Get<GV_Y>, Set<SV_Y>);
    Add("xprevious", Get<GV_Field<&C::m_xPrevious>>, Set<SV_Field<&C::m_xPrevious>>);
    Add("yprevious", Get<GV_Field<&C::m_yPrevious>>, Set<SV_Field<&C::m_yPrevious>>);
    Add("xstart", Get<GV_Field<&C::m_xStart>>, Set<SV_Field<&C::m_xStart>>);
    Add("ystart", Get<GV_Field<&C::m_yStart>>, Set<SV_Field<&C::m_yStart>>);
    // hspeed and vspeed describe the same motion as direction and speed, so these four are written
    // through the instance's setters and not stored field by field.
    Add("hspeed", Get<GV_Field<&C::m_hspeed>>, Set<SV_Call<&C::SetHSpeed>>);
    Add("vspeed", Get<GV_Field<&C::m_vspeed>>, Set<SV_Call<&C::SetVSpeed>>);
    Add("direction", Get<GV_Field<&C::m_direction>>, Set<SV_Call<&C::SetDirection>>);
    Add("speed", Get<GV_Field<&C::m_speed>>, Set<SV_Call<&C::SetSpeed>>);
    Add("friction", Get<GV_Field<&C::m_friction>>, Set<SV_Field<&C::m_friction>>);
    Add("gravity", Get<GV_Field<&C::m_gravity>>, Set<SV_Field<&C::m_gravity>>);
    Add("gravity_direction", Get<GV_Field<&C::m_gravityDirection>>, Set<SV_Field<&C::m_gravityDirection>>);
    Add("in_collision_tree", Get<GV_Flag<INSTANCE_IN_TREE>>);
    Add("object_index", Get<GV_Field<&C::m_objectIndex>>);
    Add("id", GV_Id);
    Add("alarm", Get<GV_Alarm>, Set<SV_Alarm>);
    Add("solid", Get<GV_Flag<INSTANCE_SOLID>>, Set<SV_Solid>);
    Add("visible", Get<GV_Flag<INSTANCE_VISIBLE>>, Set<SV_FlagNonZero<INSTANCE_VISIBLE>>);
    Add("managed", Get<GV_Flag<INSTANCE_MANAGED>>);
    Add("persistent", Get<GV_Flag<INSTANCE_PERSISTENT>>, Set<SV_FlagNonZero<INSTANCE_PERSISTENT>>);
    Add("depth", Get<GV_Field<&C::m_depth>>, Set<SV_Depth>);
    Add("bbox_left", Get<GV_BBox<&C::m_bboxLeft>>);
    Add("bbox_right", Get<GV_BBox<&C::m_bboxRight>>);
    Add("bbox_top", Get<GV_BBox<&C::m_bboxTop>>);
    Add("bbox_bottom", Get<GV_BBox<&C::m_bboxBottom>>);
    Add("sprite_index", Get<GV_Field<&C::m_spriteIndex>>, Set<SV_SpriteIndex>);
    // The write stores the raw float while the read goes through GetImageIndex, so the two sides
    // are not a plain store and load of one field.
    Add("image_index", Get<GV_Call<&C::GetImageIndex>>, Set<SV_Field<&C::m_imageIndex>>);
    Add("image_single", Get<GV_ImageSingle>, Set<SV_ImageSingle>);
    Add("image_number", Get<GV_Call<&C::GetImageNumber>>);
    Add("sprite_width", Get<GV_SpriteSize<&CSprite::m_width, &C::m_imageXScale>>);
    Add("sprite_height", Get<GV_SpriteSize<&CSprite::m_height, &C::m_imageYScale>>);
    Add("sprite_xoffset", Get<GV_SpriteSize<&CSprite::m_xOrigin, &C::m_imageXScale>>);
    Add("sprite_yoffset", Get<GV_SpriteSize<&CSprite::m_yOrigin, &C::m_imageYScale>>);
    Add("image_xscale", Get<GV_Field<&C::m_imageXScale>>, Set<SV_Call<&C::SetImageXScale>>);
    Add("image_yscale", Get<GV_Field<&C::m_imageYScale>>, Set<SV_Call<&C::SetImageYScale>>);
    Add("image_angle", Get<GV_Field<&C::m_imageAngle>>, Set<SV_Call<&C::SetImageAngle>>);
    Add("image_alpha", Get<GV_Field<&C::m_imageAlpha>>, Set<SV_ImageAlpha>);
    Add("image_blend", Get<GV_Field<&C::m_imageBlend>>, Set<SV_ImageBlend>);
    Add("image_speed", Get<GV_Field<&C::m_imageSpeed>>, Set<SV_Field<&C::m_imageSpeed>>);
    Add("mask_index", Get<GV_Field<&C::m_maskIndex>>, Set<SV_MaskIndex>);
    Add("path_index", Get<GV_Call<&C::GetPathIndex>>);
    Add("path_position", Get<GV_Call<&C::GetPathPosition>>, Set<SV_Call<&C::SetPathPosition>>);
    Add("path_positionprevious", Get<GV_Record<&P::pathPositionPrevious, 0>>,
        Set<SV_Call<&C::SetPathPositionPrevious>>);
    Add("path_speed", Get<GV_Record<&P::pathSpeed, 0>>, Set<SV_Record<&P::pathSpeed>>);
    Add("path_scale", Get<GV_Record<&P::pathScale, 0>>, Set<SV_Record<&P::pathScale>>);
    Add("path_orientation", Get<GV_Record<&P::pathOrientation, 0>>, Set<SV_Record<&P::pathOrientation>>);
    Add("path_endaction", Get<GV_Record<&P::pathEndAction, 0>>, Set<SV_RecordRounded<&P::pathEndAction>>);
    // The timeline's index, position and speed are written to the record, which a first write
    // makes, but are read through the instance's getters.
    Add("timeline_index", Get<GV_Call<&C::GetTimelineIndex>>, Set<SV_RecordRounded<&P::timelineIndex>>);
    Add("timeline_position", Get<GV_Call<&C::GetTimelinePosition>>, Set<SV_Record<&P::timelinePosition>>);
    Add("timeline_speed", Get<GV_Call<&C::GetTimelineSpeed>>, Set<SV_Record<&P::timelineSpeed>>);
    // Running and loop are bits of the instance's own flags, so setting them does not make a path
    // and timeline record.
    Add("timeline_running", Get<GV_Flag<INSTANCE_TIMELINE_RUNNING>>, Set<SV_FlagAboveHalf<INSTANCE_TIMELINE_RUNNING>>);
    Add("timeline_loop", Get<GV_Flag<INSTANCE_TIMELINE_LOOP>>, Set<SV_FlagAboveHalf<INSTANCE_TIMELINE_LOOP>>);
    Add("async_load", Get<GV_AsyncLoad>);
    Add("event_data", Get<GV_EventData>);
    Add("iap_data", Get<GV_IapData>);
    // The physics variables take the ids between iap_data and display_aa, so this call has to stay
    // at this point of the sequence.
    Variable_BuiltIn_AddPhysicsVariables();
    Add("display_aa", Get<GV_DisplayAA>);
    Add("delta_time", Get<GV_DeltaTime>);
    Add("webgl_enabled", Get<GV_WebGLEnabled>);
    Add("layer", Get<GV_Layer>, Set<SV_Layer>);
    Add("in_sequence", Get<GV_Flag<INSTANCE_IN_SEQUENCE>>);
    Add("sequence_instance", Get<GV_SequenceInstance>);
    Add("drawn_by_sequence", Get<GV_Flag<INSTANCE_DRAWN_BY_SEQUENCE>>, Set<SV_DrawnBySequence>);
}
