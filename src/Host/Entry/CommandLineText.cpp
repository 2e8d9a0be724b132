/*
 * Flattens the argument array into one string, so that {run, a b, an empty argument} becomes run
 * "a b" "".
 */
#include "Host/Entry/CommandLineText.h"

#include "Platform/MemoryManager.h"

#include <cstring>
#include <string>

namespace host {
char* BuildCommandLine(int argc, const char* const* argv)
{
    std::string line;
    for (int i = 0; i < argc; ++i) {
        const char* argument = argv[i] != nullptr ? argv[i] : "";
        bool quote = argument[0] == '\0';
        // Bytes are compared unsigned, since UTF-8 bytes above 127 could be negative as char and
        // pass for blanks.
        for (const char* c = argument; *c != '\0'; ++c)
            quote = quote || (static_cast<unsigned char>(*c) <= 32);
        if (i > 0)
            line += ' ';
        if (quote)
            line += '"';
        for (const char* c = argument; *c != '\0'; ++c)
            if (*c != '"')
                line += *c;
        if (quote)
            line += '"';
    }
    return KKStrDup(line.c_str());
}
} // namespace host
