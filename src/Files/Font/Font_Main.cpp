/*
 * Keeps the table of fonts and builds fonts from three sources: records of the game file used in
 * place, a descriptor whose glyphs are copied into one block, and font files opened through
 * FreeType. Each font notes who owns its glyph records, and Clear frees them accordingly. The
 * table owns its fonts and gives them indexes that stay put: deleting a font empties its slot
 * without moving the others. Font_Load replaces the whole table or leaves it empty, while the
 * adding functions append to it. Shutdown has to delete the fonts before it stops FreeType.
 */
#include "Files/Font/Font_Main.h"

#include "Files/Font/Font_FreeType.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Files/GameFile/GameFile_General.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

// Read when a font is made from a file, so a change affects later fonts and not existing ones.
bool g_FontAddAntialias = true;
// An upper bound: BuildFromFace lowers it to what the device takes and halves it for fonts with
// few glyphs.
int32_t g_FontTexturePageSize = FONT_TEXTURE_PAGE_SIZE_DEFAULT;

namespace {
// Both arrays hold `capacity` slots; the first `count` are the table.
std::vector<CFontZV*> s_fonts;
// Asset names, which Font_Find compares, as opposed to the face or file name in m_name. An empty
// slot has a null name.
std::vector<std::unique_ptr<std::string>> s_names;
int32_t s_count = 0;

constexpr int32_t kTableGrowth = 5;
// Records of format 17 and later carry the ascender fields and a float size.
constexpr uint32_t kFloatSizeFormat = 17;

void DestroyAll()
{
    for (CFontZV*& font : s_fonts) {
        delete font;
        font = nullptr;
    }
    s_fonts.clear();
    s_names.clear();
    s_count = 0;
}

// A new slot at the end of the table (grown by 5 slots when full); its index.
int32_t AppendSlot()
{
    // Spare slots beyond s_count hold null. After loading 7 fonts the next one grows the table to
    // 12, and the four after it need no growth. Slots emptied by Font_Delete are not reused.
    if (s_count == static_cast<int32_t>(s_fonts.size())) {
        s_fonts.resize(s_fonts.size() + kTableGrowth, nullptr);
        s_names.resize(s_fonts.size());
    }
    return s_count++;
}

std::string NewFontName(int32_t index)
{
    char name[256];
    std::snprintf(name, sizeof name, "__newfont%d", index);
    return name;
}
} // namespace

CFontZV::CFontZV() = default;

// Clear comes first because it frees the cache's texture through m_texture; m_cache.Free then
// deletes the slots.
CFontZV::~CFontZV()
{
    Clear();
    m_cache.Free();
}

void CFontZV::Clear()
{
    m_name.clear();
    m_fileBytes.clear();
    m_fileBytes.shrink_to_fit();
    if (m_face != nullptr) {
        FontFreeType_DoneFace(m_face);
        m_face = nullptr;
    }
    // Has to run before the owner is reset and the vector emptied. Records in the game file are
    // not the font's to free, and those of a descriptor go with m_glyphBlock below; for the other
    // owners that pointer is null, which std::free accepts.
    if (m_glyphOwner == Owner::EachRecord)
        for (GlyphRecord* glyph : m_glyphs)
            std::free(glyph);
    std::free(m_glyphBlock);
    m_glyphBlock = nullptr;
    m_glyphOwner = Owner::GameFile;
    m_glyphs.clear();
    m_cacheSlots.clear();
    FreeTexture();
    // Just descriptor fonts make an entry of their own. In a game-file font m_pageEntry points
    // into the file, so it is dropped and not deleted.
    delete m_ownEntry;
    m_ownEntry = nullptr;
    m_pageEntry = nullptr;
    m_size = 12.0f;
    m_ascenderOffset = m_ascender = 0;
    m_bold = m_italic = 0;
    m_first = 32;
    m_last = 128;
    m_scaleX = m_scaleY = 1.0f;
    m_edgeMargin = 0.0f;
    m_valid = 1;
    m_sprite = -1;
    m_texture = -1;
    m_lineHeight = 0;
    m_textureWidth = m_textureHeight = 0;
}

// May be called repeatedly, as the index is reset to -1: Font_Shutdown calls it and the destructor
// does so again through Clear.
void CFontZV::FreeTexture()
{
    if (m_texture >= 0)
        GR_Texture_Free(m_texture);
    m_texture = -1;
}

// Returns one of two things in the same integer: the address of the page entry if the font has
// one, else the texture index. Callers have to tell them apart.
uintptr_t CFontZV::GetTexture() const
{
    if (m_pageEntry != nullptr)
        return reinterpret_cast<uintptr_t>(m_pageEntry);
    // Widening as signed first keeps -1, no texture, as -1 when the result is cast back.
    return static_cast<uintptr_t>(static_cast<intptr_t>(m_texture));
}

// Takes the tallest glyph as the line height, or 0 when there are none. Run-time fonts use the
// height of the face instead.
void CFontZV::SetLineHeight()
{
    m_lineHeight = 0;
    for (const GlyphRecord* glyph : m_glyphs)
        if (glyph != nullptr)
            m_lineHeight = std::max<int32_t>(m_lineHeight, glyph->h);
}

// The reads follow the field order of the record and must not be rearranged. Glyphs and texture
// entry are not copied but point into the file, so its bytes must outlive the font. On failure an
// error has been reported and false is returned.
bool CFontZV::LoadFromChunk(const ByteReader& gameFile, uint32_t recordOffset)
{
    Clear();
    // A copy of the reader, so that seeking here does not move the caller's position.
    ByteReader file = gameFile;
    const bool floatSize = g_GeneralSettings.formatVersion >= kFloatSizeFormat;
    if (!file.Seek(recordOffset)) {
        Form_LoadError("font record at %u lies outside the file", recordOffset);
        return false;
    }
    file.U32(); // the asset name, read by the table
    const uint32_t faceOffset = file.U32();
    // The sign of a float size is dropped, so -12 gives 12.
    if (floatSize)
        m_size = std::fabs(file.F32());
    else
        m_size = static_cast<float>(file.I32());
    m_bold = file.U32() != 0;
    m_italic = file.U32() != 0;
    // Packs three values, taken apart below: 0x04010020 means first character 32, charset 1 and an
    // antialias byte of 4, stored as 3. A zero charset or antialias byte leaves the member as it
    // was.
    const uint32_t firstWord = file.U32();
    m_last = file.I32();
    const uint32_t entryOffset = file.U32();
    m_scaleX = file.F32();
    m_scaleY = file.F32();
    if (floatSize) {
        m_ascenderOffset = file.I32();
        m_ascender = file.I32();
    }
    const uint32_t glyphCount = file.Count(4);
    // One test covers all the reads above, before glyphCount is used to size the vector.
    if (!file.Ok()) {
        Form_LoadError("font record at %u or its glyph count runs past the file", recordOffset);
        return false;
    }
    m_first = static_cast<int32_t>(firstWord & 0xFFFF);
    if (const uint32_t charset = (firstWord >> 16) & 0xFF; charset != 0)
        m_charset = static_cast<int32_t>(charset);
    if (const uint32_t antialias = firstWord >> 24; antialias != 0)
        m_antialias = static_cast<int32_t>(antialias) - 1;

    if (entryOffset != 0) {
        if (!file.Fits(entryOffset, sizeof(TexturePageEntry))) {
            Form_LoadError("font record at %u: its texture entry at %u lies outside the file", recordOffset,
                           entryOffset);
            return false;
        }
        m_pageEntry = reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(file.Data()) + entryOffset);
        const TexturePageEntry entry = TexturePageEntry_Read(m_pageEntry);
        m_textureWidth = entry.width;
        m_textureHeight = entry.height;
    }

    m_glyphs.assign(glyphCount, nullptr);
    for (uint32_t i = 0; i < glyphCount; ++i) {
        // An offset of 0 leaves a null entry, so the glyphs after it keep their indexes.
        const uint32_t offset = file.U32();
        if (offset == 0)
            continue;
        // Records are read in place as 16-bit fields, so they must be 2-byte aligned.
        int16_t pairs = -1;
        // The order matters: the fixed part must fit before its pair count is read, and a negative
        // count must be refused before the cast to size_t turns it into a huge one.
        if ((offset & 1) != 0 || !file.Fits(offset, sizeof(GlyphRecord)) ||
            !file.ReadAt(offset + offsetof(GlyphRecord, kerningCount), pairs) || pairs < 0 ||
            !file.Fits(offset + sizeof(GlyphRecord), size_t(pairs) * sizeof(KerningPair))) {
            Form_LoadError("font record at %u: glyph %u at %u (or its kerning pairs) does not fit the file",
                           recordOffset, i, offset);
            Clear();
            return false;
        }
        m_glyphs[i] = reinterpret_cast<GlyphRecord*>(const_cast<uint8_t*>(file.Data()) + offset);
    }
    SetLineHeight();
    const char* face = nullptr;
    if (!Form_ReadString(gameFile, faceOffset, &face, "font face name")) {
        Clear();
        return false;
    }
    m_name = face != nullptr ? face : "";
    return true;
}

CFontZV::CFontZV(const FontDescriptor& descriptor)
{
    m_texture = GR_Texture_CreateFromBlob(descriptor.png, descriptor.pngSize);
    const TextureEntry* texture = GR_Texture_Get(m_texture);
    // An image that could not be made gives a size of 0 by 0; the font is still built.
    const int32_t width = texture != nullptr ? texture->width : 0, height = texture != nullptr ? texture->height : 0;
    // Describes the whole texture as one page entry, so that drawing code can treat this font like
    // one from the game file.
    m_ownEntry = new TexturePageEntry{0,
                                      0,
                                      static_cast<int16_t>(width),
                                      static_cast<int16_t>(height),
                                      0,
                                      0,
                                      static_cast<int16_t>(width),
                                      static_cast<int16_t>(height),
                                      static_cast<int16_t>(width),
                                      static_cast<int16_t>(height),
                                      static_cast<int16_t>(m_texture)};
    m_pageEntry = m_ownEntry;
    m_textureWidth = width;
    m_textureHeight = height;
    m_size = static_cast<float>(descriptor.size);
    m_bold = descriptor.bold != 0;
    m_italic = descriptor.italic != 0;
    m_first = static_cast<int32_t>(descriptor.firstWord & 0xFFFF);
    if (const uint32_t charset = (descriptor.firstWord >> 16) & 0xFF; charset != 0)
        m_charset = static_cast<int32_t>(charset);
    if (const uint32_t antialias = descriptor.firstWord >> 24; antialias != 0)
        m_antialias = static_cast<int32_t>(antialias) - 1;
    m_last = descriptor.last;
    m_scaleX = descriptor.scaleX;
    m_scaleY = descriptor.scaleY;

    // The records and their pairs, copied into one block.
    size_t bytes = 0;
    // The sizes summed here must match the steps of the copying loop below, or that would run past
    // the block.
    for (int32_t i = 0; i < descriptor.glyphCount; ++i)
        bytes += sizeof(GlyphRecord) + size_t(descriptor.glyphs[i].header.kerningCount) * sizeof(KerningPair);
    // The extra byte keeps the request above zero for a descriptor without glyphs.
    m_glyphBlock = static_cast<uint8_t*>(std::calloc(1, bytes + 1));
    m_glyphOwner = Owner::OneBlock;
    uint8_t* at = m_glyphBlock;
    for (int32_t i = 0; i < descriptor.glyphCount; ++i) {
        const FontDescriptorGlyph& source = descriptor.glyphs[i];
        auto* glyph = reinterpret_cast<GlyphRecord*>(at);
        *glyph = source.header;
        if (source.header.kerningCount > 0)
            std::memcpy(glyph->Pairs(), source.pairs, size_t(source.header.kerningCount) * sizeof(KerningPair));
        // Kept in the descriptor's order, which must ascend by character for Lookup to work.
        m_glyphs.push_back(glyph);
        at += sizeof(GlyphRecord) + size_t(source.header.kerningCount) * sizeof(KerningPair);
    }
    m_name = descriptor.faceName;
    SetLineHeight();
}

CFontZV::CFontZV(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last)
{
    m_name = fileName != nullptr ? fileName : "";
    m_size = size;
    m_bold = bold;
    m_italic = italic;
    m_first = std::max(first, 0);
    // The range limits which characters get kerning pairs, not which get glyphs: BuildFromFace
    // makes records for all codes of the map below 0x10000.
    m_last = std::min(last, 255);
    m_charset = 0;
    // The same scale as the decoded antialias byte of a record, where it is stored one higher.
    // Lookup asks merely whether it is zero.
    m_antialias = g_FontAddAntialias ? 3 : 0;
    LoadFreeType();
}

// The table.

// FreeType starts with the first font made at run time.
void Font_Init()
{
    DestroyAll();
}

// All or nothing: one bad record destroys the fonts loaded so far. The old table is gone in either
// case.
bool Font_Load(const FormChunk& chunk)
{
    DestroyAll();
    ByteReader r = chunk.Body();
    const uint32_t count = r.Count(4);
    if (!r.Ok()) {
        Form_LoadError("the font count does not fit the chunk of %u bytes", chunk.length);
        return false;
    }
    // Filled with nulls first, so that DestroyAll can run at any point of the loop.
    s_fonts.assign(count, nullptr);
    s_names.resize(count);
    s_count = static_cast<int32_t>(count);
    const ByteReader file = chunk.File();
    for (uint32_t i = 0; i < count; ++i) {
        // An offset of 0 leaves an empty slot, which keeps the indexes of later fonts as the game
        // file numbers them.
        const uint32_t offset = r.U32();
        if (offset == 0)
            continue;
        auto font = std::make_unique<CFontZV>();
        uint32_t nameOffset = 0;
        const char* name = nullptr;
        // The asset name's offset is the first word of the record, which LoadFromChunk skips. The
        // unique_ptr deletes the font if any of the three steps fails.
        if (!file.ReadAt(offset, nameOffset) || !font->LoadFromChunk(file, offset) ||
            !Form_ReadString(file, nameOffset, &name, "font name")) {
            // Adds the general message just when none of the steps has reported a more exact one.
            if (!Form_LoadFailed())
                Form_LoadError("font record %u at %u lies outside the file", i, offset);
            DestroyAll();
            return false;
        }
        s_fonts[i] = font.release();
        s_names[i] = std::make_unique<std::string>(name != nullptr ? name : "");
    }
    return true;
}

// Textures go first, then the fonts with their faces, and the library last, as closing a face
// still needs it.
void Font_Shutdown()
{
    for (CFontZV* font : s_fonts)
        if (font != nullptr)
            font->FreeTexture();
    DestroyAll();
    FontFreeType_Done();
}

bool Font_Exists(int32_t index)
{
    return index >= 0 && index < s_count && s_fonts[static_cast<size_t>(index)] != nullptr;
}

CFontZV* Font_Data(int32_t index)
{
    return Font_Exists(index) ? s_fonts[static_cast<size_t>(index)] : nullptr;
}

// The pointer lasts until the font is deleted or the table rebuilt. Growing the table does not
// disturb it, because each string has its own allocation.
const char* Font_GetName(int32_t index)
{
    if (!Font_Exists(index) || s_names[static_cast<size_t>(index)] == nullptr)
        return "<undefined>";
    return s_names[static_cast<size_t>(index)]->c_str();
}

// Returns the lowest index whose name matches exactly, case included, so a later duplicate is not
// found; -1 when none matches.
int32_t Font_Find(const char* name)
{
    if (name == nullptr)
        return -1;
    for (int32_t i = 0; i < s_count; ++i)
        if (s_fonts[static_cast<size_t>(i)] != nullptr && s_names[static_cast<size_t>(i)] != nullptr &&
            *s_names[static_cast<size_t>(i)] == name)
            return i;
    return -1;
}

// The slot stays and s_count is unchanged, so the indexes of other fonts remain valid.
bool Font_Delete(int32_t index)
{
    if (!Font_Exists(index))
        return false;
    delete s_fonts[static_cast<size_t>(index)];
    s_fonts[static_cast<size_t>(index)] = nullptr;
    s_names[static_cast<size_t>(index)].reset();
    return true;
}

int32_t Font_CountUsed()
{
    return static_cast<int32_t>(
        std::count_if(s_fonts.begin(), s_fonts.begin() + s_count, [](const CFontZV* font) { return font != nullptr; }));
}

// Counts emptied slots too, which makes it the bound for walking indexes: with 5 fonts and one
// deleted it gives 5, and Font_CountUsed gives 4.
int32_t Font_Count()
{
    return s_count;
}

// The font is made before a slot is taken, so a failure uses up no index.
int32_t Font_Add(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last)
{
    auto* font = new CFontZV(fileName, size, bold, italic, first, last);
    if (!font->IsValid()) {
        delete font;
        return -1;
    }
    return Font_AddMade(font);
}

// Takes ownership of the font. Its name comes from the index, such as "__newfont7" for index 7.
int32_t Font_AddMade(CFontZV* font)
{
    const int32_t index = AppendSlot();
    s_fonts[static_cast<size_t>(index)] = font;
    s_names[static_cast<size_t>(index)] = std::make_unique<std::string>(NewFontName(index));
    return index;
}

// Takes ownership in either case: with an index outside the table the font is deleted, so the
// caller must not use it after false. The slot keeps its name.
bool Font_ReplaceMade(int32_t index, CFontZV* font)
{
    if (index < 0 || index >= s_count) {
        delete font;
        return false;
    }
    // An emptied slot may be refilled as well, since deleting null does nothing.
    delete s_fonts[static_cast<size_t>(index)];
    s_fonts[static_cast<size_t>(index)] = font;
    return true;
}
