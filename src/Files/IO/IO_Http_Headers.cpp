// The header texts of HTTP requests: the request lines a game gives as a ds_map, and the response
// lines that fill a record's header map.
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Text.h"
#include "Files/Code/Code_Value.h"
#include "Files/IO/IO_Http.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <strings.h>

namespace {
// Gathers the value's text in a growing buffer, copies it into a std::string and frees the buffer,
// so the caller has nothing to release.
std::string ValueText(const RValue* value)
{
    char* block = nullptr;
    char* position = nullptr;
    size_t capacity = 0;
    TextBuffer_Append(&position, &block, &capacity, "");
    RValue_ToText(&position, &block, &capacity, value);
    std::string text = block != nullptr ? block : "";
    MemoryManager::Free(block);
    return text;
}

// Points into the key's own string instead of copying it, so the result is good only while the map
// entry stays unchanged. Null for a key that is not a string.
const char* KeyText(const RValue& key)
{
    if (RValue_Kind(key) != KIND_STRING || key.pRefString == nullptr || key.pRefString->m_pText == nullptr)
        return nullptr;
    return key.pRefString->m_pText;
}
} // namespace

void HTTP_ParseResponseHeaders(HTTP_REQ_CONTEXT* request, const char* text)
{
    if (text == nullptr)
        return;
    DsMutexLock ds;
    const char* at = text;
    while (*at != '\0') {
        const size_t length = std::strcspn(at, "\r\n");
        const std::string line(at, length);
        at += length;
        // Skips the whole run of line-end characters, so blank lines never reach the search below.
        while (*at == '\r' || *at == '\n')
            ++at;
        // Only the first ": " splits the line: "A: b: c" gives the key "A" and the value "b: c".
        const size_t colon = line.find(": ");
        if (colon == std::string::npos)
            continue;
        DsMapAddString(request->headerMap, line.substr(0, colon).c_str(), line.substr(colon + 2).c_str());
    }
}

bool HTTP_HasLineBreak(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

std::string HTTP_BuildHeaders(int32_t map, int32_t* bodySize, bool* noCookies, bool* lineBreak)
{
    *lineBreak = false;
    // Held through both passes, since the keys are read in place.
    DsMutexLock ds;
    const CDS_Map* headers = DsExists(map, DS_KIND_MAP) ? GetDsMap(map) : nullptr;
    if (headers == nullptr)
        return {};
    // A first pass settles *bodySize before any line is written, because the length written below
    // has to be the final one.
    for (const DsMapEntry* entry = headers->FindFirst(); entry != nullptr; entry = headers->NextEntry(entry)) {
        const char* key = KeyText(entry->key);
        if (key == nullptr)
            continue;
        if (strcasecmp(key, "Content-Length") == 0) {
            // With *bodySize 10 an entry of 4 lowers it to 4 and an entry of 20 leaves it at 10;
            // with -1 the 20 is taken. A negative entry counts as 0.
            const int64_t length = std::clamp<int64_t>(RValue_ToInt64(&entry->value), 0, INT32_MAX);
            if (*bodySize < 0 || length < *bodySize)
                *bodySize = static_cast<int32_t>(length);
        } else if (strcasecmp(key, "Cookie") == 0) {
            *noCookies = true;
        }
    }
    std::string text;
    for (const DsMapEntry* entry = headers->FindFirst(); entry != nullptr; entry = headers->NextEntry(entry)) {
        const char* key = KeyText(entry->key);
        // Keys that are not strings were passed over above but are still written here, as their
        // text.
        const std::string name = key != nullptr ? std::string(key) : ValueText(&entry->key);
        const std::string value = key != nullptr && std::strcmp(key, "Content-Length") == 0 ? std::to_string(*bodySize)
                                                                                            : ValueText(&entry->value);
        *lineBreak = *lineBreak || HTTP_HasLineBreak(name) || HTTP_HasLineBreak(value);
        // The line is added even when it holds a line break, so the caller has to look at
        // *lineBreak before using the text.
        text += name;
        text += ": ";
        text += value;
        text += "\r\n";
    }
    return text;
}
