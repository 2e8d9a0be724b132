#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_Persist.h"

#include "Files/Buffer/Buffer_SaveHooks.h"
#include "Files/Buffer/Buffer_Saved.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_CollisionTree.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_InstanceSave.h"
#include "Files/Room/Room_Class.h"
#include "Files/Object/Object_IdMap.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"

#include <vector>

namespace {
// Making and destroying a room rebuild the collision tree of the current room and forget which
// objects it keeps. The rooms a load reads, and drops again when the load is refused, are made and
// destroyed with the running room, its tree, the tree's object marks and its keep-all setting set
// aside, so that a refused load leaves the running game as it was.
class RunningRoomSetAside {
public:
    RunningRoomSetAside() : m_current(Run_CurrentRoom), m_tree(g_pCollisionTree), m_holdsAll(g_CollisionTreeHoldsAll)
    {
        for (int32_t index = 0; index < g_ObjectCount; ++index)
            if (const CObject* object = Object_Data(index))
                m_marks.push_back((object->m_flags & OBJECT_IN_COLLISION_TREE) != 0);
            else
                m_marks.push_back(false);
        Run_CurrentRoom = nullptr;
        g_pCollisionTree = nullptr;
    }
    RunningRoomSetAside(const RunningRoomSetAside&) = delete;
    RunningRoomSetAside& operator=(const RunningRoomSetAside&) = delete;
    ~RunningRoomSetAside()
    {
        delete g_pCollisionTree;
        g_pCollisionTree = m_tree;
        g_CollisionTreeHoldsAll = m_holdsAll;
        Run_CurrentRoom = m_current;
        for (size_t index = 0; index < m_marks.size(); ++index)
            if (CObject* object = Object_Data(static_cast<int32_t>(index)))
                object->m_flags = m_marks[index] ? object->m_flags | OBJECT_IN_COLLISION_TREE
                                                 : object->m_flags & ~OBJECT_IN_COLLISION_TREE;
    }

private:
    CRoom* m_current;
    CollisionRTree* m_tree;
    bool m_holdsAll;
    std::vector<bool> m_marks;
};

std::vector<CInstance*> Instances(const CRoom* room)
{
    std::vector<CInstance*> list;
    for (CInstance* i = room->m_pActiveHead; i != nullptr; i = i->m_pRoomNext)
        list.push_back(i);
    for (CInstance* i = room->m_pDeactiveHead; i != nullptr; i = i->m_pRoomNext)
        list.push_back(i);
    return list;
}

int32_t SlotCount()
{
    return Room_RunningCount();
}

void GetLastIds(int32_t* lastInstanceId, int32_t* lastTileId)
{
    *lastInstanceId = Room_GetLastInstanceId();
    *lastTileId = Room_GetLastTileId();
}

bool WriteRoom(CRoom* room, IBuffer* stream)
{
    room->Serialise(stream);
    return true;
}

// A room read by a load but not taken: its instances go without any event, and nothing the
// running game holds sees them go.
void DeleteRoom(CRoom* room)
{
    const RunningRoomSetAside aside;
    for (CInstance* instance : Instances(room)) {
        room->UnlinkInstance(instance);
        Collision_RemoveInstance(instance);
        RemoveGlobalObjectReference(instance);
    }
    delete room;
}

// Read into a fresh room that nothing knows: its instances join no object list, id map or layer
// until the load is committed, whether or not the room is the saved current one.
CRoom* ReadRoom(IBuffer* stream, bool, SavedError* error)
{
    CRoom* room = nullptr;
    {
        const RunningRoomSetAside aside;
        room = new CRoom();
        if (room->Deserialise(stream, false))
            return room;
    }
    error->Fail("%s", SaveRecord_Error().c_str());
    DeleteRoom(room);
    return nullptr;
}

// Takes the running game's instances away without any event: the current room's lists, the
// persistent instances on their way between rooms, the objects' lists and the id map.
void ReleaseRunningInstances()
{
    if (CRoom* current = Run_CurrentRoom) {
        current->ClearInstances();
    }
    for (CInstance* carried : Room_CarriedInstances)
        RemoveGlobalObjectReference(carried);
    Room_CarriedInstances.clear();
    Object_ClearInstanceLists();
}

// The loaded rooms' instances take their places on their layers; the current room's also join
// their objects' lists (the active ones) and the id map.
void EnterInstances(CRoom* room, bool current)
{
    for (CInstance* instance = room->m_pActiveHead; instance != nullptr; instance = instance->m_pRoomNext) {
        CLayerManager::AddInstance(room, instance);
        if (!current)
            continue;
        if ((instance->m_instanceFlags & INSTANCE_DEACTIVATED) == 0 && instance->m_pObject != nullptr)
            Object_AddInstance(instance->m_pObject, instance);
        if (Instance_FindByID(instance->m_id) == nullptr)
            InstanceIdMap_Add(instance);
    }
    for (CInstance* instance = room->m_pDeactiveHead; instance != nullptr; instance = instance->m_pRoomNext) {
        CLayerManager::AddInstance(room, instance);
        if (current && Instance_FindByID(instance->m_id) == nullptr)
            InstanceIdMap_Add(instance);
    }
}

void ReplaceRooms(std::vector<CRoom*>& rooms, int32_t currentRoom, int32_t lastInstanceId, int32_t lastTileId)
{
    ReleaseRunningInstances();
    Room_SetCurrent(nullptr);
    Room_ReplaceRunning(rooms);
    // Whatever the destroyed rooms left behind.
    InstanceIdMap_Clear();
    Room_SetLastInstanceId(lastInstanceId);
    Room_SetLastTileId(lastTileId);
    Run_CurrentRoomIndex = currentRoom;
    CRoom* current = Room_GetRunning(currentRoom);
    Room_SetCurrent(current);
    for (int32_t index = 0; index < Room_RunningCount(); ++index)
        if (CRoom* room = Room_GetRunning(index))
            EnterInstances(room, room == current);
    Collision_Reset();
    Collision_RebuildTree(false);
}
} // namespace

void Room_InstallSaveHooks()
{
    g_SaveGameHooks.roomSlotCount = SlotCount;
    g_SaveGameHooks.roomRecord = Room_GetRunning;
    g_SaveGameHooks.getLastIds = GetLastIds;
    g_SaveGameHooks.writeRoom = WriteRoom;
    g_SaveGameHooks.readRoom = ReadRoom;
    g_SaveGameHooks.deleteRoom = DeleteRoom;
    g_SaveGameHooks.replaceRooms = ReplaceRooms;
}
