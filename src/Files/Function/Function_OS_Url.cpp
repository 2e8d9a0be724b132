// Opening a web address, a mail address or a file of the game in the user's browser.
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_OS_Family.h"
#include "Files/Support/LoadSave.h"
#include "Files/Support/Support_OS_Url.h"

#include <cstring>
#include <string>
#include <strings.h>

namespace {
constexpr size_t kPathBytes = 1024;
constexpr const char* kProtocolMissing =
    "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file.";

// "file:" and the absolute path: "file:/home/me/save/notes.txt".
std::string FileAddress(const char* path)
{
    return std::string("file:/") + (path[0] == '/' ? path + 1 : path);
}

// The answer of the URL service: 0 when the browser was started, 1 when it was not.
double OpenAddress(const char* address)
{
    const char* colon = std::strchr(address, ':');
    // No scheme (a drive letter's colon does not count): a file of the game, the save area first.
    if (colon == nullptr || colon == address + 1) {
        char path[kPathBytes];
        LoadSave_ResolveGameFilePath(path, sizeof path, address);
        if (path[0] == '\0') {
            KKErrorText(kProtocolMissing);
            return 0.0;
        }
        return OS_OpenURL(FileAddress(path).c_str());
    }
    // Checked as the opener will get it: the blanks at the ends cut (its normalising of slashes
    // leaves the scheme as it is). Files are opened only by name, never by a file address a script
    // writes itself, however it is spelt ("file:\\", " file:/", "file:etc"); an address without a
    // scheme would be taken for a local path.
    const std::string url = OS_TrimURL(address);
    const std::string scheme = OS_URLScheme(url);
    if (strcasecmp(scheme.c_str(), "file") == 0) {
        KKError("file URI protocol not support.");
        return 0.0;
    }
    if (scheme.empty()) {
        KKErrorText(kProtocolMissing);
        return 0.0;
    }
    return OS_OpenURL(url.c_str());
}

void F_UrlOpen(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RValue_SetNumber(result, 0.0);
    if (argc != 1) {
        KKError("Illegal argument count");
        return;
    }
    const RValue& address = args[0];
    if (RValue_Kind(address) != KIND_STRING) {
        KKError("Illegal argument type");
        return;
    }
    const char* text = address.pRefString != nullptr ? address.pRefString->m_pText : nullptr;
    RValue_SetNumber(result, OpenAddress(text != nullptr ? text : ""));
}

// The target and options are not used here: the address is opened as "url_open" does.
void F_UrlOpenExt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    F_UrlOpen(result, self, other, argc >= 1 ? 1 : argc, args);
}
} // namespace

void InitOSUrlFunctions()
{
    Function_Add("url_open", F_UrlOpen, 1);
    Function_Add("Kiko_OpenURL", F_UrlOpen, 1);
    Function_Add("url_open_ext", F_UrlOpenExt, 2);
    Function_Add("Kiko_OpenURL_ext", F_UrlOpenExt, 2);
    Function_Add("url_open_full", F_UrlOpenExt, 3);
    Function_Add("Kiko_OpenURL_full", F_UrlOpenExt, 3);
}
