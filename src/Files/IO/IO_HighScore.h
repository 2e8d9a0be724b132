#pragma once
// The table of the ten best scores behind highscore_add, highscore_clear, highscore_name,
// highscore_value and draw_highscore, kept in "hiscore.dat" in the save area.
//
// File (little-endian): "HISC", u32 total file size, then ten entry records in table order: u32
// name length n (0 for no name), the name bytes padded with 0xF0 to a multiple of 4 (no NUL), i32
// value (0 for an entry without a name). Names are read up to 256 bytes long.

#include <cstddef>
#include <cstdint>

constexpr int32_t HIGHSCORE_COUNT = 10;
constexpr uint32_t HIGHSCORE_NAME_LIMIT = 256;

// The table as at start-up (early initialisation): every entry gets a fresh copy of "<nobody>" and
// the value 0, and no entry is the last added.
void HighScore_Reset();
// The entries as the reset leaves them, for highscore_clear; the last added position stays. Neither
// changes the changed flag.
void HighScore_Clear();
// Inserts the entry before the first one of a lower value (after equal ones), dropping the last
// entry, and sets the changed flag; nothing when no entry has a lower value. A null name is an
// entry without a name.
void HighScore_Add(const char* name, int32_t value);
// Entry n counted from 1 (the best). The name may be null (an entry without a name); out of range
// gives null and 0.
const char* HighScore_GetName(int32_t n);
int32_t HighScore_GetValue(int32_t n);
// Both at once; false for n out of range.
bool HighScore_Get(int32_t n, const char** name, int32_t* value);
// Replaces entry n (from 1) with a copy of the name (the empty text for null) and the value.
void HighScore_Set(int32_t n, const char* name, int32_t value);
// The 0-based position of the last added entry; -1 before any addition.
int32_t HighScore_LastAdded();
bool HighScore_Changed();

// Reads "hiscore.dat" (master initialisation). A missing, foreign or damaged file leaves the table
// as it was. Clears the changed flag.
void HighScore_Load();
// The file's bytes: true when they hold a whole table, which then replaces the one held.
bool HighScore_LoadBytes(const uint8_t* data, size_t size);
// Writes the table to "hiscore.dat" when it changed (shutdown); clears the changed flag. Names
// longer than 256 bytes are stored cut to 256 bytes at a character boundary, so the file always
// reads back.
void HighScore_Save();
// Frees the names (process end); the table then holds no names.
void HighScore_Free();
