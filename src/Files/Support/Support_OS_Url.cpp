#include "Files/Support/Support_OS_Url.h"

#include "Files/Base/Console.h"
#include "Host/Os/System.h"

#include <cstring>

std::string OS_NormaliseURL(const char* address)
{
    std::string url = address == nullptr ? std::string() : std::string(address);
    for (char& c : url)
        if (c == '\\')
            c = '/';
    size_t i = 0;
    while (i + 1 < url.size()) {
        if (url[i] == '/' && url[i + 1] == '/' && (i == 0 || url[i - 1] != ':'))
            url.erase(i, 1);
        else
            ++i;
    }
    return url;
}

double OS_OpenURL(const char* address)
{
    std::string url = OS_NormaliseURL(address);
    if (url.empty() || !host::OpenUrl(url.c_str())) {
        DebugConsole.Output("OpenURL: xdg-open failed.\n");
        return 1.0;
    }
    return 0.0;
}
