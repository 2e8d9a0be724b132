#include "Files/Support/LoadSave.h"

#include "Files/Base/Console.h"
#include "Files/Support/LoadSave_AllowList.h"
#include "Host/Os/FileLinks.h"
#include "Host/Os/Files.h"
#include "Host/Os/ReplacingFile.h"
#include "Platform/FilePaths.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>

bool LoadSave_RedirectFlag = true;

namespace {
constexpr size_t kPathBytes = 2048;
constexpr size_t kReadBufferBytes = 32768;

// Directories are kept in full form with a trailing '/'; empty means unset.
struct Areas {
    std::string bundle;
    std::string save;
    std::string working;
    bool sandboxDisabled = false;
};

std::mutex s_areasLock;
Areas s_areas;

Areas CurrentAreas()
{
    std::lock_guard<std::mutex> guard(s_areasLock);
    return s_areas;
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Folds an absolute path: both separators become '/', empty and "." parts go, ".." drops the
// part before it and stops at the root. A trailing separator is kept.
std::string FoldPath(std::string_view path)
{
    std::string folded;
    folded.reserve(path.size() + 1);
    size_t start = 0;
    while (start < path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        const std::string_view part = path.substr(start, end - start);
        if (part == "..")
            folded.resize(std::min(folded.size(), folded.rfind('/')));
        else if (!part.empty() && part != ".") {
            folded += '/';
            folded += part;
        }
        start = end + 1;
    }
    if (folded.empty() || IsSeparator(path.back()))
        folded += '/';
    return folded;
}

// The name expanded against the current directory and folded; empty when that cannot be done.
std::string FullPath(const char* name)
{
    if (IsSeparator(name[0]))
        return FoldPath(name);
    std::string cwd = CurrentDirectory();
    if (cwd.empty())
        return {};
    return FoldPath(cwd + '/' + name);
}

std::string DirectoryForm(const char* directory)
{
    if (directory == nullptr || directory[0] == '\0')
        return {};
    std::string full = FullPath(directory);
    if (!full.empty() && full.back() != '/')
        full += '/';
    return full;
}

// True when the full path lies in the directory (given with its trailing '/') or is the directory
// itself; rest receives the part below it, without a leading separator. Matching whole parts
// keeps "/game2/x" out of "/game/".
bool InArea(const std::string& path, const std::string& directory, std::string* rest)
{
    if (directory.empty())
        return false;
    if (path.compare(0, directory.size(), directory) == 0) {
        *rest = path.substr(directory.size());
        return true;
    }
    if (path.size() + 1 == directory.size() && directory.compare(0, path.size(), path) == 0) {
        rest->clear();
        return true;
    }
    return false;
}

void StorePath(char* out, size_t size, const std::string& path)
{
    if (path.size() < size)
        std::memcpy(out, path.c_str(), path.size() + 1);
}

// Stores a path of the area unless a symbolic link on it leads out of the area (the output then
// stays empty): a link placed in the game's folder or the save area is no way out of them.
void StoreInArea(char* out, size_t size, const std::string& path, const std::string& area)
{
    std::string realArea = host::RealPath(area);
    if (!realArea.empty() && realArea.back() != '/')
        realArea += '/';
    const std::string real = host::RealPath(path);
    std::string rest;
    if (real.empty() || realArea.empty() || !InArea(real, realArea, &rest)) {
        DebugConsole.Output("Error! not allowing file operation with filename '%s': a symbolic link leads out of "
                            "its folder.\n",
                            path.c_str());
        return;
    }
    StorePath(out, size, path);
}

// Clears the output and gives the name's full path; empty when there is nothing to resolve.
std::string StartResolve(char* out, size_t size, const char* name)
{
    if (out == nullptr || size == 0)
        return {};
    out[0] = '\0';
    if (name == nullptr || name[0] == '\0')
        return {};
    return FullPath(name);
}
} // namespace

void LoadSave_SetBundleDirectory(const char* directory)
{
    std::string full = DirectoryForm(directory);
    std::lock_guard<std::mutex> guard(s_areasLock);
    s_areas.bundle = full;
}

void LoadSave_SetSaveDirectory(const char* directory)
{
    std::string full = DirectoryForm(directory);
    std::lock_guard<std::mutex> guard(s_areasLock);
    s_areas.save = full;
}

bool LoadSave_HasSaveDirectory()
{
    return !CurrentAreas().save.empty();
}

void LoadSave_SetWorkingDirectory(const char* directory)
{
    std::string full = DirectoryForm(directory);
    std::lock_guard<std::mutex> guard(s_areasLock);
    s_areas.working = full;
}

void LoadSave_SetFileSandboxDisabled(bool disabled)
{
    std::lock_guard<std::mutex> guard(s_areasLock);
    s_areas.sandboxDisabled = disabled;
}

// Relative names and names inside the current directory or the game file's directory are read
// from the bundle; anything else only when allowed.
void LoadSave_ResolveBundlePath(char* out, size_t size, const char* name)
{
    const std::string full = StartResolve(out, size, name);
    if (full.empty())
        return;
    Areas areas = CurrentAreas();
    std::string current = DirectoryForm(CurrentDirectory().c_str());
    std::string rest;
    if (!areas.bundle.empty()) {
        if (InArea(full, current, &rest)) {
            std::string inBundle;
            StoreInArea(out, size, InArea(full, areas.bundle, &inBundle) ? full : areas.bundle + rest, areas.bundle);
            return;
        }
        if (InArea(full, areas.working, &rest)) {
            StoreInArea(out, size, areas.bundle + rest, areas.bundle);
            return;
        }
    }
    if (areas.sandboxDisabled || AllowList_Match(LoadSave_ReadAllowList, full.c_str()))
        StorePath(out, size, full);
}

// Every write lands in the save area: names already there stay, relative names and names inside
// the current directory or the game file's directory move there; anything else only when allowed.
void LoadSave_ResolveSavePath(char* out, size_t size, const char* name)
{
    const std::string full = StartResolve(out, size, name);
    if (full.empty())
        return;
    Areas areas = CurrentAreas();
    bool listed = AllowList_Match(LoadSave_WriteAllowList, full.c_str());
    if (!areas.save.empty()) {
        std::string current = DirectoryForm(CurrentDirectory().c_str());
        std::string rest;
        // The save area is tested first: it may lie inside the current directory.
        if (InArea(full, areas.save, &rest) || InArea(full, current, &rest) || InArea(full, areas.working, &rest)) {
            std::string resolved = areas.save + rest;
            if (listed)
                DebugConsole.Output("Warning! Save location - redirected to: '%s'\n", resolved.c_str());
            StoreInArea(out, size, resolved, areas.save);
            return;
        }
    }
    if (!areas.sandboxDisabled && !listed) {
        DebugConsole.Output("Error! not allowing file operation with filename '%s'.\n", full.c_str());
        return;
    }
    StorePath(out, size, full);
}

bool LoadSave_BelowSaveArea(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    const Areas areas = CurrentAreas();
    const std::string full = FullPath(path);
    std::string rest;
    if (!InArea(full, areas.save, &rest) || rest.empty() || rest == "/")
        return false;
    // Checked again with the links resolved: a link inside the area may name the area itself, and
    // the game's folder may lie inside the save area.
    const auto real = [](const std::string& folder) {
        std::string resolved = host::RealPath(folder);
        if (!resolved.empty() && resolved.back() != '/')
            resolved += '/';
        return resolved;
    };
    const std::string realArea = real(areas.save);
    const std::string realPath = real(full);
    if (realPath.empty() || realArea.empty() || !InArea(realPath, realArea, &rest) || rest.empty())
        return false;
    if (areas.bundle.empty())
        return true;
    // The game's folder goes neither whole nor, where it lies inside the save area, in part.
    const std::string realBundle = real(areas.bundle);
    const bool bundleInArea = InArea(realBundle, realArea, &rest);
    return !InArea(realBundle, realPath, &rest) && !(bundleInArea && InArea(realPath, realBundle, &rest));
}

FILE* LoadSave_fopen(const char* path, const char* mode)
{
    if (path == nullptr || mode == nullptr || path[0] == '\0' || DirectoryExists(path))
        return nullptr;
    // A file is never created or changed through a link.
    if (mode[0] != 'r' || std::strchr(mode, '+') != nullptr)
        return host::OpenWithoutFollowing(NativePath(path).c_str(), mode);
    return std::fopen(NativePath(path).c_str(), mode);
}

bool LoadSave_FileExists(const char* path)
{
    if (!FileExists(path))
        return false;
    FILE* file = LoadSave_fopen(path, "rb");
    if (file == nullptr)
        return false;
    std::fclose(file);
    return true;
}

int64_t LoadSave_FileSize(const char* path)
{
    if (!FileExists(path))
        return -1;
    FILE* file = LoadSave_fopen(path, "rb");
    if (file == nullptr)
        return -1;
    int64_t size = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
    std::fclose(file);
    return size;
}

// Only regular files are read, so a directory or a pipe never stands for a file. A file whose
// length does not fit the 32-bit size, or that cannot be read whole, gives null.
char* LoadSave_ReadWholeFile(const char* path, int32_t* size)
{
    if (!FileExists(path))
        return nullptr;
    FILE* file = LoadSave_fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    std::setvbuf(file, nullptr, _IOFBF, kReadBufferBytes);
    long length = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
    if (length < 0 || length >= std::numeric_limits<int32_t>::max() || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return nullptr;
    }
    auto* block =
        static_cast<char*>(MemoryManager::Alloc(static_cast<uint64_t>(length) + 1, __FILE__, __LINE__, false));
    size_t read = block != nullptr && length > 0 ? std::fread(block, 1, static_cast<size_t>(length), file) : 0;
    std::fclose(file);
    if (block == nullptr || read != static_cast<size_t>(length)) {
        MemoryManager::Free(block);
        return nullptr;
    }
    block[length] = '\0';
    if (size != nullptr)
        *size = static_cast<int32_t>(length);
    return block;
}

namespace {
// Resolves a file name against one area (bundle or save) and hands the full path to a reader.
template <typename Reader>
auto WithResolvedPath(void (*resolve)(char*, size_t, const char*), const char* name, Reader read)
{
    char path[kPathBytes];
    resolve(path, sizeof path, name);
    return read(path);
}
} // namespace

char* LoadSave_ReadBundleFile(const char* name, int32_t* size)
{
    return WithResolvedPath(LoadSave_ResolveBundlePath, name,
                            [size](const char* path) { return LoadSave_ReadWholeFile(path, size); });
}

char* LoadSave_ReadSaveFile(const char* name, int32_t* size)
{
    return WithResolvedPath(LoadSave_ResolveSavePath, name,
                            [size](const char* path) { return LoadSave_ReadWholeFile(path, size); });
}

void LoadSave_ResolveGameFilePath(char* out, size_t size, const char* name)
{
    if (size == 0)
        return;
    out[0] = '\0';
    if (LoadSave_SaveFileExists(name))
        LoadSave_ResolveSavePath(out, size, name);
    else if (LoadSave_BundleFileExists(name))
        LoadSave_ResolveBundlePath(out, size, name);
}

char* LoadSave_ReadGameFile(const char* name, int32_t* size)
{
    char path[kPathBytes];
    LoadSave_ResolveGameFilePath(path, sizeof path, name);
    return path[0] != '\0' ? LoadSave_ReadWholeFile(path, size) : nullptr;
}

bool LoadSave_BundleFileExists(const char* name)
{
    return WithResolvedPath(LoadSave_ResolveBundlePath, name, LoadSave_FileExists);
}

bool LoadSave_SaveFileExists(const char* name)
{
    return WithResolvedPath(LoadSave_ResolveSavePath, name, LoadSave_FileExists);
}

bool LoadSave_GameFileExists(const char* name)
{
    return LoadSave_SaveFileExists(name) || LoadSave_BundleFileExists(name);
}

int64_t LoadSave_BundleFileSize(const char* name)
{
    return WithResolvedPath(LoadSave_ResolveBundlePath, name, LoadSave_FileSize);
}

int64_t LoadSave_SaveFileSize(const char* name)
{
    return WithResolvedPath(LoadSave_ResolveSavePath, name, LoadSave_FileSize);
}

int64_t g_FileReadLimitBytes = int64_t{128} << 20;

bool LoadSave_WithinReadLimit(const char* name, bool saveFirst)
{
    char save[kPathBytes];
    char bundle[kPathBytes];
    LoadSave_ResolveSavePath(save, sizeof save, name);
    LoadSave_ResolveBundlePath(bundle, sizeof bundle, name);
    const char* first = saveFirst ? save : bundle;
    const char* path = LoadSave_FileExists(first) ? first : (saveFirst ? bundle : save);
    const int64_t size = LoadSave_FileSize(path);
    if (size <= g_FileReadLimitBytes)
        return true;
    DebugConsole.Output("File %s is larger than the %lld bytes a game may read whole\n", name,
                        static_cast<long long>(g_FileReadLimitBytes));
    return false;
}

bool LoadSave_WriteFileWith(const char* path, bool (*write)(FILE* file, void* context), void* context,
                            std::string* failure)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    // Written beside the target and renamed over it once on the disk, so a failed write never
    // destroys the file that was there before.
    host::ReplacingFile file;
    if (file.Open(NativePath(path)) && write(file.Stream(), context) && file.Commit())
        return true;
    // A producer that failed without a failed write says why itself.
    const bool writeFailed = file.Stream() != nullptr && std::ferror(file.Stream()) != 0;
    const std::string reason = writeFailed ? std::strerror(errno) : file.Failure();
    if (reason.empty())
        return false;
    DebugConsole.Output("Failed to save %s: %s\n", path, reason.c_str());
    if (failure != nullptr)
        *failure = reason;
    return false;
}

bool LoadSave_WriteSaveFileWith(const char* name, bool (*write)(FILE* file, void* context), void* context)
{
    char path[kPathBytes];
    LoadSave_ResolveSavePath(path, sizeof path, name);
    if (path[0] == '\0')
        return false;
    LoadSave_CreateParentDirectories(path);
    return LoadSave_WriteFileWith(path, write, context);
}

void LoadSave_RemoveAbandonedSaves()
{
    host::RemoveAbandonedTemporaries(NativePath(CurrentAreas().save.c_str()));
}

bool LoadSave_WriteSaveFile(const char* name, const void* data, uint32_t size)
{
    if (data == nullptr && size > 0)
        return false;
    struct Bytes {
        const void* data;
        uint32_t size;
    } bytes{data, size};
    return LoadSave_WriteSaveFileWith(
        name,
        [](FILE* file, void* context) {
            const auto* b = static_cast<const Bytes*>(context);
            return b->size == 0 || std::fwrite(b->data, 1, b->size, file) == b->size;
        },
        &bytes);
}

bool LoadSave_DeleteSaveFile(const char* name)
{
    char path[kPathBytes];
    LoadSave_ResolveSavePath(path, sizeof path, name);
    return FileExists(path) && std::remove(NativePath(path).c_str()) == 0;
}

void LoadSave_CreateParentDirectories(const char* path)
{
    if (path == nullptr)
        return;
    char* directory = ExtractFileDir(path, false);
    if (directory[0] != '\0')
        DirectoryCreate(directory);
    MemoryManager::Free(directory);
}

void LoadSave_Init(IniFile*) {}

std::string LoadSave_BundleDirectory()
{
    return CurrentAreas().bundle;
}

std::string LoadSave_SaveDirectory()
{
    return CurrentAreas().save;
}
