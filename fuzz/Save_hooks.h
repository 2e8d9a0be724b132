#pragma once
// Save-game blocks for the save fuzzer and its seed writer: the global variables block in its
// owner's layout (count, values, declared-global table) and room records that are one object's
// variable list. Reading keeps nothing: whatever a load would commit is freed.

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Saved.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_SaveHooks.h"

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
    if (stream->WriteNumber(BUFFER_S32, static_cast<double>(Globals().size())) != 0)
        return false;
    for (const RValue& v : Globals())
        if (!RValue_Write(&v, stream))
            return false;
    return stream->WriteNumber(BUFFER_S32, 2) == 0 && stream->WriteNumber(BUFFER_S32, 1) == 0 &&
           stream->WriteNumber(BUFFER_S32, 0) == 0;
}

inline SavedBlockPtr ReadGlobals(IBuffer* stream, SavedError* error)
{
    auto block = std::make_unique<GlobalsBlock>();
    int32_t count = 0;
    if (!Saved_ReadCount(stream, 4, 100000, "globals", &count, error))
        return nullptr;
    block->values.resize(static_cast<size_t>(count));
    for (RValue& v : block->values)
        v.kind = KIND_UNDEFINED;
    for (RValue& v : block->values)
        if (!RValue_Read(&v, stream, error))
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

inline void Install()
{
    g_SaveGameHooks.writeGlobals = WriteGlobals;
    g_SaveGameHooks.readGlobals = ReadGlobals;
    g_SaveGameHooks.writeRoom = WriteRoom;
    g_SaveGameHooks.readRoom = ReadRoom;
    g_SaveGameHooks.deleteRoom = DeleteRoom;
    g_SaveGameHooks.replaceRooms = ReplaceRooms;
}
} // namespace savefuzz
