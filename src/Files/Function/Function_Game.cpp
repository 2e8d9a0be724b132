#include "Files/Function/Function_Game.h"

#include "Files/Function/Function_FrameSettings.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Iterator.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_Upkeep.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_Command_Move.h"
#include "Files/Run/Run_Command_State.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Score.h"
#include "multiplayer/Rollback_Section.h"

namespace {
constexpr uint64_t kReferenceTag = 0x7FF8000000000000ull;

CInstance* AsInstance(CInstance* self)
{
    return self != nullptr && self->m_objectKind == OBJECT_KIND_INSTANCE ? self : nullptr;
}

// The optional creation struct of the create functions; null (after an error) when it is no struct.
KKObjectBase* CreationStruct(int32_t argc, RValue* args)
{
    if (argc < 5)
        return nullptr;
    if ((args[4].kind & KIND_MASK) != KIND_OBJECT || args[4].pObj == nullptr) {
        KKError("argument 5 needs to be a struct");
        return nullptr;
    }
    return args[4].pObj;
}

void F_InstanceCreateDepth(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const float x = KKGetFloat(args, 0);
    const float y = KKGetFloat(args, 1);
    const int32_t depth = KKGetInt32(args, 2);
    const int32_t object = KKGetInt32(args, 3);
    KKObjectBase* creationStruct = CreationStruct(argc, args);
    CInstance* instance = Command_CreateInstanceDepth(object, x, y, depth, nullptr, creationStruct);
    Instance_MakeReference(result, instance != nullptr ? instance->m_id : -1);
}

void F_InstanceCreateLayer(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const float x = KKGetFloat(args, 0);
    const float y = KKGetFloat(args, 1);
    const int32_t object = KKGetInt32(args, 3);
    KKObjectBase* creationStruct = CreationStruct(argc, args);
    CInstance* instance = nullptr;
    if ((args[2].kind & KIND_MASK) == KIND_STRING)
        instance = Command_CreateInstanceLayerByName(object, x, y, KKGetString(args, 2), nullptr, creationStruct);
    else
        instance = Command_CreateInstanceLayer(object, x, y, KKGetInt32(args, 2), nullptr, creationStruct);
    Instance_MakeReference(result, instance != nullptr ? instance->m_id : -4);
}

void F_InstanceCopy(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const bool perform = KKGetBool(args, 0);
    CInstance* source = AsInstance(self);
    if (Run_CurrentRoom == nullptr || source == nullptr) {
        RValue_SetNumber(result, -1.0);
        return;
    }
    const int32_t id = Room_NewInstanceId();
    auto* copy = new CInstance(source->m_x, source->m_y, id, source->m_objectIndex, true);
    copy->CopyFrom(source, true);
    copy->m_id = id;
    copy->m_instanceFlags &= ~(INSTANCE_ON_LAYER | INSTANCE_CREATED);
    Run_CurrentRoom->AddInstance(copy);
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
    const CInstance* instance = AsInstance(self);
    if (instance != nullptr && (instance->m_instanceFlags & INSTANCE_MANAGED) != 0 &&
        Rollback_RestrictedSection.depth > 0)
        KKError("Unable to change managed object: %s", Rollback_RestrictedSection.reason);
    Command_ChangeObject(self, object, perform);
}

void F_InstanceDestroy(RValue*, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    const int32_t target = argc >= 1 ? KKGetInt32(args, 0) : TARGET_SELF;
    const bool runEvent = argc >= 2 ? KKGetBool(args, 1) : true;
    Instance_DestroyTarget(self, other, target, runEvent, false);
}

void F_PositionDestroy(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    Command_PositionDestroy(KKGetFloat(args, 0), KKGetFloat(args, 1));
}

void F_PositionChange(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    Command_PositionChange(KKGetFloat(args, 0), KKGetFloat(args, 1), KKGetInt32(args, 2), KKGetBool(args, 3));
}

void F_MotionSet(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const float direction = KKGetFloat(args, 0);
    const float speed = KKGetFloat(args, 1);
    if (CInstance* instance = AsInstance(self)) {
        instance->SetDirection(direction);
        instance->SetSpeed(speed);
    }
}

void F_MotionAdd(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const float direction = KKGetFloat(args, 0);
    const float speed = KKGetFloat(args, 1);
    if (CInstance* instance = AsInstance(self))
        instance->AddMotion(direction, speed);
}

void F_MoveSnap(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Command_MoveSnap(self, KKGetFloat(args, 0), KKGetFloat(args, 1));
}

void F_MoveTowardsPoint(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Command_MoveTowardsPoint(self, KKGetFloat(args, 0), KKGetFloat(args, 1), KKGetFloat(args, 2));
}

template <bool All> void F_MoveContact(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Command_MoveContact(self, KKGetFloat(args, 0), KKGetFloat(args, 1), All);
}

template <bool All> void F_MoveOutside(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Command_MoveOutside(self, KKGetFloat(args, 0), KKGetFloat(args, 1), All);
}

template <bool All> void F_MoveBounce(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Command_Bounce(self, KKGetBool(args, 0), All);
}

void F_PathStart(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const int32_t path = KKGetInt32(args, 0);
    const float speed = KKGetFloat(args, 1);
    const int32_t endAction = KKGetInt32(args, 2);
    const bool absolute = KKGetBool(args, 3);
    if (CInstance* instance = AsInstance(self))
        instance->SetPath(path, speed, 1.0f, 0.0f, !absolute, endAction);
}

void F_PathEnd(RValue*, CInstance* self, CInstance*, int32_t, RValue*)
{
    if (CInstance* instance = AsInstance(self))
        instance->SetPath(-1, 0.0f, 1.0f, 0.0f, true, 0);
}
} // namespace

void Instance_MakeReference(RValue* result, int32_t id)
{
    result->kind = KIND_REF;
    result->flags = 0;
    result->v64 = static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(id)) | kReferenceTag);
}

void Instance_DestroyTarget(CInstance* self, CInstance* other, int32_t target, bool runDestroyEvent, bool force)
{
    WithIterator it;
    WithIterator_Init(&it, target, self, other, false);
    for (KKObjectBase* object = WithIterator_Next(&it); object != nullptr;
         WithIterator_Advance(&it), object = WithIterator_Next(&it)) {
        if (object->m_objectKind != OBJECT_KIND_INSTANCE)
            continue;
        auto* instance = static_cast<CInstance*>(object);
        const bool managed = (instance->m_instanceFlags & INSTANCE_MANAGED) != 0;
        if (managed && Rollback_RestrictedSection.depth > 0)
            KKError("Unable to destroy managed object during draw or destroy event and before the rollback start "
                    "event.");
        if ((instance->m_instanceFlags & (INSTANCE_DESTROYED | INSTANCE_DEACTIVATED)) != 0)
            continue;
        if (!force && managed && Run_IsRollbackActive()) {
            if ((instance->m_instanceFlags & INSTANCE_DESTROY_DEFERRED) == 0) {
                instance->m_instanceFlags |= INSTANCE_DESTROY_DEFERRED;
                ++g_DeferredDestroyCount;
                instance->m_deferredDestroyFrame = Run_GetCurrentFrame();
                if (runDestroyEvent)
                    instance->m_instanceFlags |= INSTANCE_DEFERRED_RUNS_DESTROY;
                else
                    instance->m_instanceFlags &= ~INSTANCE_DEFERRED_RUNS_DESTROY;
            }
            continue;
        }
        if (!runDestroyEvent) {
            PerformInstanceEvent(instance, instance, EVENT_CLEANUP, 0);
            instance->m_instanceFlags |= INSTANCE_DESTROYED;
            ++g_DestroyedCount;
            continue;
        }
        Command_Destroy(instance);
    }
}

void InitGameFunctions()
{
    InitGameCollisionFunctions();
    InitFrameSettingsFunctions();
    Function_Add("move_snap", F_MoveSnap, 2);
    Function_Add("move_towards_point", F_MoveTowardsPoint, 3);
    Function_Add("move_contact_solid", F_MoveContact<false>, 2);
    Function_Add("move_contact_all", F_MoveContact<true>, 2);
    Function_Add("move_outside_solid", F_MoveOutside<false>, 2);
    Function_Add("move_outside_all", F_MoveOutside<true>, 2);
    Function_Add("move_bounce_solid", F_MoveBounce<false>, 1);
    Function_Add("move_bounce_all", F_MoveBounce<true>, 1);
    Function_Add("motion_set", F_MotionSet, 2);
    Function_Add("motion_add", F_MotionAdd, 2);
    Function_Add("path_start", F_PathStart, 4);
    Function_Add("path_end", F_PathEnd, 0);
    Function_Add("instance_create_depth", F_InstanceCreateDepth, 4);
    Function_Add("instance_create_layer", F_InstanceCreateLayer, 4);
    Function_Add("instance_copy", F_InstanceCopy, 1);
    Function_Add("instance_change", F_InstanceChange, 2);
    Function_Add("instance_destroy", F_InstanceDestroy, -1);
    Function_Add("position_destroy", F_PositionDestroy, 2);
    Function_Add("position_change", F_PositionChange, 4);
    InitGameRoomFunctions();
    InitHighScoreFunctions();
}
