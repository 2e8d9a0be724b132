/*
 * Keeps a fixed table of scores in memory, sorted from high to low by insertion, and moves it to
 * and from a small binary file. The table owns its name strings: each entry holds its own heap
 * copy, and code that overwrites an entry must first free or move that copy. A reset has to come
 * before a load, because a failed load keeps whatever the table holds. Adding a score raises the
 * changed flag, and saving writes nothing unless that flag is up.
 */
#include "Files/IO/IO_HighScore.h"

#include "Files/Support/LoadSave.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <vector>

namespace {
constexpr char kFileName[] = "hiscore.dat";
constexpr char kMagic[4] = {'H', 'I', 'S', 'C'};
constexpr uint8_t kPadding = 0xF0;
const char* const kDefaultName = "<nobody>";

struct Entry {
    char* name = nullptr;
    int32_t value = 0;
};

Entry s_table[HIGHSCORE_COUNT];
// Position from 0, unlike the entry numbers that callers pass, which start at 1.
int32_t s_lastAdded = -1;
bool s_changed = false;

// The source needs no NUL at its end, so names can be copied straight out of file bytes. Gives
// null when the allocation fails.
char* CopyText(const char* text, size_t length)
{
    auto* copy = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, false));
    if (copy != nullptr) {
        std::memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

char* CopyText(const char* text)
{
    return text != nullptr ? CopyText(text, std::strlen(text)) : nullptr;
}

void ResetTable()
{
    for (Entry& entry : s_table) {
        MemoryManager::Free(entry.name);
        // A separate copy for each entry, since every name is later freed on its own.
        entry.name = CopyText(kDefaultName);
        entry.value = 0;
    }
}

uint32_t ReadU32(const uint8_t* p)
{
    // Each byte is widened to unsigned before the shift, so a top byte of 0x80 or more cannot
    // overflow a signed int, and the result does not depend on the host's byte order.
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void PutU32(std::vector<uint8_t>* out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out->push_back(static_cast<uint8_t>(value >> shift));
}

// The stored length of a name: at most the read limit, cut back to the start of a UTF-8 character.
size_t StoredLength(const char* name)
{
    size_t length = std::strlen(name);
    if (length <= HIGHSCORE_NAME_LIMIT)
        return length;
    length = HIGHSCORE_NAME_LIMIT;
    // If a two-byte character sits at bytes 255 and 256, name[256] is a continuation byte, so the
    // length steps back to 255 and the whole character is left out.
    while (length > 0 && (static_cast<uint8_t>(name[length]) & 0xC0) == 0x80)
        --length;
    return length;
}
} // namespace

void HighScore_Reset()
{
    ResetTable();
    s_lastAdded = -1;
}

void HighScore_Clear()
{
    ResetTable();
}

void HighScore_Add(const char* name, int32_t value)
{
    int32_t at = 0;
    // With values 50, 40, 40, 10, adding 40 passes the first three and stops at position 3.
    while (at < HIGHSCORE_COUNT && s_table[at].value >= value)
        ++at;
    if (at == HIGHSCORE_COUNT)
        return;
    s_lastAdded = at;
    // Freed before the shift, which overwrites this pointer. After the shift, positions at and at
    // + 1 share one name until the new copy replaces the first, so nothing is freed there.
    MemoryManager::Free(s_table[HIGHSCORE_COUNT - 1].name);
    for (int32_t i = HIGHSCORE_COUNT - 1; i > at; --i)
        s_table[i] = s_table[i - 1];
    s_table[at].name = CopyText(name);
    s_table[at].value = value;
    s_changed = true;
}

// The text still belongs to the table and is valid only until that entry's name is freed.
const char* HighScore_GetName(int32_t n)
{
    return n >= 1 && n <= HIGHSCORE_COUNT ? s_table[n - 1].name : nullptr;
}

int32_t HighScore_GetValue(int32_t n)
{
    return n >= 1 && n <= HIGHSCORE_COUNT ? s_table[n - 1].value : 0;
}

bool HighScore_Get(int32_t n, const char** name, int32_t* value)
{
    *name = HighScore_GetName(n);
    *value = HighScore_GetValue(n);
    return n >= 1 && n <= HIGHSCORE_COUNT;
}

void HighScore_Set(int32_t n, const char* name, int32_t value)
{
    if (n < 1 || n > HIGHSCORE_COUNT)
        return;
    Entry& entry = s_table[n - 1];
    // Copied before the old name is freed, so the caller may pass the entry's own current name.
    char* copy = CopyText(name != nullptr ? name : "");
    MemoryManager::Free(entry.name);
    entry.name = copy;
    entry.value = value;
}

int32_t HighScore_LastAdded()
{
    return s_lastAdded;
}

bool HighScore_Changed()
{
    return s_changed;
}

bool HighScore_LoadBytes(const uint8_t* data, size_t size)
{
    if (data == nullptr || size < 8 || std::memcmp(data, kMagic, 4) != 0)
        return false;
    const uint32_t stored = ReadU32(data + 4);
    // Bytes after the stored size are tolerated and ignored; a file shorter than it is refused.
    if (stored > size)
        return false;
    // The whole table is read before any entry is replaced.
    Entry read[HIGHSCORE_COUNT];
    size_t at = 8;
    bool whole = true;
    for (Entry& entry : read) {
        // The first test keeps the unsigned subtraction from wrapping when the stored size is
        // below 8.
        if (at > stored || stored - at < 4) {
            whole = false;
            break;
        }
        const uint32_t length = ReadU32(data + at);
        // A name of 5 bytes takes 8 in the file, so its record is 4 + 8 + 4 = 16 bytes.
        const size_t padded = (size_t{length} + 3) & ~size_t{3};
        if (length > HIGHSCORE_NAME_LIMIT || stored - at - 4 < padded + 4) {
            whole = false;
            break;
        }
        entry.name = length != 0 ? CopyText(reinterpret_cast<const char*>(data + at + 4), length) : nullptr;
        entry.value = static_cast<int32_t>(ReadU32(data + at + 4 + padded));
        at += 4 + padded + 4;
    }
    if (!whole) {
        for (Entry& entry : read)
            MemoryManager::Free(entry.name);
        return false;
    }
    for (int32_t i = 0; i < HIGHSCORE_COUNT; ++i) {
        MemoryManager::Free(s_table[i].name);
        // Ownership of the name moves to the table; the local array frees nothing when it goes out
        // of scope.
        s_table[i] = read[i];
    }
    return true;
}

void HighScore_Load()
{
    int32_t size = 0;
    char* data = LoadSave_ReadSaveFile(kFileName, &size);
    if (data != nullptr && size > 0)
        HighScore_LoadBytes(reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(size));
    MemoryManager::Free(data);
    s_changed = false;
}

void HighScore_Save()
{
    if (!s_changed)
        return;
    s_changed = false;
    std::vector<uint8_t> bytes(kMagic, kMagic + 4);
    // Holds the place of the total size, which is filled in once all records are written.
    PutU32(&bytes, 0);
    for (const Entry& entry : s_table) {
        if (entry.name == nullptr) {
            PutU32(&bytes, 0);
            PutU32(&bytes, 0);
            continue;
        }
        const size_t length = StoredLength(entry.name);
        PutU32(&bytes, static_cast<uint32_t>(length));
        bytes.insert(bytes.end(), entry.name, entry.name + length);
        // Rounding the whole file's size also aligns the name, because the header and each earlier
        // record are multiples of 4. A 5-byte name in the first record ends at 17 and is padded to
        // 20.
        bytes.resize((bytes.size() + 3) & ~size_t{3}, kPadding);
        PutU32(&bytes, static_cast<uint32_t>(entry.value));
    }
    const auto total = static_cast<uint32_t>(bytes.size());
    for (int32_t i = 0; i < 4; ++i)
        bytes[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(total >> (8 * i));
    LoadSave_WriteSaveFile(kFileName, bytes.data(), total);
}

void HighScore_Free()
{
    for (Entry& entry : s_table) {
        MemoryManager::Free(entry.name);
        // Cleared so that a later reset or second call does not free the same name again.
        entry.name = nullptr;
        entry.value = 0;
    }
}
