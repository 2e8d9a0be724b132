/*
 * Keeps the game's sprites in a table where a sprite's index is its position. Records and names
 * sit in two parallel lists that must grow and shrink together. Functions that add a sprite append
 * a slot, fill its record, and then either register it or take the slot back if loading failed.
 * Replacing and assigning work on an existing slot, and deleting leaves an empty one so that other
 * indexes stay valid. Sprite_Load fills the table from the game file without making textures;
 * Sprite_InitTextures makes those.
 */
#include "Files/Sprite/Sprite_Main.h"

#include "Files/GameFile/GameFile_Form.h"
#include "Files/Graphics_API/Graphics_Bitmap32.h"
#include "Files/Graphics_API/Graphics_EntryImage.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Textures.h"
#include "Files/Support/LoadSave.h"

#include <cstring>
#include <cstdio>
#include <vector>

namespace {
// These are references into the shared table, so changes made here are seen by its other users.
SpriteTable& s_table = Sprite_Table();
std::vector<CSprite*>& s_sprites = s_table.records;
std::vector<char*>& s_names = s_table.names;

// The table keeps the name string and the record only points at it, so a name must outlive its
// record's use of it.
void Store(int32_t index, CSprite* sprite, char* name)
{
    s_table.Store(index, sprite, name);
    if (sprite != nullptr) {
        sprite->m_index = index;
        sprite->m_name = name;
    }
}

// Appends an empty record named "__newsprite<index>"; the name joins the map when asked.
int32_t NewSlot(bool registerName)
{
    // Taken before the push, so it is the position the new record will get.
    const auto index = static_cast<int32_t>(s_sprites.size());
    char name[256];
    std::snprintf(name, sizeof name, "__newsprite%d", index);
    auto* sprite = new CSprite();
    s_sprites.push_back(sprite);
    // The table needs its own copy, because the buffer above ends with this function.
    s_names.push_back(SpriteTable::CopyName(name));
    sprite->m_index = index;
    sprite->m_name = s_names.back();
    if (registerName)
        s_table.Register(index);
    return index;
}

// The slot's record and name, registered again.
void Identify(int32_t index)
{
    // Needed after a record has been filled: CSprite::Assign clears the name and index, and a
    // record made by RecordOf has not been given them yet. The index must be inside the table.
    const auto at = static_cast<size_t>(index);
    CSprite* sprite = s_sprites[at];
    sprite->m_index = index;
    sprite->m_name = s_names[at];
    s_table.Register(index);
}

// The record of a slot inside the table, made when the slot is empty.
CSprite* RecordOf(int32_t index)
{
    // A reference to the slot itself, so that a new record lands in the table. The index is not
    // checked here; callers do that first.
    CSprite*& sprite = s_sprites[static_cast<size_t>(index)];
    if (sprite == nullptr)
        sprite = new CSprite();
    return sprite;
}

// A copy of a game-file sprite gets its frames read back from the pages and entries of its own
// that draw them at the size the shared entries did (a page may hold an image shrunk).
void DuplicateGameFrames(CSprite& copy)
{
    if (!copy.ReadBackFrames()) {
        // Keeps drawing from the shared entries, without a partial set of bitmaps.
        for (CBitmap32* bitmap : copy.m_bitmaps)
            delete bitmap;
        copy.m_bitmaps.clear();
        return;
    }
    // Copied by value before anything is rebuilt, since InitTexturePageEntries replaces the list
    // and the old scales would be lost.
    std::vector<TexturePageEntry> kept;
    // A missing entry still adds a default one, so that kept[i] and the new entry i describe the
    // same frame.
    for (const TexturePageEntry* entry : copy.m_frameEntries)
        kept.push_back(entry != nullptr ? TexturePageEntry_Read(entry) : TexturePageEntry{});
    // The pointers are dropped but not deleted, because the source sprite still draws from these
    // shared entries.
    if (!copy.m_ownsEntries)
        copy.m_frameEntries.clear();
    Sprite_CreateTextures(copy);
    copy.InitTexturePageEntries();
    for (size_t i = 0; i < kept.size() && i < copy.m_frameEntries.size(); ++i)
        TexturePageEntry_ScaleUp(copy.m_frameEntries[i], TexturePageEntry_Scale(kept[i]));
}

} // namespace

// Leaves the names in place, so callers have to free them as well to keep the two lists in step.
void Sprite_DeleteAll()
{
    for (CSprite* sprite : s_sprites)
        delete sprite;
    s_sprites.clear();
}

// Records go before the names, because their m_name points at those strings.
void Sprite_Init()
{
    Sprite_DeleteAll();
    s_table.FreeNames();
}

bool Sprite_Load(const FormChunk& chunk)
{
    ByteReader r = chunk.Body();
    // Each sprite takes a 4-byte offset in the chunk, which lets the count be checked against its
    // size. This happens before Sprite_Init, so a bad count leaves the current sprites untouched.
    const uint32_t count = r.Count(4);
    if (!r.Ok()) {
        Form_LoadError("the sprite count does not fit the chunk of %u bytes", chunk.length);
        return false;
    }
    Sprite_Init();
    // Sprite offsets count from the start of the file, not of the chunk, hence the second reader.
    const ByteReader file = chunk.File();
    s_sprites.assign(count, nullptr);
    s_names.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = r.U32();
        // An offset of 0 marks an empty slot. It keeps its index, so the sprites after it do not
        // move down.
        if (offset == 0)
            continue;
        auto* sprite = new CSprite();
        if (!sprite->LoadFromChunk(file, offset)) {
            // This record is not in the table yet and has to be deleted here. Sprites stored
            // before it remain in the table.
            delete sprite;
            return false;
        }
        // The first word of a sprite's data is the file offset of its name.
        Store(static_cast<int32_t>(i), sprite, SpriteTable::CopyName(file.CStringAt(file.At(offset).U32())));
    }
    return true;
}

// Can follow Sprite_FreeAllTextures to bring the textures back, since that call keeps the records
// and their bitmaps.
void Sprite_InitTextures()
{
    for (CSprite* sprite : s_sprites)
        if (sprite != nullptr) {
            Sprite_CreateTextures(*sprite);
            // Owned entries name the textures just made.
            if (sprite->m_ownsEntries)
                sprite->InitTexturePageEntries();
        }
}

void Sprite_FreeAllTextures()
{
    for (CSprite* sprite : s_sprites)
        if (sprite != nullptr)
            Sprite_FreeTextures(*sprite);
}

void Sprite_Free()
{
    // The ids become -1 here, so the destructors run by Sprite_DeleteAll do not free the same
    // textures again.
    Sprite_FreeAllTextures();
    Sprite_DeleteAll();
    s_table.FreeNamesAndMap();
}

int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth, bool preload,
                   int32_t xOrigin, int32_t yOrigin)
{
    if (name == nullptr)
        return -1;
    // The name is not registered yet; Identify does that once the file has loaded.
    const int32_t index = NewSlot(false);
    CSprite* sprite = s_sprites.back();
    const char* extension = std::strrchr(name, '.');
    // Only the text after the last dot counts, and its case must match: "a.b.kks" is a vector
    // file, "a.KKS" is not.
    const bool vectorFile = extension != nullptr && std::strcmp(extension, ".kks") == 0;
    // When no background is to be removed, the last argument asks for a plain copy, which leaves
    // the pixels as decoded and keeps smooth only as a flag.
    if (!LoadSave_GameFileExists(name) || !(vectorFile ? sprite->LoadVectorFile(name, xOrigin, yOrigin)
                                          : sprite->LoadFromFile(name, frames, precise, removeBackground, smooth,
                                                                 preload, xOrigin, yOrigin, !removeBackground))) {
        // The new slot is still the last one, so taking it back does not disturb any other index.
        s_table.RemoveLast();
        return -1;
    }
    Identify(index);
    return index;
}

int32_t Sprite_AddEmpty()
{
    // Registered at once, as no load and no Identify follow.
    return NewSlot(true);
}

bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth,
                    bool preload, int32_t xOrigin, int32_t yOrigin)
{
    if (index < 0 || index >= Sprite_Number() || name == nullptr)
        return false;
    if (!LoadSave_GameFileExists(name))
        return false;
    const bool loaded = RecordOf(index)->LoadFromFile(name, frames, precise, removeBackground, smooth, preload, xOrigin,
                                                      yOrigin, !removeBackground);
    // Runs even after a failed load, because RecordOf may just have put a new record without name
    // or index into an empty slot.
    Identify(index);
    return loaded;
}

// Asks for background removal together with a plain copy. LoadStrip then leaves the pixels alone
// and only marks the sprite transparent. The file is checked before a slot is made.
int32_t Sprite_AddFromFile(const char* name, int32_t frames, bool precise, bool preload, int32_t xOrigin,
                           int32_t yOrigin)
{
    if (name == nullptr || !LoadSave_GameFileExists(name))
        return -1;
    const int32_t index = NewSlot(true);
    if (!s_sprites.back()->LoadFromFile(name, frames, precise, true, false, preload, xOrigin, yOrigin, true)) {
        s_table.RemoveLast();
        return -1;
    }
    Identify(index);
    return index;
}

bool Sprite_ReplaceFromFile(int32_t index, const char* name, int32_t frames, bool precise, bool preload,
                            int32_t xOrigin, int32_t yOrigin)
{
    if (index < 0 || index >= Sprite_Number() || name == nullptr || !LoadSave_GameFileExists(name))
        return false;
    if (!RecordOf(index)->LoadFromFile(name, frames, precise, true, false, preload, xOrigin, yOrigin, true))
        return false;
    Identify(index);
    return true;
}

// Works like Sprite_AddFromFile for pixels already in memory, without the transparent mark. Null
// pixels give -1 and the slot is taken back.
int32_t Sprite_AddFromPixels(const uint8_t* pixels, int32_t width, int32_t height, int32_t frames, bool precise,
                             bool smooth, int32_t xOrigin, int32_t yOrigin)
{
    const int32_t index = NewSlot(true);
    if (pixels == nullptr || !s_sprites.back()->LoadFromPixels(pixels, width, height, frames, precise, false, smooth,
                                                               xOrigin, yOrigin, true)) {
        s_table.RemoveLast();
        return -1;
    }
    Identify(index);
    return index;
}

// Fills an existing record only; an empty slot is refused, not given a new record. If the data
// cannot be decoded, the sprite keeps its old frames.
bool Sprite_LoadData(int32_t index, const uint8_t* data, size_t size, int32_t frames, bool precise,
                     bool removeBackground, bool smooth, bool preload, int32_t xOrigin, int32_t yOrigin)
{
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr || !sprite->LoadFromData(data, size, frames, precise, removeBackground, smooth, preload,
                                                   xOrigin, yOrigin, !removeBackground))
        return false;
    Identify(index);
    return true;
}

// The source must exist, but the destination may be an empty slot inside the table, which then
// gets a record.
bool Sprite_Assign(int32_t destination, int32_t source)
{
    const CSprite* from = Sprite_Data(source);
    if (destination < 0 || destination >= Sprite_Number() || from == nullptr)
        return false;
    RecordOf(destination)->Assign(*from);
    Identify(destination);
    return true;
}

int32_t Sprite_Duplicate(int32_t source)
{
    const CSprite* from = Sprite_Data(source);
    if (from == nullptr)
        return -1;
    // Growing the table may move its list of pointers but not the records, so from stays valid.
    const int32_t index = NewSlot(true);
    CSprite& copy = *s_sprites.back();
    copy.Assign(*from);
    // Frames but no bitmaps means the source draws from game-file pages, so the copy tries to get
    // pixels of its own. If they cannot be read, it goes on sharing the entries and is still
    // returned.
    if (copy.m_bitmaps.empty() && copy.m_numFrames > 0)
        DuplicateGameFrames(copy);
    Identify(index);
    return index;
}

bool Sprite_Delete(int32_t index)
{
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr)
        return false;
    const auto at = static_cast<size_t>(index);
    delete sprite;
    // The slot is emptied, not removed, so later sprites keep their indexes. RecordOf can fill it
    // again.
    s_sprites[at] = nullptr;
    s_table.FreeName(index);
    return true;
}
