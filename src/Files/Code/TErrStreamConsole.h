#pragma once
// A console that keeps what it is given as one growing text instead of printing it: the error
// console during a run, and the builder of long error texts.

#include "Files/Base/Console.h"

#include <cstdint>

class TErrStreamConsole : public tagIConsole {
public:
    TErrStreamConsole();
    TErrStreamConsole(const TErrStreamConsole&) = delete;
    TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;
    ~TErrStreamConsole() override;

    // Formats the text (cut to 16383 bytes) and appends it.
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    // Everything appended so far; empty when nothing was.
    const char* GetText() const;
    uint32_t GetCapacity() const { return m_capacity; }

private:
    uint32_t m_capacity;
    char* m_pText;
};
