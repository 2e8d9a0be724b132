/*
 * Runs the open and save file dialogs and lists files by pattern and attributes. Both dialogs go
 * through RunDialog, which parses the filter text and leaves the chosen path in one static buffer,
 * so a returned path lasts only until a later dialog succeeds. A file search passes its mask and
 * the caller's list through the host's callback, where each name is tested before it is added.
 */
#include "Files/Support/Support_OS_Files.h"

#include "Host/Os/System_FileFind.h"
#include "Host/Window/Dialogs.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Holds the last chosen path; large enough for any path the system accepts.
char g_dialogResult[4096];

constexpr uint32_t kAttributeBits = 0x37;

// Empty pieces are kept, so "a||b" gives three parts and an empty text gives one; ParseFilter
// needs this because it pairs parts by position.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// "Images|*.png;*.jpg|All files|*.*" as description and pattern pairs.
std::vector<host::FileDialogFilter> ParseFilter(const char* filter)
{
    std::vector<host::FileDialogFilter> filters;
    if (filter == nullptr || filter[0] == '\0')
        return filters;
    std::vector<std::string> parts = Split(filter, '|');
    // A last description without a pattern is dropped: "Images|*.png|Other" gives one pair.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        host::FileDialogFilter entry{parts[i], {}};
        for (const std::string& pattern : Split(parts[i + 1], ';'))
            if (!pattern.empty())
                entry.patterns.push_back(pattern);
        filters.push_back(entry);
    }
    return filters;
}

// The characters after the first '.' that follows the first '|', up to the next '|' or ';'.
std::string DefaultExtension(const char* filter)
{
    const char* bar = filter == nullptr ? nullptr : std::strchr(filter, '|');
    const char* dot = bar == nullptr ? nullptr : std::strchr(bar, '.');
    if (dot == nullptr)
        return std::string();
    std::string extension(dot + 1, std::strcspn(dot + 1, "|;"));
    // A wildcard is no usable extension: "All files|*.*" yields "*" and so nothing, while
    // "Images|*.png;*.jpg" yields "png".
    if (extension.find_first_of("*?") != std::string::npos)
        return std::string();
    return extension;
}

bool HasExtension(const std::string& path)
{
    size_t name = path.find_last_of("/\\");
    size_t dot = path.find_last_of('.');
    // A dot counts only in the last path component, so "/a.b/file" has no extension.
    return dot != std::string::npos && (name == std::string::npos || dot > name);
}

const char* RunDialog(bool save, const char* filter, const char* defaultName, const char* directory, const char* title)
{
    host::FileDialogRequest request;
    request.save = save;
    request.title = title == nullptr ? "" : title;
    request.directory = directory == nullptr ? "" : directory;
    request.defaultName = defaultName == nullptr ? "" : defaultName;
    request.filters = ParseFilter(filter);
    std::string chosen;
    if (!host::RunFileDialog(request, &chosen))
        return nullptr;
    // Taken from the first pair of the filter text, whichever filter was picked in the dialog.
    // With "Images|*.png" a saved name "pic" becomes "pic.png", while "pic.jpg" is left alone.
    std::string extension = save ? DefaultExtension(filter) : std::string();
    if (!extension.empty() && !HasExtension(chosen))
        chosen += "." + extension;
    // Equal is too long as well, since the terminator needs a byte. The caller gets null, as for a
    // dialog without a choice, and the buffer keeps its earlier path.
    if (chosen.size() >= sizeof g_dialogResult)
        return nullptr;
    std::memcpy(g_dialogResult, chosen.c_str(), chosen.size() + 1);
    return g_dialogResult;
}

struct FindContext {
    OS_FileFindAdd add;
    void* list;
    uint32_t mask;
};

// Adapts the host's callback to the caller's add function; context must point to the FindContext
// set up in OS_FileFind.
void KeepIfMatching(void* context, const char* name, uint32_t attributes)
{
    auto* find = static_cast<FindContext*>(context);
    if (OS_MatchAttributes(attributes, find->mask))
        find->add(find->list, name);
}
} // namespace

const char* OS_GetOpenFileName(const char* filter, const char* defaultName, const char* directory, const char* title)
{
    return RunDialog(false, filter, defaultName, directory, title);
}

const char* OS_GetSaveFileName(const char* filter, const char* defaultName, const char* directory, const char* title)
{
    return RunDialog(true, filter, defaultName, directory, title);
}

bool OS_MatchAttributes(uint32_t attributes, uint32_t mask)
{
    bool directory = (attributes & host::kFileDirectory) != 0;
    // Directories are listed only when the mask asks for them, whatever other bits they carry.
    if (directory)
        return (mask & host::kFileDirectory) != 0;
    // A mask that is zero or has just the directory bit lets all files through, so asking for
    // directories adds them to the files instead of replacing them.
    if ((mask & ~host::kFileDirectory) == 0)
        return true;
    // One shared bit is enough; the mask's bits need not all be present.
    return (attributes & kAttributeBits & mask) != 0;
}

void OS_FileFind(OS_FileFindAdd add, void* list, const char* first, const char* second, double mask)
{
    if (add == nullptr)
        return;
    // A mask that is no integer of the attribute range asks for nothing.
    uint32_t bits =
        std::isfinite(mask) && std::fabs(mask) < 4294967296.0 ? static_cast<uint32_t>(static_cast<int64_t>(mask)) : 0;
    // A fraction is cut off, so 16.9 acts as 16, and a negative mask wraps: -1 sets all 32 bits.
    FindContext context{add, list, bits};
    // Both patterns feed the same list one after the other with no check for duplicates, so a file
    // that matches both can be added twice.
    for (const char* pattern : {first, second})
        if (pattern != nullptr)
            host::FindFiles(pattern, KeepIfMatching, &context);
}
