#include "Files/Code/Code_Error.h"

#include "Files/Base/Console.h"

#include <cstdarg>
#include <cstdio>

namespace {
void PrintError(const char* text)
{
    DebugConsole.Output("%s\n", text);
}

KKErrorHandler g_errorHandler = PrintError;
} // namespace

void KKError(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    g_errorHandler(text);
}

KKErrorHandler KKError_SetHandler(KKErrorHandler handler)
{
    KKErrorHandler previous = g_errorHandler;
    g_errorHandler = handler != nullptr ? handler : PrintError;
    return previous;
}
