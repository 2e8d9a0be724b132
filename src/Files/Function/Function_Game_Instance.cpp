/*
 * Script built-ins that create, copy, change, destroy, count and look up instances. Each one reads
 * its arguments from args, hands the work to the command, room or iterator functions, and writes
 * an instance reference or a number to result. Lookups by target share FindInstance, and lookups
 * that may come up empty answer through Game_SetInstanceOrNoone. The answer for a failure differs
 * between the creating functions, so a shared helper for them would change what scripts see.
 */
#include "Files/Function/Function_Game.h"
#include "Files/Function/Function_Game_Family.h"
#include "Files/Function/Function_Game_Targets.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_InstanceRef.h"
#include "Files/Code/Code_Value.h"
#include "Files/Object/Object_CollisionQuery.h"
#include "Files/Object/Object_Commands.h"
#include "Files/Room/Room_CreateInstance.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Iterator.h"
#include "Files/Object/Object_Rollback.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_Main.h"
#include "Files/Variable/Variable_BuiltIn.h"

namespace {
// The optional creation struct of the create functions; null (after an error) when it is no struct.
KKObjectBase* CreationStruct(int32_t argc, RValue* args)
{
    // The struct is the fifth argument, so args[4] may be read only when argc reaches 5. Leaving
    // it out is no error.
    if (argc < 5)
        return nullptr;
    if (RValue_Kind(args[4]) != KIND_OBJECT || args[4].pObj == nullptr) {
        KKError("argument 5 needs to be a struct");
        return nullptr;
    }
    return args[4].pObj;
}

// The n-th instance (from 0) of the target that is not excluded, in iterator order; null past them.
CInstance* FindInstance(CInstance* self, CInstance* other, int32_t target, int32_t n)
{
    if (n < 0)
        return nullptr;
    CInstance* found = nullptr;
    // The callback returns true to go on and false to stop. With n = 2 the first two instances
    // count n down to 0 and the third is kept.
    Game_ForEachTargetInstance(target, self, other, [&](CInstance* instance) {
        if (n-- > 0)
            return true;
        found = instance;
        return false;
    });
    return found;
}
} // namespace

bool Game_IsExcluded(const CInstance* instance)
{
    // One bit of the mask is enough to exclude an instance.
    return (instance->m_instanceFlags & INSTANCE_SKIP_MASK) != 0;
}

void Game_SetInstanceOrNoone(RValue* result, const CInstance* instance)
{
    // The null test has to come first because the other branch reads m_id. Noone is written as a
    // plain number, not as a reference.
    if (instance == nullptr)
        RValue_SetNumber(result, TARGET_NOONE);
    else
        Instance_MakeReference(result, instance->m_id);
}

void F_InstanceCreateDepth(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const float x = KKGetFloat(args, 0);
    const float y = KKGetFloat(args, 1);
    const int32_t depth = KKGetInt32(args, 2);
    const int32_t object = KKGetInt32(args, 3);
    KKObjectBase* creationStruct = CreationStruct(argc, args);
    CInstance* instance = Command_CreateInstanceDepth(object, x, y, depth, nullptr, creationStruct);
    // A failed creation still gives a reference, holding -1 here, where the layer form below holds
    // TARGET_NOONE.
    Instance_MakeReference(result, instance != nullptr ? instance->m_id : -1);
}

void F_InstanceCreateLayer(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const float x = KKGetFloat(args, 0);
    const float y = KKGetFloat(args, 1);
    const int32_t object = KKGetInt32(args, 3);
    KKObjectBase* creationStruct = CreationStruct(argc, args);
    CInstance* instance = nullptr;
    // The kind of the argument picks the lookup: a string is a layer name, anything else is read
    // as a whole number.
    if (RValue_Kind(args[2]) == KIND_STRING)
        instance = Command_CreateInstanceLayerByName(object, x, y, KKGetString(args, 2), nullptr, creationStruct);
    else
        instance = Command_CreateInstanceLayer(object, x, y, KKGetInt32(args, 2), nullptr, creationStruct);
    Instance_MakeReference(result, instance != nullptr ? instance->m_id : TARGET_NOONE);
}

// A struct or the global object as self has no instance state to copy: -1 as without a room.
void F_InstanceCopy(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const bool perform = KKGetBool(args, 0);
    CInstance* source = Instance_OfSelf(self);
    if (Run_CurrentRoom == nullptr || source == nullptr) {
        RValue_SetNumber(result, -1.0);
        return;
    }
    const int32_t id = Room_NewInstanceId();
    auto* copy = new CInstance(source->m_x, source->m_y, id, source->m_objectIndex, true);
    copy->CopyFrom(source, true);
    // The id is set again after CopyFrom, so the copy keeps its own new id whatever was copied
    // over it.
    copy->m_id = id;
    // The source's flags came along with the copy. These two describe the source's state, so they
    // are cleared before the copy enters the room.
    copy->m_instanceFlags &= ~(INSTANCE_ON_LAYER | INSTANCE_CREATED);
    Run_CurrentRoom->AddInstance(copy);
    // The pre-create event runs before the create event, with the copy as both self and other.
    // INSTANCE_CREATED is set only after both; without perform it stays clear here.
    if (perform) {
        PerformInstanceEvent(copy, copy, EVENT_PRECREATE, 0);
        PerformInstanceEvent(copy, copy, EVENT_CREATE, 0);
        copy->m_instanceFlags |= INSTANCE_CREATED;
    }
    Instance_MakeReference(result, id);
}

void F_InstanceChange(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const int32_t object = KKGetInt32(args, 0);
    const bool perform = KKGetBool(args, 1);
    const CInstance* instance = Instance_OfSelf(self);
    // A managed instance must not change object inside a restricted section, so this is tested
    // before the change. Self is checked for null first because its flags are read.
    if (instance != nullptr && (instance->m_instanceFlags & INSTANCE_MANAGED) != 0 &&
        Rollback_RestrictedSection.depth > 0)
        KKError("Unable to change managed object: %s", Rollback_RestrictedSection.reason);
    Command_ChangeObject(self, object, perform);
}

void F_InstanceDestroy(RValue*, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    // Both arguments are optional: a bare call destroys self and runs its event.
    const int32_t target = argc >= 1 ? KKGetInt32(args, 0) : TARGET_SELF;
    const bool runEvent = argc >= 2 ? KKGetBool(args, 1) : true;
    Instance_DestroyTarget(self, other, target, runEvent, false);
}

void F_InstanceExists(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    // Undefined answers 0 without being converted to a number. Index 0 asks for the first match,
    // so the walk stops as soon as one turns up.
    const bool found =
        RValue_Kind(args[0]) != KIND_UNDEFINED && FindInstance(self, other, KKGetInt32(args, 0), 0) != nullptr;
    RValue_SetNumber(result, found ? 1.0 : 0.0);
}

void F_InstanceNumber(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    const int32_t target = KKGetInt32(args, 0);
    // Self and other name at most one instance, so the count is 1 or 0. A struct or the global
    // object in that role counts as 0.
    if (target == TARGET_SELF || target == TARGET_OTHER) {
        const CInstance* instance = Instance_OfSelf(target == TARGET_SELF ? self : other);
        RValue_SetNumber(result, instance != nullptr && !Game_IsExcluded(instance) ? 1.0 : 0.0);
        return;
    }
    RValue_SetNumber(result, Command_InstanceNumber(target));
}

void F_InstanceFind(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    const int32_t target = KKGetInt32(args, 0);
    // The index counts from 0: with three matches, 2 gives the last one, while 3 or a negative
    // index gives noone.
    Game_SetInstanceOrNoone(result, FindInstance(self, other, target, KKGetInt32(args, 1)));
}

void F_InstanceNearest(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Game_SetInstanceOrNoone(result,
                            Command_InstanceNearest(KKGetFloat(args, 0), KKGetFloat(args, 1), KKGetInt32(args, 2)));
}

void F_InstanceFurthest(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Game_SetInstanceOrNoone(result,
                            Command_InstanceFurthest(KKGetFloat(args, 0), KKGetFloat(args, 1), KKGetInt32(args, 2)));
}

// The same answer as the built-in variable instance_id[n].
void F_InstanceIdGet(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const int32_t index = KKGetInt32(args, 0);
    const int32_t variable = Variable_BuiltIn_Find("instance_id");
    // A negative index means the name was not found, and it must not be used to index the table
    // below.
    if (variable < 0) {
        RValue_SetNumber(result, TARGET_NOONE);
        return;
    }
    g_BuiltInVariables[variable].getter(self, index, result);
}
