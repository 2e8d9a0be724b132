/*
 * Formats into a stack buffer, so Take gets a pointer that dies when Output returns.
 */
#include "support/TextConsole.h"

#include <cstdarg>
#include <cstdio>

void TextConsole::Output(const char* format, ...)
{
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Take(text);
}
