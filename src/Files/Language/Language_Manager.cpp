#include "Files/Language/Language_Manager.h"

#include "Files/Base/Console.h"
#include "Platform/MemoryManager.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

int32_t g_LanguageCount = 0;
int32_t g_LanguageEntryCount = 0;
const char** g_LanguageKeys = nullptr;
LanguageRecord* g_Languages = nullptr;
int32_t g_CurrentLanguage = -1;

namespace {
// The chunk and the file it lies in; every read is checked against both.
struct ChunkView {
    const uint8_t* body;
    uint32_t words; // whole u32 words in the body
    const uint8_t* file;
    uint32_t fileSize;

    uint32_t Word(uint32_t index) const
    {
        uint32_t value;
        std::memcpy(&value, body + size_t{index} * 4, sizeof value);
        return value;
    }
};

// Reports bad chunk data on the debug console and leaves no languages.
__attribute__((format(printf, 1, 2))) bool Fail(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    DebugConsole.Output("Error on load: LANG: %s\n", text);
    Language_Free();
    return false;
}

// The text at a file offset: null for 0; false when it does not start and end inside the file.
bool ResolveText(const ChunkView& chunk, uint32_t offset, const char** text)
{
    *text = nullptr;
    if (offset == 0)
        return true;
    if (offset >= chunk.fileSize || std::memchr(chunk.file + offset, 0, chunk.fileSize - offset) == nullptr)
        return false;
    *text = reinterpret_cast<const char*>(chunk.file + offset);
    return true;
}

const char** AllocTextTable(uint32_t count)
{
    return static_cast<const char**>(KK_ALLOC(uint64_t{count} * sizeof(const char*), true));
}

// A null text compares as an empty one.
bool SameText(const char* a, const char* b)
{
    return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}
} // namespace

void Language_Free()
{
    if (g_Languages != nullptr)
        for (int32_t i = 0; i < g_LanguageCount; ++i)
            MemoryManager::Free(g_Languages[i].strings);
    MemoryManager::Free(g_Languages);
    MemoryManager::Free(g_LanguageKeys);
    g_Languages = nullptr;
    g_LanguageKeys = nullptr;
    g_LanguageCount = 0;
    g_LanguageEntryCount = 0;
    g_CurrentLanguage = -1;
}

bool Language_Load(uint8_t* body, uint32_t length, uint8_t* data, uint32_t size)
{
    Language_Free();
    const uintptr_t bodyAt = reinterpret_cast<uintptr_t>(body);
    const uintptr_t fileAt = reinterpret_cast<uintptr_t>(data);
    if (body == nullptr || data == nullptr || bodyAt < fileAt || bodyAt - fileAt > size ||
        length > size - (bodyAt - fileAt))
        return Fail("the chunk of %u bytes does not lie in the file of %u bytes", length, size);
    const ChunkView chunk{body, length / 4, data, size};
    if (chunk.words < 3)
        return Fail("the chunk of %u bytes is too short for its counts", length);

    const uint32_t languages = chunk.Word(1);
    const uint32_t entries = chunk.Word(2);
    if (languages == 0 || entries == 0)
        return true;
    // Counted stepwise so that no product of lying counts can overflow.
    const uint32_t wordsAfterCounts = chunk.words - 3;
    if (entries > wordsAfterCounts)
        return Fail("%u entries do not fit a chunk of %u bytes", entries, length);
    if (languages > (wordsAfterCounts - entries) / (uint64_t{entries} + 2))
        return Fail("%u languages do not fit a chunk of %u bytes", languages, length);

    g_Languages = static_cast<LanguageRecord*>(KK_ALLOC(uint64_t{languages} * sizeof(LanguageRecord), true));
    g_LanguageKeys = AllocTextTable(entries);
    if (g_Languages == nullptr || g_LanguageKeys == nullptr)
        return Fail("no memory for %u languages of %u entries", languages, entries);
    g_LanguageCount = static_cast<int32_t>(languages);
    g_LanguageEntryCount = static_cast<int32_t>(entries);

    uint32_t word = 3;
    for (uint32_t i = 0; i < entries; ++i, ++word)
        if (!ResolveText(chunk, chunk.Word(word), &g_LanguageKeys[i]))
            return Fail("the key of entry %u (offset %u) does not lie in the file", i, chunk.Word(word));
    for (uint32_t l = 0; l < languages; ++l) {
        LanguageRecord& language = g_Languages[l];
        if (!ResolveText(chunk, chunk.Word(word), &language.name))
            return Fail("the name of language %u (offset %u) does not lie in the file", l, chunk.Word(word));
        ++word;
        if (!ResolveText(chunk, chunk.Word(word), &language.region))
            return Fail("the region of language %u (offset %u) does not lie in the file", l, chunk.Word(word));
        ++word;
        language.strings = AllocTextTable(entries);
        if (language.strings == nullptr)
            return Fail("no memory for language %u of %u entries", l, entries);
        for (uint32_t i = 0; i < entries; ++i, ++word)
            if (!ResolveText(chunk, chunk.Word(word), &language.strings[i]))
                return Fail("a string of language %u (offset %u) does not lie in the file", l, chunk.Word(word));
    }
    g_CurrentLanguage = 0;
    return true;
}

void Language_SetCurrent(const char* name, const char* region)
{
    if (name == nullptr || region == nullptr || g_LanguageCount < 1)
        return;
    int32_t candidate = -1;
    for (int32_t i = 0; i < g_LanguageCount; ++i) {
        const LanguageRecord& language = g_Languages[i];
        if (!SameText(language.name, name))
            continue;
        if (SameText(language.region, region)) {
            g_CurrentLanguage = i;
            return;
        }
        if (candidate < 0 || SameText(language.region, ""))
            candidate = i;
    }
    g_CurrentLanguage = candidate >= 0 ? candidate : 0;
}

void Language_GetCurrentInfo(char** name, char** region)
{
    *name = nullptr;
    *region = nullptr;
    if (g_CurrentLanguage < 0 || g_CurrentLanguage >= g_LanguageCount)
        return;
    *name = KKStrDup(g_Languages[g_CurrentLanguage].name);
    *region = KKStrDup(g_Languages[g_CurrentLanguage].region);
}
