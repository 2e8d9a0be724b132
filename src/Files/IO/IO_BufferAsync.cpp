/*
 * Lets scripts save and load buffers as asynchronous requests. Each call adds an entry to the
 * shared s_group; outside a group it becomes a request at once, inside one it waits for the
 * group's end. The asynchronous pass polls the request, which handles its files in one go, and
 * then delivers a single event with the outcome. Saves copy their bytes at the call, while loads
 * raise the buffer's in-use count and must give it back exactly once, on completion, refusal or
 * clearing.
 */
#include "Files/IO/IO_BufferAsync.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Getters.h"
#include "Files/IO/IO_AsyncRequest.h"
#include "Files/Support/LoadSave.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr int32_t kSaveLoadEvent = 72;

// One file of a request. A save needs no buffer later because it carries its own bytes; a load
// keeps only the buffer's id and looks the buffer up again when the file is read.
struct AsyncSaveLoadEntry {
    int32_t bufferId = -1; // loads
    std::string fileName;
    std::vector<uint8_t> data; // saves: the bytes taken at the call
    int32_t size = -1;         // loads: file bytes to take, -1 for all
    int32_t offset = 0;        // loads: destination offset
};

enum class Mode { Load, Save };

// A save or load request: its poll callback does the file work in the first pass after the call,
// its process callback builds the Save-Load event.
class ASYNC_SAVE_LOAD_REQ_CONTEXT : public HTTP_REQ_CONTEXT {
public:
    ASYNC_SAVE_LOAD_REQ_CONTEXT(std::vector<AsyncSaveLoadEntry> list, const char* groupName, Mode requestMode,
                                bool fromGroup);

    std::vector<AsyncSaveLoadEntry> entries; // newest first
    std::string group;
    Mode mode;
    // Starts at 1 and drops to 0 as soon as one file fails; it does not go back up for later files
    // that succeed.
    int32_t saveLoadStatus = 1;
    int32_t error = 0;
    bool grouped;
};

// The entries gathered so far. At most one of saves and loads holds anything, because each call
// refuses to add while the other list has entries.
struct AsyncSaveLoadGroup {
    bool open = false;
    std::string name;
    std::vector<AsyncSaveLoadEntry> saves; // newest first
    std::vector<AsyncSaveLoadEntry> loads;
    // Stored for platforms with save dialogs and slots; nothing here reads them.
    std::string subtitle;
    std::string slotTitle;
    bool showDialog = false;
    int32_t padIndex = 0;
    int32_t slotSize = 0;
    int32_t outOfSpaceMessage = 0;
    int32_t accountIndex = -1;
    int32_t createBackup = 0;
};

AsyncSaveLoadGroup s_group;

// Gives back one count taken by F_BufferLoadAsync. The buffer may be gone by then, so a bad id is
// only logged and does not stop the caller's loop.
void ReleaseBuffer(int32_t id)
{
    if (id < 0 || id >= Buffer_TableLength()) {
        DebugConsole.Output("Attempting to dec buffer ref count on buffer with invalid index %d\n", id);
        return;
    }
    IBuffer* buffer = GetIBuffer(id);
    if (buffer == nullptr) {
        DebugConsole.Output("Attempting to dec buffer ref count on buffer that doesn't exist index: %d\n", id);
        return;
    }
    // A count of 0 would become -1 here; it is logged and put back to 0.
    if (--buffer->m_InUseCount < 0) {
        DebugConsole.Output("Decrementing buffer ref count to less than zero\n");
        buffer->m_InUseCount = 0;
    }
}

// A buffer named by two entries is released twice, matching the two counts its load calls took.
void ReleaseLoads(const std::vector<AsyncSaveLoadEntry>& entries)
{
    for (const AsyncSaveLoadEntry& entry : entries)
        ReleaseBuffer(entry.bufferId);
}

// Entries end up in reverse order of the calls: files a, b, c are handled as c, b, a.
void PushFront(std::vector<AsyncSaveLoadEntry>& list, AsyncSaveLoadEntry entry)
{
    list.insert(list.begin(), std::move(entry));
}

// Makes the request and returns its id, or -1 when a group of loads is refused. The entries are
// taken over by value, so the caller's list is given up either way.
int32_t AsyncSaveLoad_Start(Mode mode, std::vector<AsyncSaveLoadEntry> entries, const char* group, bool grouped)
{
    if (mode == Mode::Load) {
        const int32_t n = static_cast<int32_t>(entries.size());
        // A single load cannot mix sources, so it skips the check and may come from the bundle or
        // the save area.
        if (n > 1) {
            for (const AsyncSaveLoadEntry& entry : entries) {
                DebugConsole.Output("LOAD: checking file %s\n", entry.fileName.c_str());
                if (LoadSave_BundleFileExists(entry.fileName.c_str())) {
                    DebugConsole.Output("LOAD: numFiles %d, numBundleFiles %d\n", n, 1);
                    // Released before the error is raised, since a script error can unwind out of
                    // here and no request exists yet to give the counts back.
                    ReleaseLoads(entries);
                    KKError("Do not mix buffer loads from bundle and savedata in one group.");
                    return -1;
                }
            }
        }
        DebugConsole.Output("LOAD: numFiles %d, numBundleFiles %d\n", n, 0);
    }
    // The constructor puts the record in the request list, which keeps it from here on; the pass
    // or a clear deletes it.
    auto* request = new ASYNC_SAVE_LOAD_REQ_CONTEXT(std::move(entries), group, mode, grouped);
    return request->id;
}

// The entry's name under the request's folder, unless it is absolute; the file layer keeps every
// path inside the save area or the game's files either way.
std::string EntryPath(const std::string& folder, const std::string& name)
{
    // With the folder "default", "a.sav" becomes "default/a.sav", while "C:/a.sav" stays as it is.
    // The cast matters because isalpha is undefined for negative char values.
    const bool absolute =
        name.size() > 2 &&
        ((std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':' && (name[2] == '\\' || name[2] == '/')) ||
         name[0] == '\\' || name[0] == '/');
    if (absolute || folder.empty())
        return name;
    return folder + "/" + name;
}

// The entry's file under the request's folder, else by its bare name; the save area's copy first each time.
char* ReadEntryFile(const std::string& path, const std::string& name, int32_t* length)
{
    // The second try matters outside a group too: the folder is then "default", and a file that is
    // not in it can still be found by its own name. The caller frees the returned block.
    if (char* file = LoadSave_ReadGameFile(path.c_str(), length))
        return file;
    return LoadSave_ReadGameFile(name.c_str(), length);
}

// The poll callback: every file of the request in one go, then the request is ready.
void AsyncSaveLoad_Process(HTTP_REQ_CONTEXT* base)
{
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
    // Makes a repeated poll harmless, so no file is read or written twice.
    if (request->state == HTTP_STATE_READY)
        return;
    // A failed file lowers the status but does not stop the others, so a status of 0 can still
    // mean that some files were written or loaded.
    for (const AsyncSaveLoadEntry& entry : request->entries) {
        const std::string path = EntryPath(request->group, entry.fileName);
        if (request->mode == Mode::Save) {
            if (!LoadSave_WriteSaveFile(path.c_str(), entry.data.data(), static_cast<uint32_t>(entry.data.size())))
                request->saveLoadStatus = 0;
            continue;
        }
        int32_t length = 0;
        char* file = ReadEntryFile(path, entry.fileName, &length);
        if (file == nullptr) {
            request->saveLoadStatus = 0;
            continue;
        }
        // The lookup can find no buffer if it was deleted since the call; the file's bytes are
        // then dropped.
        if (IBuffer* buffer = GetIBuffer(entry.bufferId))
            CopyMemoryToBuffer(buffer, reinterpret_cast<const uint8_t*>(file), length, 0, entry.size, entry.offset,
                               true, false, false);
        MemoryManager::Free(file);
    }
    // The pass reads the state right after this callback returns, so the event follows in the same
    // pass.
    request->state = HTTP_STATE_READY;
}

// The process callback: loads give their buffers back; the Save-Load event map.
int32_t AsyncSaveLoad_Complete(HTTP_REQ_CONTEXT* base, void*, int32_t* asyncLoad)
{
    const auto* request = static_cast<const ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
    // Done before the event runs, so the script's handler already finds the counts lowered. The
    // entries are not released again later, because the pass has unlinked this record.
    if (request->mode == Mode::Load)
        ReleaseLoads(request->entries);
    *asyncLoad = CreateDsMap(3, "id", static_cast<double>(request->id), nullptr, "status",
                             static_cast<double>(request->saveLoadStatus), nullptr, "error",
                             static_cast<double>(request->error), nullptr);
    return kSaveLoadEvent;
}

// Passes append as false, so the request goes to the front of the list. One started inside a
// delivered event is therefore met when the walk restarts, and completes in that same pass. No
// cleanup callback is needed, as the record's own members free the entries.
ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(std::vector<AsyncSaveLoadEntry> list, const char* groupName,
                                                         Mode requestMode, bool fromGroup)
    : HTTP_REQ_CONTEXT(nullptr, 0, AsyncSaveLoad_Complete, nullptr, nullptr, false), entries(std::move(list)),
      group(groupName), mode(requestMode), grouped(fromGroup)
{
    // Set here because the base constructor takes no poll callback and clears the field.
    poll = AsyncSaveLoad_Process;
}
} // namespace

void F_BufferSaveAsync(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Stays -1 on every early return, and also inside an open group, where the id comes from the
    // group's end instead.
    RValue_SetNumber(result, -1.0);
    if (!s_group.loads.empty()) {
        KKError("mixing async save and loads in the same group");
        return;
    }
    const int32_t id = KKGetInt32(args, 0);
    const IBuffer* buffer = GetIBuffer(id);
    if (buffer == nullptr) {
        KKError("Illegal Buffer Index %d", id);
        return;
    }
    const char* name = KKGetString(args, 1);
    const int32_t used = buffer->m_UsedSize;
    // Brings the offset into the used bytes: a negative one becomes 0, and one past the end
    // becomes the last byte. With 10 bytes used, offset 12 gives 9; with none used it gives 0.
    int64_t start = std::max(KKGetInt32(args, 2), 0);
    if (start >= used)
        start = std::max(used - 1, 0);
    const int32_t size = KKGetInt32(args, 3);
    // A negative size means the whole used size, cut to what remains after start. With 10 bytes
    // used and start 4, size -1 gives 6 and size 3 gives 3.
    const int64_t n = std::max<int64_t>(std::min<int64_t>(size < 0 ? used : size, used - start), 0);
    AsyncSaveLoadEntry entry;
    entry.fileName = name != nullptr ? name : "";
    // Copied now, so the script may change or delete the buffer before the file is written.
    entry.data.assign(buffer->m_pData + start, buffer->m_pData + start + n);
    entry.size = static_cast<int32_t>(n);
    entry.offset = KKGetInt32(args, 2);
    PushFront(s_group.saves, std::move(entry));
    if (s_group.open)
        return;
    RValue_SetNumber(result, AsyncSaveLoad_Start(Mode::Save, std::move(s_group.saves), "default", false));
    // The list has to be empty again, or the next load would be refused as mixing.
    s_group.saves.clear();
}

void F_BufferLoadAsync(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    if (!s_group.saves.empty()) {
        KKError("mixing async save and loads in the same group");
        return;
    }
    const int32_t id = KKGetInt32(args, 0);
    IBuffer* buffer = GetIBuffer(id);
    if (buffer == nullptr) {
        KKError("Illegal Buffer Index %d", id);
        return;
    }
    const char* name = KKGetString(args, 1);
    // Marks the buffer as in use until the request completes, is refused or is cleared. Each entry
    // takes one count, so any new path that drops an entry must release it.
    ++buffer->m_InUseCount;
    AsyncSaveLoadEntry entry;
    entry.bufferId = id;
    entry.fileName = name != nullptr ? name : "";
    // Here the offset is a position in the destination buffer, whereas for a save it is where
    // reading from the buffer starts.
    entry.offset = KKGetInt32(args, 2);
    entry.size = KKGetInt32(args, 3);
    PushFront(s_group.loads, std::move(entry));
    if (s_group.open)
        return;
    RValue_SetNumber(result, AsyncSaveLoad_Start(Mode::Load, std::move(s_group.loads), "default", false));
    s_group.loads.clear();
}

void F_BufferAsyncGroupBegin(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (s_group.open) {
        KKError("only one buffer group at a time");
        return;
    }
    const char* name = KKGetString(args, 0);
    if (name == nullptr)
        name = "";
    // The name becomes a folder in front of each file name, so it has to be a single path part. An
    // empty name passes and leaves the file names without a folder.
    if (std::strpbrk(name, " \t\r\n\\/") != nullptr) {
        KKError("Group name should not contain whitespace or slash characters.");
        return;
    }
    s_group.open = true;
    s_group.name = name;
}

void F_BufferAsyncGroupEnd(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, -1.0);
    if (!s_group.open) {
        KKError("no matching buffer_group_begin");
        return;
    }
    int32_t id;
    // The order of the two tests does not matter, as at most one list has entries.
    if (!s_group.loads.empty())
        id = AsyncSaveLoad_Start(Mode::Load, std::move(s_group.loads), s_group.name.c_str(), true);
    else if (!s_group.saves.empty())
        id = AsyncSaveLoad_Start(Mode::Save, std::move(s_group.saves), s_group.name.c_str(), true);
    else {
        KKError("no content in group to save");
        return;
    }
    s_group.loads.clear();
    s_group.saves.clear();
    s_group.accountIndex = -1;
    s_group.name.clear();
    s_group.open = false;
    RValue_SetNumber(result, id);
}

// Stores one option for the group. Only "subtitle", "slottitle" and "showdialog" return 1; the
// other names return 0 even when their value is stored.
void F_BufferAsyncGroupOption(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, 0.0);
    const char* option = KKGetString(args, 0);
    if (option == nullptr)
        option = "";
    // Read only by the branches that want text, so the numeric options never ask for argument 1 as
    // a string. A null becomes an empty string.
    auto text = [&] {
        const char* value = KKGetString(args, 1);
        return std::string(value != nullptr ? value : "");
    };
    if (std::strcmp(option, "subtitle") == 0) {
        s_group.subtitle = text();
        RValue_SetNumber(result, 1.0);
    } else if (std::strcmp(option, "slottitle") == 0) {
        s_group.slotTitle = text();
        RValue_SetNumber(result, 1.0);
    } else if (std::strcmp(option, "showdialog") == 0) {
        s_group.showDialog = KKGetBool(args, 1);
        RValue_SetNumber(result, 1.0);
    } else if (std::strcmp(option, "temprloc") == 0) {
        // A script may not widen where files go: the location is not added to the allowed list.
        DebugConsole.Output("buffer_async_group_option: \"temprloc\" ignored, files stay in the save area\n");
    } else if (std::strcmp(option, "savepadindex") == 0) {
        s_group.padIndex = KKGetInt32(args, 1);
    } else if (std::strcmp(option, "saveslotsize") == 0) {
        s_group.slotSize = KKGetInt32(args, 1);
    } else if (std::strcmp(option, "vita_outofspace_msg") == 0) {
        s_group.outOfSpaceMessage = KKGetInt32(args, 1);
    } else if (std::strcmp(option, "accountindex") == 0) {
        s_group.accountIndex = KKGetInt32(args, 1);
    } else if (std::strcmp(option, "ps_create_backup") == 0) {
        s_group.createBackup = KKGetInt32(args, 1);
    } else {
        DebugConsole.Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
    }
}

// Drops pending saves and loads without running their events; a save that has not been polled yet
// is not written.
void Buffer_ClearAsyncRequests()
{
    MutexGuard http(HttpMutex());
    for (HTTP_REQ_CONTEXT* request = Async_FirstRequest(); request != nullptr;) {
        // Fetched first because the record may be deleted below.
        HTTP_REQ_CONTEXT* following = request->next;
        if (auto* saveLoad = dynamic_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(request)) {
            // Must come before the removal, which destroys the entries along with the record.
            if (saveLoad->mode == Mode::Load)
                ReleaseLoads(saveLoad->entries);
            Async_RemoveRequest(saveLoad);
        }
        request = following;
    }
    // Loads gathered in a group that has not ended hold counts too, though no request exists for
    // them. The reset below then closes the group and returns the options to their defaults.
    ReleaseLoads(s_group.loads);
    s_group = AsyncSaveLoadGroup{};
}
