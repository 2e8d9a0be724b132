// file_text_*: text files through small ids. Each open id holds a buffered handle, so a file is read
// whole when opened and written back whole when closed.
#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_File_Family.h"
#include "Files/IO/LoadSave_FOpen.h"
#include "Files/Support/LoadSave.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr int32_t kSlots = 32;

enum TextState : uint32_t { TEXT_CLOSED = 0, TEXT_READ = 1, TEXT_WRITE = 2 };

struct TextSlot {
    char* path;
    LoadSaveFOpen_Handle* handle;
    uint32_t state;
};

TextSlot g_textFiles[kSlots];

void CloseSlot(TextSlot& slot)
{
    if (slot.state != TEXT_CLOSED)
        LoadSaveFOpen_Close(slot.handle);
    MemoryManager::Free(slot.path);
    slot = TextSlot{};
}

// The lowest free id, or 0 after raising the error.
int32_t FreeSlot()
{
    for (int32_t id = 1; id < kSlots; ++id)
        if (g_textFiles[id].state == TEXT_CLOSED) {
            MemoryManager::Free(g_textFiles[id].path);
            g_textFiles[id].path = nullptr;
            return id;
        }
    KKError("Cannot open another file (maximum exceeded).");
    return 0;
}

bool Open(RValue* result, int32_t id, const char* path, const char* mode, TextState state)
{
    LoadSaveFOpen_Handle* handle = LoadSaveFOpen_Open(path, mode);
    if (handle == nullptr) {
        DebugConsole.Output("ERROR!!! :: Failed to open file: %s\n", path);
        RValue_SetNumber(result, -1);
        return false;
    }
    g_textFiles[id] = TextSlot{KKStrDup(path), handle, state};
    RValue_SetNumber(result, id);
    return true;
}

// True, with the message and the result -1, when the name resolved to no path.
bool Refused(RValue* result, const char* path, const char* name)
{
    if (path[0] != '\0')
        return false;
    DebugConsole.Output("ERROR!!! :: Failed to open file: %s\n", name);
    RValue_SetNumber(result, -1);
    return true;
}

// The slot of an id open in that state, or null after raising the error.
TextSlot* SlotOf(const RValue* args, TextState state)
{
    const int32_t id = KKGetInt32(args, 0);
    if (id > 0 && id < kSlots && g_textFiles[id].state == state)
        return &g_textFiles[id];
    KKError(state == TEXT_READ ? "File is not opened for reading." : "File not opened for writing.");
    return nullptr;
}

void F_FileTextOpenRead(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t id = FreeSlot();
    if (id == 0)
        return;
    const char* name = KKGetString(args, 0);
    char path[kFilePathBytes];
    File_ResolveExisting(path, sizeof path, name, false);
    if (Refused(result, path, name))
        return;
    Open(result, id, path, "rt", TEXT_READ);
}

// Writing goes to the save area. For appending, a file that is only beside the game is first
// copied into the save area, and the copy is appended to; the game's own file stays as it is.
void OpenForWriting(RValue* result, RValue* args, bool append)
{
    const int32_t id = FreeSlot();
    if (id == 0)
        return;
    const char* name = KKGetString(args, 0);
    char path[kFilePathBytes];
    LoadSave_ResolveSavePath(path, sizeof path, name);
    if (Refused(result, path, name))
        return;
    if (append && !LoadSave_SaveFileExists(name) && LoadSave_BundleFileExists(name)) {
        int32_t size = 0;
        char* original = LoadSave_ReadBundleFile(name, &size);
        if (original != nullptr)
            LoadSave_WriteSaveFile(path, original, static_cast<uint32_t>(size));
        MemoryManager::Free(original);
    }
    LoadSave_CreateParentDirectories(path);
    Open(result, id, path, append ? "a+" : "w", TEXT_WRITE);
}

void F_FileTextOpenWrite(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    OpenForWriting(result, args, false);
}

void F_FileTextOpenAppend(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    OpenForWriting(result, args, true);
}

void F_FileTextOpenFromString(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t id = FreeSlot();
    if (id == 0)
        return;
    if (RValue_Kind(args[0]) != KIND_STRING) {
        DebugConsole.Output("ERROR!!! :: wrong type for filename\n");
        RValue_SetNumber(result, -1);
        return;
    }
    const char* text = KKGetString(args, 0);
    g_textFiles[id] =
        TextSlot{KKStrDup("FileFromString"), LoadSaveFOpen_OpenBytes(text, std::strlen(text), true), TEXT_READ};
    RValue_SetNumber(result, id);
}

void F_FileTextClose(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t id = KKGetInt32(args, 0);
    if (id < 1 || id >= kSlots) {
        KKError("Trying to close text file that has not been opened.");
        return;
    }
    CloseSlot(g_textFiles[id]);
}

// The rest of the line without its line end, which stays unread. The end of the file is told by
// the position, so a real byte 255 is kept. The line is copied once, from the file's bytes.
void F_FileTextReadString(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    TextSlot* slot = SlotOf(args, TEXT_READ);
    if (slot == nullptr)
        return;
    size_t length = 0;
    const char* line = LoadSaveFOpen_ReadLine(slot->handle, false, &length);
    KKSetStringBytes(result, line != nullptr ? line : "", length);
}

void F_FileTextReadReal(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    TextSlot* slot = SlotOf(args, TEXT_READ);
    if (slot == nullptr)
        return;
    double value = 0.0;
    LoadSaveFOpen_ReadReal(slot->handle, &value);
    RValue_SetNumber(result, value);
}

// The rest of the line with its line end; the empty string at the end of the file.
void F_FileTextReadln(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    TextSlot* slot = SlotOf(args, TEXT_READ);
    if (slot == nullptr)
        return;
    size_t length = 0;
    const char* line = LoadSaveFOpen_ReadLine(slot->handle, true, &length);
    KKSetStringBytes(result, line != nullptr ? line : "", length);
}

void F_FileTextEof(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (TextSlot* slot = SlotOf(args, TEXT_READ))
        RValue_SetNumber(result, LoadSaveFOpen_Eof(slot->handle) ? 1 : 0);
}

void F_FileTextEoln(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (TextSlot* slot = SlotOf(args, TEXT_READ))
        RValue_SetNumber(result, LoadSaveFOpen_Eoln(slot->handle) ? 1 : 0);
}

void F_FileTextWriteString(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    TextSlot* slot = SlotOf(args, TEXT_WRITE);
    if (slot == nullptr)
        return;
    if (RValue_Kind(args[1]) == KIND_STRING &&
        (args[1].pRefString == nullptr || args[1].pRefString->m_pText == nullptr))
        return;
    LoadSaveFOpen_WriteText(slot->handle, KKGetString(args, 1));
}

void F_FileTextWriteReal(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    TextSlot* slot = SlotOf(args, TEXT_WRITE);
    if (slot == nullptr)
        return;
    char text[64];
    std::snprintf(text, sizeof text, "%g ", KKGetReal(args, 1));
    LoadSaveFOpen_WriteText(slot->handle, text);
}

void F_FileTextWriteln(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (TextSlot* slot = SlotOf(args, TEXT_WRITE))
        LoadSaveFOpen_WriteText(slot->handle, "\n");
}
} // namespace

// Files still open for writing are written: what the game wrote is not lost because it did not
// close them.
void FileText_CloseAll()
{
    for (TextSlot& slot : g_textFiles)
        CloseSlot(slot);
}

void InitFileTextFunctions()
{
    Function_Add("file_text_open_from_string", F_FileTextOpenFromString, 1);
    Function_Add("file_text_open_read", F_FileTextOpenRead, 1);
    Function_Add("file_text_open_write", F_FileTextOpenWrite, 1);
    Function_Add("file_text_open_append", F_FileTextOpenAppend, 1);
    Function_Add("file_text_close", F_FileTextClose, 1);
    Function_Add("file_text_read_string", F_FileTextReadString, 1);
    Function_Add("file_text_read_real", F_FileTextReadReal, 1);
    Function_Add("file_text_readln", F_FileTextReadln, 1);
    Function_Add("file_text_eof", F_FileTextEof, 1);
    Function_Add("file_text_eoln", F_FileTextEoln, 1);
    Function_Add("file_text_write_string", F_FileTextWriteString, 2);
    Function_Add("file_text_write_real", F_FileTextWriteReal, 2);
    Function_Add("file_text_writeln", F_FileTextWriteln, 1);
}
