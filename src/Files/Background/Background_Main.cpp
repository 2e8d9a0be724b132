/*
 * Fills and empties the background table from the game file, image files, downloads and other
 * records. Background_Load only makes the records; Background_InitTextures has to follow to give
 * them textures and entries. A new background is appended as an empty named slot and then filled,
 * while a replacement reuses the record of its slot. Web addresses go to g_BackgroundDownload, and
 * their images arrive later through Background_LoadDownloaded. Background_Free releases textures,
 * records and names.
 */
#include "Files/Background/Background_Main.h"

#include "Files/Background/Asset/Background_Class.h"
#include "Files/Background/Background_Create.h"
#include "Files/Background/Background_Textures.h"
#include "Files/Base/Console.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Support/LoadSave.h"
#include "Platform/FilePaths.h"

#include <cstdio>
#include <vector>

// While this is null, Background_Add returns -1 for a web address and Background_Replace starts no
// download.
void (*g_BackgroundDownload)(const char* url, int32_t index, uint32_t flags) = nullptr;

namespace {
// These references are views of the one table, so a change made through them is seen by every
// lookup.
BackgroundTable& s_table = Background_Table();
std::vector<CBackground*>& s_backgrounds = s_table.records;
std::vector<char*>& s_names = s_table.names;

// Also true for an empty slot, unlike Background_Exists.
bool InTable(int32_t index)
{
    return index >= 0 && index < s_table.SlotCount();
}

// The record of a slot inside the table, made first when the slot is empty.
CBackground& RecordOf(int32_t index)
{
    // A reference to the slot itself, so that a newly made record is stored in the table. The
    // index must have passed InTable or come from Background_AddEmpty.
    CBackground*& record = s_backgrounds[static_cast<size_t>(index)];
    if (record == nullptr)
        record = new CBackground();
    return *record;
}

// A new slot with the file's image; a file that does not load takes its slot away again.
int32_t AddLoaded(const char* name, bool transparent, bool smooth, bool preload, bool copy)
{
    // Checked before a slot is added, so a missing file does not touch the table.
    if (name == nullptr || !LoadSave_GameFileExists(name))
        return -1;
    const int32_t index = Background_AddEmpty();
    if (Background_LoadFromFile(RecordOf(index), name, transparent, smooth, preload, copy))
        return index;
    // The slot added above is still the last one, so this removes exactly that slot.
    s_table.RemoveLast();
    return -1;
}

// Packs the options to travel with a download; Background_LoadDownloaded unpacks them. The copy
// option is not packed, as it is worked out again from the transparent flag.
uint32_t LoadFlags(bool transparent, bool smooth, bool preload)
{
    return (transparent ? BACKGROUND_LOAD_TRANSPARENT : 0u) | (smooth ? BACKGROUND_LOAD_SMOOTH : 0u) |
           (preload ? BACKGROUND_LOAD_PRELOAD : 0u);
}

bool ReplaceLoaded(int32_t index, const char* name, bool transparent, bool smooth, bool preload, bool copy)
{
    if (!InTable(index) || name == nullptr)
        return false;
    // Runs before the file is looked for, so an empty slot gains an empty record even when the
    // load then fails.
    CBackground& record = RecordOf(index);
    return LoadSave_GameFileExists(name) && Background_LoadFromFile(record, name, transparent, smooth, preload, copy);
}
} // namespace

void Background_DeleteAll()
{
    // Deleting the null of an empty slot does nothing; a record's destructor frees its bitmap,
    // texture and own entry.
    for (CBackground* background : s_backgrounds)
        delete background;
    s_backgrounds.clear();
    s_table.FreeNames();
}

bool Background_Load(const FormChunk& chunk)
{
    ByteReader r = chunk.Body();
    // Each background takes a 4-byte offset, so the count is checked against that size.
    const uint32_t count = r.Count(4);
    if (!r.Ok()) {
        Form_LoadError("the background count does not fit the chunk of %u bytes", chunk.length);
        return false;
    }
    // The old table is dropped only once the count has proved good.
    Background_DeleteAll();
    s_backgrounds.assign(count, nullptr);
    s_names.assign(count, nullptr);
    const ByteReader file = chunk.File();
    const bool withTileSets = Runner_IsNewerGame();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = r.U32();
        // A zero offset leaves its slot empty but still uses up an index: with the second of three
        // offsets zero, the records sit at 0 and 2.
        if (offset == 0)
            continue;
        auto* background = new CBackground();
        const char* name = nullptr;
        // The failed record never reached the table, so it is deleted here; records stored before
        // it stay.
        if (!background->LoadFromChunk(file, offset, withTileSets, &name)) {
            delete background;
            return false;
        }
        // The name points into the file's data, so the table gets a copy of its own.
        s_table.Store(static_cast<int32_t>(i), background, BackgroundTable::CopyName(name));
    }
    return true;
}

void Background_InitTextures()
{
    for (CBackground* background : s_backgrounds)
        if (background != nullptr) {
            // A game-file record has no bitmap, so it gets no texture and keeps its page entry. A
            // record with a bitmap gets a new texture, and then an entry with the new id.
            Background_CreateTexture(*background);
            Background_CreateOwnEntry(*background);
        }
}

void Background_Free()
{
    for (CBackground* background : s_backgrounds)
        if (background != nullptr)
            Background_FreeTexture(*background);
    Background_DeleteAll();
    s_table.FreeNamesAndMap();
}

// The index is the size before the push: a table of 5 slots gives index 5 and the name
// "__newbackground5". Even a ten-digit index needs only 26 of the 32 bytes.
int32_t Background_AddEmpty()
{
    const auto index = static_cast<int32_t>(s_backgrounds.size());
    char name[32];
    std::snprintf(name, sizeof name, "__newbackground%d", index);
    s_backgrounds.push_back(new CBackground());
    s_names.push_back(BackgroundTable::CopyName(name));
    // Done last, when both the record and the name are in place at that index.
    s_table.Register(index);
    return index;
}

int32_t Background_Add(const char* name, bool transparent, bool smooth, bool preload)
{
    if (IsHttpAddress(name)) {
        if (g_BackgroundDownload == nullptr)
            return -1;
        // The caller gets its index at once; the record behind it stays empty until the download
        // arrives.
        const int32_t index = Background_AddEmpty();
        g_BackgroundDownload(name, index, LoadFlags(transparent, smooth, preload));
        return index;
    }
    // Pixels keep their own alpha only when no background colour is to be cut out.
    return AddLoaded(name, transparent, smooth, preload, !transparent);
}

int32_t Background_AddFromFile(const char* name, bool preload)
{
    return AddLoaded(name, true, false, preload, true);
}

bool Background_Replace(int32_t index, const char* name, bool transparent, bool smooth, bool preload)
{
    if (InTable(index) && IsHttpAddress(name)) {
        // Gives an empty slot a record now, because Background_LoadDownloaded drops data for a
        // slot without one.
        RecordOf(index);
        if (g_BackgroundDownload != nullptr)
            g_BackgroundDownload(name, index, LoadFlags(transparent, smooth, preload));
        // False even when a download has started, since the new image is not there yet.
        return false;
    }
    return ReplaceLoaded(index, name, transparent, smooth, preload, !transparent);
}

bool Background_LoadDownloaded(int32_t index, const char* url, const uint8_t* data, size_t size, uint32_t flags)
{
    // The slot may have been emptied while the download ran; its data is then ignored.
    CBackground* record = Background_Data(index);
    if (record == nullptr)
        return false;
    const bool transparent = (flags & BACKGROUND_LOAD_TRANSPARENT) != 0;
    if (Background_LoadFromData(*record, data, size, transparent, (flags & BACKGROUND_LOAD_SMOOTH) != 0,
                                (flags & BACKGROUND_LOAD_PRELOAD) != 0, !transparent))
        return true;
    DebugConsole.Output("Failed to decode background data in %s\n", url != nullptr ? url : "");
    return false;
}

bool Background_ReplaceFromFile(int32_t index, const char* name, bool preload)
{
    return ReplaceLoaded(index, name, true, false, preload, true);
}

bool Background_Assign(int32_t destination, int32_t source)
{
    // The source must hold a record, but the destination only has to be inside the table: an empty
    // slot gets a record made for it.
    if (!InTable(destination) || !Background_Exists(source))
        return false;
    Background_AssignRecord(RecordOf(destination), *Background_Data(source));
    return true;
}

int32_t Background_Duplicate(int32_t index)
{
    const CBackground* source = Background_Data(index);
    if (source == nullptr)
        return -1;
    // The source pointer stays good while the table grows, because the table holds pointers and
    // the records themselves do not move.
    const int32_t copy = Background_AddEmpty();
    CBackground& record = RecordOf(copy);
    Background_AssignRecord(record, *source);
    // Without this, the copy of a game-file background would go on sharing the source's page
    // entry.
    Background_MakeBitmapFromPage(record);
    return copy;
}

bool Background_Delete(int32_t index)
{
    if (!Background_Exists(index))
        return false;
    // The slot is emptied, not removed, so later backgrounds keep their indices.
    s_table.Store(index, nullptr, nullptr);
    return true;
}
