/*
 * Wraps the dynamic loader, turning its failures into null and a text.
 */
#include "Host/Os/Library.h"

#include <dlfcn.h>

namespace host {
void* LibraryLoad(const char* fullPath, std::string* error)
{
    // A path without a '/' would make dlopen search the system's folders.
    if (fullPath == nullptr || fullPath[0] != '/') {
        if (error != nullptr)
            *error = "not a full path";
        return nullptr;
    }
    // RTLD_NOW resolves symbols here, so an unresolved function fails the load and not a later
    // call; RTLD_LOCAL keeps the library's symbols from serving libraries loaded afterwards.
    void* library = dlopen(fullPath, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr && error != nullptr) {
        const char* reason = dlerror();
        *error = reason != nullptr ? reason : "unknown error";
    }
    return library;
}

void* LibrarySymbol(void* library, const char* name)
{
    return library != nullptr && name != nullptr ? dlsym(library, name) : nullptr;
}

void LibraryFree(void* library)
{
    if (library != nullptr)
        dlclose(library);
}
} // namespace host
