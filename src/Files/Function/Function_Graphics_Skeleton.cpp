// The skeleton built-ins of the graphics family: frame queries, track and animation control, skins,
// attachments, bones, slots, bounds, the lists of a skeleton sprite and skeleton drawing.
// stand-in: skeletal animation is not built yet, so no instance has a skeleton and no sprite draws
// as one; each built-in checks its arguments as it must and answers its result without a skeleton.

#include "Files/Function/Function_Graphics_Family.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/VM_Services.h"
#include "Files/Function/Function_Data_Structures_Family.h"
#include "Files/Function/Function_Graphics_Arrays.h"
#include "Files/Room/Room_IdMap.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

namespace {
void AnswerMinusOne(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, -1.0);
}

void AnswerZero(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, 0.0);
}

void AnswerFalse(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetUndefined(result);
    result->val = 0.0;
    result->kind = KIND_BOOL;
}

void AnswerEmptyText(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    KKSetString(result, "");
}

void EventFrames(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    CreateArrayOfReals(result, 1, -1.0);
}

void MinMax(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    CreateArrayOfReals(result, 4, 0.0, 0.0, 0.0, 0.0);
}

void Bounds(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    CreateArrayOfRealsAndStrings(result, 2, 0.0, static_cast<const char*>(nullptr), 0.0, "");
}

void SkinCreate(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (RValue_Kind(args[1]) != KIND_ARRAY || args[1].pArray == nullptr) {
        KKError("skeleton_skin_create argument 2 incorrect type (%s) expecting an Array", RValue_KindName(&args[1]));
        return;
    }
    RefDynamicArrayOfRValue* names = args[1].pArray;
    for (int32_t i = 0; i < names->GetLength(); ++i) {
        const RValue* name = names->GetItem(i);
        if (RValue_Kind(*name) != KIND_STRING) {
            KKError("skeleton_skin_create argument 2 [array element %d] incorrect type (%s) expecting a String", i,
                    RValue_KindName(name));
            return;
        }
    }
}

void FindSlot(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    DsArgument(DsListTable(), args, 2);
}

// The lists by sprite: a sprite that is not a skeleton raises the function's error before the list
// is looked at; the result stays -1.
bool SkeletonSpriteAndList(RValue* result, const RValue* args, const char* error)
{
    RValue_SetNumber(result, -1.0);
    const CSprite* sprite = Sprite_Data(KKGetInt32(args, 0));
    if (sprite == nullptr || sprite->m_type != SPRITE_TYPE_SKELETON) {
        KKError("%s", error);
        return false;
    }
    return DsArgument(DsListTable(), args, 1) != nullptr;
}

void AnimationList(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SkeletonSpriteAndList(result, args, "skeleton_animation_list: Sprite is not a Skeleton");
}

void SkinList(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SkeletonSpriteAndList(result, args, "skeleton_skin_list: Sprite is not a Skeleton");
}

void BoneList(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SkeletonSpriteAndList(result, args, "skeleton_bone_list: Sprite is not a Skeleton");
}

void SlotList(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SkeletonSpriteAndList(result, args, "skeleton_slot_list: Sprite is not a Skeleton");
}

void SlotData(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SkeletonSpriteAndList(result, args, "skeleton_slot_map: Sprite is not a Skeleton");
}

void DrawSkeletonInstance(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    const int32_t id = KKGetInt32(args, 0);
    if (Instance_FindByID(id) == nullptr)
        DebugConsole.Output("skeleton_draw_instance: could not find specified instance %d\n", id);
    else
        DebugConsole.Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
}
} // namespace

void InitSkeletonFrameFunctions()
{
    Function_Add("skeleton_animation_get_event_frames", EventFrames, 2);
    Function_Add("skeleton_animation_get_frame", AnswerMinusOne, 1);
}

void InitSkeletonFunctions()
{
    Function_Add("skeleton_animation_set", AnswerZero, 1);
    Function_Add("skeleton_animation_set_ext", AnswerMinusOne, 2);
    Function_Add("skeleton_animation_get", AnswerEmptyText, 0);
    Function_Add("skeleton_animation_get_ext", AnswerEmptyText, 1);
    Function_Add("skeleton_animation_clear", AnswerZero, 1);
    Function_Add("skeleton_animation_mix", AnswerMinusOne, 3);
    Function_Add("skeleton_animation_set_frame", AnswerZero, 2);
    Function_Add("skeleton_animation_set_position", AnswerZero, 2);
    Function_Add("skeleton_animation_get_position", AnswerMinusOne, 1);
    Function_Add("skeleton_animation_is_finished", AnswerFalse, 1);
    Function_Add("skeleton_animation_is_looping", AnswerFalse, 1);
    Function_Add("skeleton_animation_get_duration", AnswerZero, 1);
    Function_Add("skeleton_animation_get_frames", AnswerZero, 1);
    Function_Add("skeleton_skin_get", AnswerEmptyText, 2);
    Function_Add("skeleton_skin_set", AnswerMinusOne, 2);
    Function_Add("skeleton_skin_create", SkinCreate, 2);
    Function_Add("skeleton_attachment_get", AnswerEmptyText, 2);
    Function_Add("skeleton_attachment_set", AnswerMinusOne, 2);
    Function_Add("skeleton_attachment_create", AnswerMinusOne, 8);
    Function_Add("skeleton_attachment_create_colour", AnswerMinusOne, 10);
    Function_Add("skeleton_attachment_create_color", AnswerMinusOne, 10);
    Function_Add("skeleton_bone_data_get", AnswerMinusOne, 2);
    Function_Add("skeleton_bone_data_set", AnswerMinusOne, 2);
    Function_Add("skeleton_bone_state_get", AnswerMinusOne, 2);
    Function_Add("skeleton_bone_state_set", AnswerMinusOne, 2);
    Function_Add("skeleton_slot_colour_get", AnswerMinusOne, 1);
    Function_Add("skeleton_slot_color_get", AnswerMinusOne, 1);
    Function_Add("skeleton_slot_colour_set", AnswerMinusOne, 3);
    Function_Add("skeleton_slot_color_set", AnswerMinusOne, 3);
    Function_Add("skeleton_slot_alpha_get", AnswerMinusOne, 1);
    Function_Add("skeleton_slot_data_instance", AnswerMinusOne, 1);
    Function_Add("skeleton_find_slot", FindSlot, 3);
    Function_Add("skeleton_collision_draw_set", AnswerMinusOne, 1);
    Function_Add("skeleton_get_minmax", MinMax, 0);
    Function_Add("skeleton_get_num_bounds", AnswerZero, 0);
    Function_Add("skeleton_get_bounds", Bounds, 1);
    Function_Add("skeleton_animation_list", AnimationList, 2);
    Function_Add("skeleton_skin_list", SkinList, 2);
    Function_Add("skeleton_bone_list", BoneList, 2);
    Function_Add("skeleton_slot_list", SlotList, 2);
    Function_Add("skeleton_slot_data", SlotData, 2);
    Function_Add("draw_skeleton", AnswerMinusOne, 11);
    Function_Add("draw_skeleton_time", AnswerMinusOne, 11);
    Function_Add("draw_skeleton_collision", AnswerMinusOne, 9);
    Function_Add("draw_skeleton_instance", DrawSkeletonInstance, 11);
}
