// file_bin_*: binary files through small ids, each holding a buffered handle. Mode 0 reads, mode 1
// writes a new file, any other mode reads and writes the whole file.
#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_File_Family.h"
#include "Files/IO/LoadSave_FOpen.h"
#include "Files/Support/LoadSave.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {
// Id 0 is never handed out, so ids run from 1 to 31 and at most 31 binary files are open at once.
constexpr int32_t kSlots = 32;

// One entry of the table. The slot owns path, a copy released through MemoryManager, and keeps it
// so that file_bin_rewrite can open the same file again. Only inUse decides whether an id is
// valid.
struct BinarySlot {
    char* path;
    uint32_t mode;
    LoadSaveFOpen_Handle* handle;
    uint8_t inUse;
};

BinarySlot g_binaryFiles[kSlots];

// Also runs on slots that were never opened, since FileBinary_CloseAll passes the whole table;
// handle and path are null then. The reset clears inUse, which frees the id for the next open.
void CloseSlot(BinarySlot& slot)
{
    LoadSaveFOpen_Close(slot.handle);
    MemoryManager::Free(slot.path);
    slot = BinarySlot{};
}

// The slot of an open id, or null after raising the error.
BinarySlot* SlotOf(const RValue* args, const char* error)
{
    const int32_t id = KKGetInt32(args, 0);
    if (id > 0 && id < kSlots && g_binaryFiles[id].inUse != 0)
        return &g_binaryFiles[id];
    KKError("%s", error);
    return nullptr;
}

// The mode arrives as unsigned, so a negative number from the game is a large value here and gets
// the last text.
const char* ModeText(uint32_t mode)
{
    return mode == 0 ? "rb" : mode == 1 ? "wb" : "rw";
}

void F_FileBinOpen(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Takes the lowest free id: with 1 and 2 open the next file gets 3, and once 2 is closed it is
    // the next to be reused.
    int32_t id = 1;
    while (id < kSlots && g_binaryFiles[id].inUse != 0)
        ++id;
    if (id == kSlots) {
        KKError("Cannot open another file (maximum exceeded).");
        return;
    }
    if (g_binaryFiles[id].path != nullptr || g_binaryFiles[id].handle != nullptr)
        CloseSlot(g_binaryFiles[id]);
    // Set before the path is resolved, so a refused name and a failed open both leave -1 as the
    // result.
    RValue_SetNumber(result, -1);
    const char* name = KKGetString(args, 0);
    const uint32_t mode = static_cast<uint32_t>(KKGetInt32(args, 1));
    char path[kFilePathBytes];
    File_ResolveExisting(path, sizeof path, name, true);
    // Folders are made only when the file may be written; opening for reading creates none.
    if (mode != 0 && path[0] != '\0')
        LoadSave_CreateParentDirectories(path);
    LoadSaveFOpen_Handle* handle = path[0] != '\0' ? LoadSaveFOpen_Open(path, ModeText(mode)) : nullptr;
    if (handle == nullptr) {
        DebugConsole.Output("Error opening binary file %s\n", name);
        return;
    }
    g_binaryFiles[id] = BinarySlot{KKStrDup(path), mode, handle, 1};
    RValue_SetNumber(result, id);
}

// Writes back what the handle holds, then starts the file anew and empty.
void F_FileBinRewrite(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    BinarySlot* slot = SlotOf(args, "Trying to rewrite unopened file.");
    if (slot == nullptr)
        return;
    // The close has to come before the open: the old handle writes its content back to the same
    // path, which would otherwise land on top of the emptied file.
    LoadSaveFOpen_Close(slot->handle);
    slot->handle = LoadSaveFOpen_Open(slot->path, "wb+");
    LoadSaveFOpen_Seek(slot->handle, 0, 0);
    // Whatever the mode was at opening, the slot now only takes writes; file_bin_read_byte raises
    // its error on it until the file is closed and opened for reading.
    slot->mode = 1;
}

void F_FileBinClose(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (BinarySlot* slot = SlotOf(args, "Trying to close unopened file."))
        CloseSlot(*slot);
}

void F_FileBinPosition(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (BinarySlot* slot = SlotOf(args, "File is not opened."))
        RValue_SetNumber(result, LoadSaveFOpen_Tell(slot->handle));
}

void F_FileBinSize(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (BinarySlot* slot = SlotOf(args, "File is not opened."))
        RValue_SetNumber(result, LoadSaveFOpen_Size(slot->handle));
}

// The position stays inside the file: 0 below it, its size beyond it.
void F_FileBinSeek(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    BinarySlot* slot = SlotOf(args, "File is not opened.");
    if (slot == nullptr)
        return;
    // Limited while still a double, because converting one outside the int32_t range is undefined:
    // -5 becomes 0 and 3e9 becomes 2147483647. NaN is tested apart, since std::clamp would hand it
    // through.
    const double position = KKGetReal(args, 1);
    const double clamped = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, double{INT32_MAX});
    LoadSaveFOpen_Seek(slot->handle, static_cast<int32_t>(clamped), 0);
}

void F_FileBinReadByte(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    BinarySlot* slot = SlotOf(args, "File is not opened.");
    if (slot == nullptr)
        return;
    RValue_SetNumber(result, 0);
    uint8_t byte = 0;
    // The mode is tested first, so a slot that may not be read leaves its handle untouched.
    // Reading at the end of the file raises the same error, with 0 already set as the result.
    if ((slot->mode != 0 && slot->mode != 2) || LoadSaveFOpen_Read(&byte, 1, 1, slot->handle) != 1) {
        KKError("Error reading byte.");
        return;
    }
    RValue_SetNumber(result, byte);
}

void F_FileBinWriteByte(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    BinarySlot* slot = SlotOf(args, "File is not opened.");
    if (slot == nullptr || (slot->mode != 1 && slot->mode != 2))
        return;
    // Only the low eight bits are kept: 256 is written as 0, 300 as 44 and -1 as 255.
    const uint8_t byte = static_cast<uint8_t>(KKGetInt32(args, 1));
    LoadSaveFOpen_Write(&byte, 1, 1, slot->handle);
}
} // namespace

void FileBinary_CloseAll()
{
    for (BinarySlot& slot : g_binaryFiles)
        CloseSlot(slot);
}

void InitFileBinaryFunctions()
{
    // The last number matches how many entries of args the function reads, so the two have to
    // change together.
    Function_Add("file_bin_open", F_FileBinOpen, 2);
    Function_Add("file_bin_rewrite", F_FileBinRewrite, 1);
    Function_Add("file_bin_close", F_FileBinClose, 1);
    Function_Add("file_bin_position", F_FileBinPosition, 1);
    Function_Add("file_bin_size", F_FileBinSize, 1);
    Function_Add("file_bin_seek", F_FileBinSeek, 2);
    Function_Add("file_bin_read_byte", F_FileBinReadByte, 1);
    Function_Add("file_bin_write_byte", F_FileBinWriteByte, 2);
}
