#pragma once
// An error console for tests: each message is formatted (up to 4 KiB) and handed to Take.

#include "Files/Base/Console.h"

struct TextConsole : tagIConsole {
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    virtual void Take(const char* text) = 0;
};
