/*
 * Prints a block to the debug console in lines of 16 bytes: the hex offset, the bytes in hex, then
 * the same bytes as characters, with a dot for whatever is not a letter or digit.
 */
#include "Files/Networking/Network_Dump.h"

#include "Files/Base/Console.h"

#include <cctype>
#include <string>

void kkSocket_HexDump(const uint8_t* data, int32_t size)
{
    for (int32_t line = 0; line < size; line += 16) {
        std::string text;
        char part[16];
        std::snprintf(part, sizeof(part), "%08x :: ", line);
        text += part;
        // Cuts the last line short: with 20 bytes, the second line runs from 16 to 20.
        const int32_t end = line + 16 < size ? line + 16 : size;
        for (int32_t i = line; i < end; ++i) {
            std::snprintf(part, sizeof(part), " %02x", data[i]);
            text += part;
        }
        text += "\t";
        for (int32_t i = line; i < end; ++i) {
            text += ' ';
            text += std::isalnum(data[i]) ? static_cast<char>(data[i]) : '.';
        }
        DebugConsole.Output("%s\n", text.c_str());
    }
}
