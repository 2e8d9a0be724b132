// Writes a seed corpus for save_fuzz: saved games with globals of every value kind and nested
// arrays, room records with variables, the room table's own room records, and a high-score file.

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Object.h"
#include "Files/Support/LoadSave.h"
#include "Files/Run/Run_Save.h"
#include "Files/IO/IO_HighScore.h"
#include "Save_hooks.h"
#include "Seed_File.h"
#include "support/TestValues.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
bool Save(const std::string& path, const uint8_t* bytes, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

bool SaveStream(const std::string& path)
{
    const int32_t id = CreateBuffer(64, BUFFER_GROW, 1);
    const bool saved = Run_SaveGameBuffer(id);
    IBuffer* buffer = GetIBuffer(id);
    const bool written = saved && Save(path, buffer->m_pData, static_cast<size_t>(buffer->m_UsedSize));
    DeleteIBuffer(id);
    return written;
}

CRoom* RoomWith(const std::vector<std::pair<int32_t, RValue>>& variables)
{
    KKObjectBase* object = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    for (const auto& [slot, value] : variables)
        *object->GetSlotRef(slot) = value;
    auto* room = new CRoom();
    savefuzz::RoomObjects()[room] = object;
    return room;
}
// A struct that holds a number and itself: saved whole once, then by its number.
RValue SelfHoldingStruct()
{
    KKObjectBase* object = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    RValue value = Raw(KIND_OBJECT);
    value.pObj = object;
    *object->GetOrAddProperty("n") = Raw(KIND_NUMBER, 0x4000000000000000);
    *object->GetOrAddProperty("self") = value;
    return value;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string directory = SeedDirectoryArgument(argc, argv);
    if (directory.empty())
        return 2;
    // Struct properties are saved by the names of the newer bytecode's table.
    g_CodeTables.newerBytecode = true;
    savefuzz::InstallEngineBlocks();
    bool ok = SaveStream(directory + "/empty.sav");

    savefuzz::Install();
    std::vector<CRoom*> rooms = {RoomWith({{100000, Text("room")}, {100001, Raw(KIND_INT32, 3)}}), nullptr,
                                 RoomWith({{100002, ArrayOf({Raw(KIND_NUMBER, 0), Text("x")})}})};
    g_SaveGameHooks.roomSlotCount = [] { return 3; };
    static std::vector<CRoom*>* s_rooms = &rooms;
    g_SaveGameHooks.roomRecord = [](int32_t index) { return (*s_rooms)[static_cast<size_t>(index)]; };
    savefuzz::Globals() = {Raw(KIND_NUMBER, 0x4009000000000000),
                           Text("hello"),
                           Raw(KIND_INT64, -7),
                           Raw(KIND_UNDEFINED, 0),
                           Raw(KIND_BOOL, 0x3FF0000000000000),
                           Raw(KIND_REF, 12),
                           ArrayOf({Text("a"), ArrayOf({Raw(KIND_INT32, 1), ArrayOf({})}), Raw(KIND_NULL, 0)}),
                           SelfHoldingStruct()};
    ok = SaveStream(directory + "/game.sav") && ok;
    for (CRoom* room : rooms)
        if (room != nullptr)
            savefuzz::DeleteRoom(room);
    for (RValue& value : savefuzz::Globals())
        RValue_FreeRead(&value);

    // The room table's own records: a running room and a kept persistent one whose instance holds
    // nested arrays.
    savefuzz::InstallRoomGame();
    savefuzz::StartRoomGame();
    auto* kept = new CRoom();
    kept->m_persistent = true;
    Room_SetRunning(1, kept);
    CInstance* hoard = kept->CreateInstance(5.0f, 6.0f, 1);
    *hoard->GetOrAddProperty("bag") = ArrayOf({Text("gold"), ArrayOf({Raw(KIND_INT32, 2)})});
    ok = SaveStream(directory + "/rooms.sav") && ok;
    savefuzz::ClearRoomGame();

    HighScore_Reset();
    HighScore_Add("seed", 10);
    HighScore_Add("padded name", 5);
    HighScore_Add(nullptr, 1);
    LoadSave_SetSaveDirectory(directory.c_str());
    HighScore_Save();
    return SeedsWrittenStatus(ok, directory);
}
