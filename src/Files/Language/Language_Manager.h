#pragma once
// Localisation tables from the game file's "LANG" chunk: entry keys and, for each language, a
// name, a region and one string per key. The texts point into the loaded game file (null where
// the file gives offset 0); the tables themselves are ours.

#include <cstdint>

struct LanguageRecord {
    const char* name;
    const char* region;
    const char** strings; // one per entry, in key order
};

extern int32_t g_LanguageCount;
extern int32_t g_LanguageEntryCount;
extern const char** g_LanguageKeys; // g_LanguageEntryCount keys
extern LanguageRecord* g_Languages; // g_LanguageCount records
// -1 when there are no languages, else the selected language (0 after a load).
extern int32_t g_CurrentLanguage;

// Loader of the "LANG" chunk: body and body length, and the game file it lies in with the file's
// size. Replaces the tables held before. Every count, offset and text is checked against the
// chunk and the file: data that does not fit is reported on the debug console, leaves no
// languages and answers false.
bool Language_Load(uint8_t* body, uint32_t length, uint8_t* data, uint32_t size);

// Frees the tables and leaves no languages; the game file's texts are not touched.
void Language_Free();

// Selects the language of that name and region; failing that, the language of that name whose
// region is empty (else the first of that name); failing that, language 0. Null arguments or no
// languages change nothing.
void Language_SetCurrent(const char* name, const char* region);

// New copies (tracked allocator, the caller frees them) of the current language's name and
// region; nulls when there is no current language.
void Language_GetCurrentInfo(char** name, char** region);
