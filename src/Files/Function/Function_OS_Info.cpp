// The window's and the graphics device's handles, and the map of facts about the machine that
// "os_get_info" hands out.
#include "Files/Code/Code_Function.h"
#include "Files/Code/VM_Value.h"
#include "Files/Function/Function_OS.h"
#include "Files/Function/Function_OS_Family.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Files/Support/Support_OS.h"
#include "Files/Support/Support_OS_Video.h"
#include "Host/Window/DisplayAdapter.h"
#include "Host/Window/GameWindow.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <string>

namespace {
// Upper bound for the scan of the identifier: a longer one is cut to its first 2047 characters.
constexpr size_t kMachineIdCharacters = 2047;

// Resets the result, then writes payload and kind by hand. A null pointer still gives a KIND_PTR
// value, not undefined.
void SetPointer(RValue* result, void* pointer)
{
    RValue_SetUndefined(result);
    result->ptr = pointer;
    result->kind = KIND_PTR;
}

// Adds the value under a string key; the map keeps copies.
void AddEntry(CDS_Map* map, const char* key, const RValue& value)
{
    RValue k = VM_MakeValue(KIND_UNDEFINED);
    KKSetString(&k, key);
    map->Add(k, value);
    // The key string was made here, so it is released here once the map has its copy. The value
    // stays the caller's to release.
    RValue_Free(&k);
}

// Builds the pointer value by hand, because AddStringKey, as used here, takes only a number or a
// text. The address itself is stored, not what it points to.
void AddPointer(CDS_Map* map, const char* key, void* pointer)
{
    RValue value = VM_MakeValue(KIND_UNDEFINED);
    value.ptr = pointer;
    value.kind = KIND_PTR;
    AddEntry(map, key, value);
}

// The device map, then "udid" when the machine has an identifier, then "is64bit".
void F_OsGetInfo(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    const int32_t id = OS_GetVideoInfo();
    // Set before the map is looked up, so a failed creation still answers the script with the id
    // it got, -1.
    RValue_SetNumber(result, id);
    CDS_Map* map = GetDsMap(id);
    if (map == nullptr)
        return;
    // Fetched before the lock is taken, so other users of the maps do not wait for the lookup.
    char* machineId = OS_GetMachineId();
    DsMutexLock lock;
    // A null and the text "NOT SUPPORTED" both mean no identifier; the key is then left out, so a
    // script has to test that "udid" exists.
    if (machineId != nullptr && std::strcmp(machineId, "NOT SUPPORTED") != 0) {
        const std::string udid(machineId, strnlen(machineId, kMachineIdCharacters));
        map->AddStringKey("udid", 0.0, udid.c_str());
    }
    // Runs on both paths; "udid" was built from a separate std::string copy.
    MemoryManager::Free(machineId);
    map->AddStringKey("is64bit", 1.0, nullptr);
}
} // namespace

void F_WindowHandle(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    SetPointer(result, host::GameWindowHandle());
}

void F_WindowDevice(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    host::AdapterDetails adapter;
    host::GetAdapterDetails(&adapter);
    SetPointer(result, adapter.device);
}

int32_t OS_GetVideoInfo()
{
    // Held from creation to the last entry, so no other holder of the mutex meets a half-filled
    // map. It is released on return, and F_OsGetInfo takes it again for its own entries.
    DsMutexLock lock;
    const int32_t id = CreateDsMap(0);
    CDS_Map* map = GetDsMap(id);
    if (map == nullptr)
        return id;
    // The kind of an entry tells which one of its text, real and pointer fields is read.
    for (const OS_VideoInfoEntry& entry : OS_GetVideoInfoEntries()) {
        switch (entry.kind) {
        case OS_VideoInfoEntry::Kind::Text:
            map->AddStringKey(entry.key, 0.0, entry.text.c_str());
            break;
        case OS_VideoInfoEntry::Kind::Real:
            map->AddStringKey(entry.key, entry.real, nullptr);
            break;
        case OS_VideoInfoEntry::Kind::Pointer:
            AddPointer(map, entry.key, entry.pointer);
            break;
        }
    }
    return id;
}

void InitOSInfoFunctions()
{
    Function_Add("os_get_info", F_OsGetInfo, 0);
}
