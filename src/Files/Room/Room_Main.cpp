/*
 * Builds the room templates from the game file, hands them out by room index and owns the run-time
 * rooms kept under the same indices. A load goes from the chunk to one entry per nonzero offset,
 * and from there to the lists the entry points at; a failure at any depth comes back as false to
 * the chunk loader, which empties the tables. Templates and names are parallel tables, so code
 * that grows one has to grow the other. Rooms made by script are appended, which keeps the
 * existing indices valid. The room order and the last used ids live apart from these tables and
 * survive their clearing.
 */
#include "Files/Room/Room_Main.h"

#include "Files/Background/Asset/Background_Class.h"
#include "Files/Background/Asset/Background_Table.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Exec.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_CameraHooks.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_SequenceHooks.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Files/GameFile/GameFile_General.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

std::vector<CInstance*> Room_CarriedInstances;

namespace {
// Templates by room index, null where the file has no room. They are held by pointer, so a CRoom*
// stays valid when the table grows.
std::vector<std::unique_ptr<CRoom>> s_rooms;
std::vector<char*> s_names;                     // owned copies
std::vector<std::unique_ptr<CRoom>> s_running;  // per room index
std::vector<std::unique_ptr<CRoom>> s_replaced; // templates replaced by room_assign
// Room indices in the order the game steps through them. ClearTables leaves this alone; Room_Init
// and Room_Free empty it.
std::vector<int32_t> s_order;
// The last camera the room loader made for a view; -1 for none.
int32_t s_lastRoomCamera = -1;
// Ids are handed out by adding one first, so with this start value the first new instance would
// get 100001. A game file's general settings replace it on load.
int32_t s_lastInstanceId = 100000;
int32_t s_lastTileId = 10000000;

// Sizes in the file, which have to match the reads in LoadEntry: the entry is 24 words, 20 of them
// read and 4 skipped; a background is 10 words and a view 14.
constexpr uint32_t kEntryBytes = 96;
constexpr uint32_t kBackgroundBytes = 40;
constexpr uint32_t kViewBytes = 56;
constexpr uint32_t kRecordBytes = 48;
// Bound of a room's background and view arrays. Records past the eighth are still checked by
// ReadList but not stored.
constexpr int32_t kRoomSlots = 8;

// The table takes a copy of its own, so the room can free or change m_pName without touching it.
// The index must already be inside s_names.
void SetName(size_t index, const char* name)
{
    MemoryManager::Free(s_names[index]);
    s_names[index] = KKStrDup(name);
}

// Run-time rooms go first, then the replaced templates, then the current ones. The names are plain
// pointers, so they are freed by hand before the vector drops them.
void ClearTables()
{
    s_running.clear();
    s_replaced.clear();
    s_rooms.clear();
    for (char* name : s_names)
        MemoryManager::Free(name);
    s_names.clear();
}

// The record offsets of a list: an i32 count and count u32 offsets, each record of recordBytes
// lying in the file. Offset 0 is an empty list.
bool ReadList(const ByteReader& file, uint32_t offset, uint32_t recordBytes, const char* what,
              std::vector<ByteReader>& records)
{
    // The caller uses one vector for all four lists, so the records of the list before must go
    // even when this one is empty.
    records.clear();
    if (offset == 0)
        return true;
    ByteReader list = file.At(offset);
    const int32_t count = list.I32();
    // The negative test comes before the cast, which would turn -1 into a huge count. Dividing the
    // remaining bytes avoids the overflow that count * 4 could have: with 10 bytes left, 2 offsets
    // fit and 3 do not.
    if (!list.Ok() || count < 0 || static_cast<uint32_t>(count) > list.Remaining() / 4) {
        Form_LoadError("the %s list at offset %u does not fit the file", what, offset);
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t at = list.U32();
        // Zero means an empty list for the list itself, but is an error for a record inside one.
        if (at == 0 || !file.Fits(at, recordBytes)) {
            Form_LoadError("%s record %d at offset %u does not lie in the file", what, i, at);
            return false;
        }
        records.push_back(file.At(at));
    }
    return true;
}

// The room's own sequences: an i32 count and count u32 sequence indices; offset 0 is no list.
bool LoadSequenceList(const ByteReader& file, CRoom* room, uint32_t offset)
{
    if (offset == 0)
        return true;
    ByteReader list = file.At(offset);
    const int32_t count = list.I32();
    // A negative count passes here and becomes an empty list below, whereas ReadList rejects it.
    if (!list.Ok() || (count > 0 && static_cast<uint32_t>(count) > list.Remaining() / 4)) {
        Form_LoadError("the sequence list at offset %u does not fit the file", offset);
        return false;
    }
    std::vector<uint32_t> indices(static_cast<size_t>(std::max(count, 0)));
    for (uint32_t& index : indices)
        index = list.U32();
    // The indices go out through a hook; when none is installed they are dropped and the load
    // still succeeds.
    if (g_LayerSequenceHooks.addRoomSequences != nullptr)
        g_LayerSequenceHooks.addRoomSequences(room, indices);
    return true;
}

// The room's data entry at the file offset; false with a load error for data outside the file.
bool LoadEntry(const ByteReader& file, CRoom* room, uint32_t entryOffset)
{
    ByteReader r = file.At(entryOffset);
    // This one check covers the fixed-size entry, so the field reads from it below need no checks
    // of their own. The lists it points to are checked separately.
    if (!file.Fits(entryOffset, kEntryBytes)) {
        Form_LoadError("the room entry at offset %u does not lie in the file", entryOffset);
        return false;
    }
    // The fields are filled in file order from here on. A later failure leaves the room half
    // filled, and the caller must discard it.
    room->Clear();
    const uint32_t nameAt = r.U32();
    const uint32_t captionAt = r.U32();
    const char* name = nullptr;
    const char* caption = nullptr;
    // Both strings are read before either old one is freed, so a bad offset leaves the room's
    // strings as they were.
    if (!Form_ReadString(file, nameAt, &name, "room name") ||
        !Form_ReadString(file, captionAt, &caption, "room caption"))
        return false;
    room->m_hasDataEntry = true;
    MemoryManager::Free(room->m_pName);
    room->m_pName = KKStrDup(name);
    MemoryManager::Free(room->m_pCaption);
    room->m_pCaption = KKStrDup(caption);
    room->m_width = r.I32();
    room->m_height = r.I32();
    room->m_speed = r.I32();
    // Keeps the speed from the file apart from m_speed.
    room->m_dataSpeed = room->m_speed;
    room->m_persistent = r.U32() != 0;
    room->m_colour = r.U32();
    room->m_showColour = r.U32() != 0;
    const int32_t creationCode = r.I32();
    // Without a code table the creation code word is read but ignored. With one, -1 gives no code
    // object and any other value becomes a CCode for that index.
    if (g_CodeTables.codeOffsets != nullptr) {
        MemoryManager::Free(room->m_pCreationCodeMarker);
        room->m_pCreationCodeMarker = KKStrDup("");
        room->m_pCreationCode = creationCode != -1 ? std::make_shared<CCode>(creationCode) : nullptr;
    }
    // With 0x00030001 views are enabled, the window is not cleared, the display is cleared because
    // bit 2 is unset, and the format version is 3, so both layers and sequences are loaded below.
    const uint32_t flags = r.U32();
    room->m_viewsEnabled = (flags & 1) != 0;
    room->m_clearWindow = (flags & 2) != 0;
    room->m_clearDisplay = (flags & 4) == 0;
    room->m_formatVersion = static_cast<int16_t>(flags >> 16);
    const uint32_t backgroundsAt = r.U32();
    const uint32_t viewsAt = r.U32();
    const uint32_t instancesAt = r.U32();
    const uint32_t tilesAt = r.U32();
    const uint32_t physics = r.U32();
    // Steps over four words; the fields after them would be read from the wrong place without it.
    r.Skip(16);
    const float gravityX = r.F32();
    const float gravityY = r.F32();
    const float pixelsToMetres = r.F32();
    const uint32_t layersAt = r.U32();
    const uint32_t sequencesAt = r.U32();

    // This is the format version of the whole game file, not the room's own m_formatVersion. For
    // older files the physics words are read, to keep the position right, and then ignored.
    if (g_GeneralSettings.formatVersion >= 6) {
        room->m_physicsEnabled = physics != 0;
        // Gravity loses its fraction here: 9.8 is stored as 9, and the world below is created with
        // that stored value.
        room->m_gravityX = static_cast<int32_t>(gravityX);
        room->m_gravityY = static_cast<int32_t>(gravityY);
        room->m_pixelsToMetres = pixelsToMetres;
        if (room->m_physicsEnabled) {
            // The world's step rate is the game speed in newer games and the room's own speed in
            // older ones, so m_speed has to be read before this.
            const int32_t rate =
                Runner_IsNewerGame() ? static_cast<int32_t>(g_GeneralSettings.gameSpeedFPS) : room->m_speed;
            if (g_PhysicsHooks.createWorld != nullptr)
                room->m_pPhysicsWorld.reset(g_PhysicsHooks.createWorld(
                    pixelsToMetres, rate, static_cast<float>(room->m_gravityX), static_cast<float>(room->m_gravityY)));
        }
    }

    std::vector<ByteReader> records;
    if (!ReadList(file, backgroundsAt, kBackgroundBytes, "background", records))
        return false;
    for (size_t i = 0; i < records.size() && i < kRoomSlots; ++i) {
        ByteReader b = records[i];
        RoomBackground& background = room->m_backgrounds[i];
        background.visible = b.U32() != 0;
        background.foreground = b.U32() != 0;
        background.index = b.I32();
        background.x = static_cast<float>(b.I32());
        background.y = static_cast<float>(b.I32());
        background.htiled = b.U32() != 0;
        background.vtiled = b.U32() != 0;
        background.hspeed = static_cast<float>(b.I32());
        background.vspeed = static_cast<float>(b.I32());
        const bool stretch = b.U32() != 0;
        // Blend and alpha have no word in the record, so they start as white and fully opaque.
        background.blend = 0xFFFFFF;
        background.alpha = 1.0f;
        // A stretched background is scaled to fill the room: a 320 wide image in a 640 wide room
        // gets xscale 2. Without a resource, or with a zero size, the scale stays as it was, which
        // also avoids a division by zero.
        if (const CBackground* resource = stretch ? Background_Data(background.index) : nullptr) {
            if (resource->GetWidth() > 0)
                background.xscale = static_cast<float>(room->m_width) / static_cast<float>(resource->GetWidth());
            if (resource->GetHeight() > 0)
                background.yscale = static_cast<float>(room->m_height) / static_cast<float>(resource->GetHeight());
        }
    }
    if (!ReadList(file, viewsAt, kViewBytes, "view", records))
        return false;
    for (size_t i = 0; i < records.size() && i < kRoomSlots; ++i) {
        ByteReader v = records[i];
        RoomView& view = room->m_views[i];
        view.visible = v.U32() != 0;
        view.xview = static_cast<float>(v.I32());
        view.yview = static_cast<float>(v.I32());
        view.wview = static_cast<float>(v.I32());
        view.hview = static_cast<float>(v.I32());
        view.xport = v.I32();
        view.yport = v.I32();
        view.wport = v.I32();
        view.hport = v.I32();
        view.hborder = v.I32();
        view.vborder = v.I32();
        view.hspeed = v.I32();
        view.vspeed = v.I32();
        view.object = v.I32();
        view.angle = 0.0f;
        if (Runner_IsNewerGame()) {
            // The camera is made from the view's fields, so this comes after they are filled. The
            // last valid id is remembered across rooms for the search start that Room_LoadChunk
            // sets.
            view.cameraId = Room_CameraFromView(view);
            if (view.cameraId >= 0)
                s_lastRoomCamera = view.cameraId;
        }
    }
    if (!ReadList(file, instancesAt, kRecordBytes, "instance", records))
        return false;
    if (!records.empty()) {
        // Shared, because rooms copied from this template may use the same records.
        auto instances = std::make_shared<RoomInstanceRecords>(records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            RoomInstanceRecord& record = (*instances)[i];
            // A raw copy: RoomInstanceRecord must keep the 48 byte layout of the file, field for
            // field.
            std::memcpy(&record, records[i].Bytes(kRecordBytes), kRecordBytes);
            // The records stay as the file has them; the code words of the copies become slots.
            record.creationCode = Code_AddEntry(static_cast<uint32_t>(record.creationCode));
            record.preCreateCode = Code_AddEntry(static_cast<uint32_t>(record.preCreateCode));
        }
        room->m_pDataInstances = std::move(instances);
    }
    if (!ReadList(file, tilesAt, kRecordBytes, "tile", records))
        return false;
    // Unlike the instance list, this one is made even for zero records, so m_pDataTiles is not
    // null after a successful load.
    auto tiles = std::make_shared<RoomTileRecords>(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        std::memcpy(&(*tiles)[i], records[i].Bytes(kRecordBytes), kRecordBytes);
    room->m_pDataTiles = std::move(tiles);
    // The format version decides which offsets count: below 2 both are ignored, 2 loads the
    // layers, and 3 or more loads the layers first and then the sequences.
    if (room->m_formatVersion >= 2 && !CLayerManager::LoadRoomLayers(file, room, layersAt))
        return false;
    if (room->m_formatVersion >= 3)
        return LoadSequenceList(file, room, sequencesAt);
    return true;
}
} // namespace

// The carried instances are forgotten here, not deleted, as the vector holds plain pointers. The
// last used ids keep their values.
void Room_Init()
{
    ClearTables();
    s_order.clear();
    Room_CarriedInstances.clear();
}

bool Room_LoadChunk(const FormChunk& chunk)
{
    // Every room's instances and particle systems live on layer elements, whether or not the game
    // file stores layers: the pools are ready before any room is built.
    if (!CLayerManager::PoolsReady())
        CLayerManager::InitPools();
    ClearTables();
    // Starts over for this file, or the camera search could begin from an id of the game loaded
    // before.
    s_lastRoomCamera = -1;
    ByteReader r = chunk.Body();
    const uint32_t count = r.Count(4);
    if (!r.Ok()) {
        Form_LoadError("the room count does not fit the chunk of %u bytes", chunk.length);
        return false;
    }
    s_rooms.resize(count);
    s_names.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = r.U32();
        // The slot stays null with a null name, so the rooms after it keep the indices that the
        // game's data uses.
        if (offset == 0)
            continue;
        auto room = std::make_unique<CRoom>();
        if (!LoadEntry(chunk.File(), room.get(), offset)) {
            room.reset();
            ClearTables();
            return false;
        }
        // The entry has to be loaded first, since the name comes from it. The pointer moves into
        // the table only once the room is complete.
        SetName(i, room->m_pName);
        s_rooms[i] = std::move(room);
    }
    // Cameras made later (by scripts, or cloned for running rooms) go after the rooms' own.
    if (s_lastRoomCamera >= 0)
        Room_CamerasSearchFrom(s_lastRoomCamera);
    // The general settings precede the rooms in every game file.
    if (g_GeneralSettings.body != nullptr) {
        Room_LoadOrder(g_GeneralSettings.roomOrder, g_GeneralSettings.roomOrderCount);
        Room_SetLastInstanceId(static_cast<int32_t>(g_GeneralSettings.lastInstanceId));
        Room_SetLastTileId(static_cast<int32_t>(g_GeneralSettings.lastTileId));
    }
    return true;
}

bool Room_LoadOrder(const uint8_t* order, uint32_t count)
{
    // The caller vouches for count * 4 readable bytes; only a null pointer is caught here, and
    // that empties the order.
    s_order.resize(count);
    if (count != 0 && order == nullptr) {
        s_order.clear();
        return false;
    }
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(&s_order[i], order + size_t{i} * 4, 4);
    return true;
}

void Room_Free()
{
    // Cleared before the rooms are deleted, so nothing run by their destruction finds a current
    // room that is already gone.
    Run_CurrentRoom = nullptr;
    ClearTables();
    // The pools hold the layer elements the rooms stand on, so they outlast the rooms.
    CLayerManager::FreePools();
    s_order.clear();
    s_order.shrink_to_fit();
    Room_CarriedInstances.clear();
}

bool Room_Prepare()
{
    return true;
}

CRoom* Room_Data(int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < s_rooms.size() ? s_rooms[static_cast<size_t>(index)].get()
                                                                     : nullptr;
}

bool Room_Exists(int32_t index)
{
    return Room_Data(index) != nullptr;
}

const char* Room_GetName(int32_t index)
{
    if (!Room_Exists(index))
        return "<undefined>";
    const char* name = s_names[static_cast<size_t>(index)];
    return name != nullptr ? name : "";
}

// Counts the empty slots too: with offsets for three rooms, one of them 0, this gives 3 and
// Room_CountExisting gives 2. Loops over indices need this one.
uint32_t Room_Count()
{
    return static_cast<uint32_t>(s_rooms.size());
}

uint32_t Room_CountExisting()
{
    uint32_t count = 0;
    for (const auto& room : s_rooms)
        count += room != nullptr ? 1 : 0;
    return count;
}

// Compares with case, and the lowest index wins when two rooms share a name. Empty slots are
// passed over.
int32_t Room_FindByName(const char* name)
{
    if (name == nullptr)
        return -1;
    for (size_t i = 0; i < s_rooms.size(); ++i)
        if (s_rooms[i] != nullptr && s_names[i] != nullptr && std::strcmp(s_names[i], name) == 0)
            return static_cast<int32_t>(i);
    return -1;
}

// Searches the templates alone, so a run-time room gives -1. The null test keeps a null argument
// from matching an empty slot.
int32_t Room_Find(const CRoom* room)
{
    for (size_t i = 0; i < s_rooms.size(); ++i)
        if (room != nullptr && s_rooms[i].get() == room)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t Room_First()
{
    return s_order.empty() ? -1 : s_order.front();
}

int32_t Room_Last()
{
    return s_order.empty() ? -1 : s_order.back();
}

int32_t Room_Next(int32_t room)
{
    if (s_order.size() < 2)
        return -1;
    // Runs backwards from the entry before the last, so i + 1 stays in range. In the order 3, 5, 7
    // the next of 5 is 7, while 7 itself gives -1. For a room listed twice the later place counts.
    for (size_t i = s_order.size() - 1; i-- > 0;)
        if (s_order[i] == room)
            return s_order[i + 1];
    return -1;
}

int32_t Room_Previous(int32_t room)
{
    if (s_order.size() < 2)
        return -1;
    // Runs forwards from the second entry, so i - 1 stays in range and the first room has no
    // previous one. For 1, 2, 1, 3 the previous of 1 is 2.
    for (size_t i = 1; i < s_order.size(); ++i)
        if (s_order[i] == room)
            return s_order[i - 1];
    return -1;
}

namespace {
// Appends a name "__newroom<index>" and the room at the next index.
int32_t AppendRoom(std::unique_ptr<CRoom> room)
{
    // Taken before the push, so it is the index of the new entry: with five rooms the new one is
    // 5, named "__newroom5".
    const auto index = static_cast<int32_t>(s_names.size());
    char name[128];
    std::snprintf(name, sizeof name, "__newroom%d", index);
    s_names.push_back(KKStrDup(name));
    s_rooms.resize(s_names.size());
    MemoryManager::Free(room->m_pName);
    // The room and the table each get a copy, since each frees its own.
    room->m_pName = KKStrDup(name);
    s_rooms[static_cast<size_t>(index)] = std::move(room);
    return index;
}
} // namespace

int32_t Room_Add()
{
    auto room = std::make_unique<CRoom>();
    CRoom::InitNewData(room.get());
    return AppendRoom(std::move(room));
}

namespace {
// A room made by script is a room of the game like the loaded ones: the cameras cloned for its
// views are not the temporary ones of a running room, and stay at room end.
void KeepViewCameras(const CRoom* room)
{
    for (const RoomView& view : room->m_views)
        Room_KeepCamera(view.cameraId);
}
} // namespace

int32_t Room_Duplicate(int32_t source)
{
    const CRoom* from = Room_Data(source);
    if (from == nullptr)
        return -1;
    auto room = std::make_unique<CRoom>();
    room->m_ownsData = true;
    // The plain pointer is taken before the move empties the unique_ptr. The source pointer also
    // survives AppendRoom, because growing the table moves only the owning pointers.
    CRoom* copy = room.get();
    const int32_t index = AppendRoom(std::move(room));
    CRoom::CopyFrom(copy, from, false, false);
    KeepViewCameras(copy);
    return index;
}

bool Room_Assign(int32_t target, int32_t source)
{
    const CRoom* from = Room_Data(source);
    if (from == nullptr || !Room_Exists(target))
        return false;
    // The replaced template goes with the rest at the end of the game: other rooms may share its
    // data. The copy takes the source's data without making instances in the template; the room's
    // own start makes them, once.
    auto room = std::make_unique<CRoom>();
    // The name table is not touched, so Room_GetName and Room_FindByName keep knowing the target
    // index by its old name. The copy is finished before the swap, which lets a room be assigned
    // to itself.
    CRoom::CopyFrom(room.get(), from, false, false);
    KeepViewCameras(room.get());
    std::swap(s_rooms[static_cast<size_t>(target)], room);
    s_replaced.push_back(std::move(room));
    return true;
}

CRoom* Room_GetRunning(int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < s_running.size() ? s_running[static_cast<size_t>(index)].get()
                                                                       : nullptr;
}

void Room_SetRunning(int32_t index, CRoom* room)
{
    // The room is not taken for a negative index; it still belongs to the caller.
    if (index < 0)
        return;
    if (static_cast<size_t>(index) >= s_running.size())
        s_running.resize(static_cast<size_t>(index) + 1);
    std::unique_ptr<CRoom>& slot = s_running[static_cast<size_t>(index)];
    // Setting the room that is already there must do nothing, as reset would delete it and keep a
    // dangling pointer.
    if (slot.get() != room)
        slot.reset(room);
}

int32_t Room_RunningCount()
{
    return static_cast<int32_t>(s_running.size());
}

void Room_ReplaceRunning(std::vector<CRoom*>& rooms)
{
    // One at a time: a room's tear-down may look at the table.
    for (std::unique_ptr<CRoom>& slot : s_running)
        slot.reset();
    s_running.clear();
    // With the space reserved, emplace_back does not have to allocate while a room is still a
    // plain pointer without an owner.
    s_running.reserve(rooms.size());
    for (CRoom* room : rooms)
        s_running.emplace_back(room);
    // The table owns the rooms now; the caller must not be left with pointers it could delete
    // again.
    rooms.clear();
}

int32_t Room_GetLastInstanceId()
{
    return s_lastInstanceId;
}

void Room_SetLastInstanceId(int32_t id)
{
    s_lastInstanceId = id;
}

int32_t Room_NewInstanceId()
{
    return ++s_lastInstanceId;
}

int32_t Room_GetLastTileId()
{
    return s_lastTileId;
}

void Room_SetLastTileId(int32_t id)
{
    s_lastTileId = id;
}

// Walks both lists and compares pointers, so the cost grows with the number of instances in the
// room. A null instance gives false; the room must not be null.
bool Room_Holds(const CRoom* room, const CInstance* instance)
{
    for (const CInstance* i = room->m_pActiveHead; i != nullptr; i = i->m_pRoomNext)
        if (i == instance)
            return true;
    for (const CInstance* i = room->m_pDeactiveHead; i != nullptr; i = i->m_pRoomNext)
        if (i == instance)
            return true;
    return false;
}
