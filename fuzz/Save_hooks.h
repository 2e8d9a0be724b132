#pragma once
// Save-game blocks for the save fuzzer and its seed writer: the global variables block in its
// owner's layout (count, values, declared-global table) and room records that are one object's
// variable list. Reading keeps nothing: whatever a load would commit is freed.
//
// A second game uses the room table's own hooks: two object types, a few variable names and a
// running room with instances that a load replaces; ClearRoomGame frees whatever a load made.

#include "Files/Buffer/Buffer_SaveHooks.h"
#include "Files/Buffer/Buffer_Saved.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/GC_ObjectTable.h"
#include "Files/Graphics/Graphics_Support_CameraManager.h"
#include "Files/IO/IO_SavedState.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_CollisionTree.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_IdMap.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_Persist.h"
#include "Files/Run/Run_Main.h"
#include "Files/Variable/Variable_GlobalSave.h"
#include "support/SavedValueList.h"

#include <map>
#include <memory>
#include <vector>

namespace savefuzz {
inline std::vector<RValue>& Globals()
{
    static std::vector<RValue> globals;
    return globals;
}

inline std::map<CRoom*, KKObjectBase*>& RoomObjects()
{
    static std::map<CRoom*, KKObjectBase*> objects;
    return objects;
}

inline void FreeObject(KKObjectBase* object)
{
    if (object->m_pProperties != nullptr) {
        PropertyMap* map = object->m_pProperties;
        for (int32_t i = 0; i < map->Capacity(); ++i)
            if (map->Elements()[i].hash != 0)
                RValue_FreeRead(map->Elements()[i].value);
    }
    KKObjectBase::FreeObject(object, false);
}

class GlobalsBlock : public SavedBlock {
public:
    ~GlobalsBlock() override
    {
        for (RValue& v : values)
            RValue_FreeRead(&v);
    }
    void Commit() override {}
    std::vector<RValue> values;
};

inline bool WriteGlobals(IBuffer* stream)
{
    if (!WriteSavedValueList(stream, Globals()))
        return false;
    return stream->WriteNumber(BUFFER_S32, 2) == 0 && stream->WriteNumber(BUFFER_S32, 1) == 0 &&
           stream->WriteNumber(BUFFER_S32, 0) == 0;
}

inline SavedBlockPtr ReadGlobals(IBuffer* stream, SavedError* error)
{
    auto block = std::make_unique<GlobalsBlock>();
    if (!ReadSavedValueList(stream, 100000, "globals", &block->values, error))
        return nullptr;
    int32_t declared = 0;
    if (!Saved_ReadCount(stream, 4, INT32_MAX, "declared globals", &declared, error))
        return nullptr;
    for (int32_t i = 0; i < declared; ++i) {
        int32_t flag = 0;
        if (!Saved_ReadInt32(stream, &flag, error))
            return nullptr;
    }
    return block;
}

inline bool WriteRoom(CRoom* room, IBuffer* stream)
{
    return SavedVariables_Write(RoomObjects()[room], stream);
}

inline CRoom* ReadRoom(IBuffer* stream, bool, SavedError* error)
{
    KKObjectBase* object = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    if (!SavedVariables_Read(object, stream, error)) {
        FreeObject(object);
        return nullptr;
    }
    auto* room = new CRoom();
    RoomObjects()[room] = object;
    return room;
}

inline void DeleteRoom(CRoom* room)
{
    FreeObject(RoomObjects()[room]);
    RoomObjects().erase(room);
    delete room;
}

inline void ReplaceRooms(std::vector<CRoom*>& rooms, int32_t, int32_t, int32_t)
{
    for (CRoom* room : rooms)
        if (room != nullptr)
            DeleteRoom(room);
    rooms.clear();
}

// The engine's own entries for the run values, the globals, the rooms, the cameras and the input
// block: without a writer and a reader for every block, saves and loads are refused.
inline void InstallEngineBlocks()
{
    SaveGameHooks_InstallRunValues();
    Variable_Global_InstallSaveHooks();
    Room_InstallSaveHooks();
    Camera_InstallHooks();
    IO_InstallSaveHooks();
}

inline void Install()
{
    g_SaveGameHooks.writeGlobals = WriteGlobals;
    g_SaveGameHooks.readGlobals = ReadGlobals;
    g_SaveGameHooks.writeRoom = WriteRoom;
    g_SaveGameHooks.readRoom = ReadRoom;
    g_SaveGameHooks.deleteRoom = DeleteRoom;
    g_SaveGameHooks.replaceRooms = ReplaceRooms;
}

// Variable names the room game's instances use; their slot ids are the ones a saved record names.
inline const char* const ROOM_GAME_VARIABLES[] = {"hp", "bag", "tag"};

// Two object types and the variable names, once per process; the room table's hooks for rooms.
inline void InstallRoomGame()
{
    if (g_ObjectCount == 0) {
        Object_Add();
        Object_Add();
        for (const char* name : ROOM_GAME_VARIABLES)
            Variable_FindOrAddName(name);
    }
    InstallEngineBlocks();
}

// A running room 0 with an instance of each object, one of them deactivated, and a variable.
inline CRoom* StartRoomGame()
{
    auto* room = new CRoom();
    Room_SetRunning(0, room);
    Run_CurrentRoom = room;
    CInstance* first = room->CreateInstance(10.0f, 20.0f, 0);
    first->AddReal("hp", 3.0, 0);
    CInstance* second = room->CreateInstance(30.0f, 40.0f, 1);
    room->UnlinkInstance(second);
    second->m_instanceFlags |= INSTANCE_DEACTIVATED;
    room->LinkDeactivated(second);
    return room;
}

// Destroys every run-time room and deletes every instance: the collector never runs here.
inline void ClearRoomGame()
{
    std::vector<CRoom*> none;
    Room_ReplaceRunning(none);
    Run_CurrentRoom = nullptr;
    Room_CarriedInstances.clear();
    InstanceIdMap_Clear();
    for (int32_t i = 0; i < g_ObjectSlots.capacity; ++i) {
        KKObjectBase* object = g_ObjectSlots.entries != nullptr ? g_ObjectSlots.entries[i] : nullptr;
        if (object != nullptr && object->m_objectKind == OBJECT_KIND_INSTANCE)
            delete static_cast<CInstance*>(object);
    }
    Object_ClearInstanceLists();
    Collision_Free();
}
} // namespace savefuzz
