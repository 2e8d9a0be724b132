// A background record's loading from the game file and its texture.

#include "Files/Background/Asset/Background_Class.h"

#include "Files/GameFile/GameFile_Form.h"
#include "Files/Graphics_API/Graphics_Bitmap32.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Background/Background_Textures.h"

#include <cstring>

namespace {
// Records of a lower version are loaded as plain backgrounds, without reading any tile-set field.
constexpr uint32_t kTileSetVersion = 2;
// Distance from the start of a record to its tile table: six u32 header fields (24 bytes), eight
// u32 tile-set words (32) and the 64-bit frame time (8) make 64 bytes, 0x40.
constexpr uint32_t kTileTableOffset = 0x40;

// Returns false so that a caller can report and fail in one return statement.
bool LoadFail(const char* name, const char* what)
{
    Form_LoadError("background %s: %s", name, what);
    return false;
}
} // namespace

CBackground::CBackground() = default;

// The page entry is a raw pointer and the texture a bare id, so neither would be released by the
// members' own destructors.
CBackground::~CBackground()
{
    Clear();
}

// A null background gives the default result: no entry and texture id -1.
BackgroundTexture Background_GetTexture(const CBackground* background)
{
    BackgroundTexture texture;
    if (background == nullptr)
        return texture;
    if (background->m_pTPE != nullptr)
        texture.entry = background->m_pTPE;
    else
        texture.textureId = background->m_textureId;
    return texture;
}

// Fields are read in file order and checked together with one Ok() before any of them is used. The
// tile-set fields follow the header directly, so the same reader carries on into them.
bool CBackground::LoadFromChunk(const ByteReader& file, uint32_t entryOffset, bool withTileSet, const char** name)
{
    Clear();
    ByteReader r = file.At(entryOffset);
    const uint32_t nameOffset = r.U32();
    const bool transparent = r.U32() != 0;
    const bool smooth = r.U32() != 0;
    const bool preload = r.U32() != 0;
    const uint32_t entryAt = r.U32();
    const uint32_t version = r.U32();
    // The name has not been looked up yet, so the error can only show "?".
    if (!r.Ok())
        return LoadFail("?", "the record does not lie in the file");
    // An entry without a name offset is named "".
    *name = nameOffset != 0 ? file.CStringAt(nameOffset) : "";
    if (*name == nullptr)
        return LoadFail("?", "the name does not lie in the file");
    if (entryAt != 0) {
        if (!file.Fits(entryAt, sizeof(TexturePageEntry)))
            return LoadFail(*name, "the texture-page entry does not lie in the file");
        // Points into the file's own bytes. m_ownsEntry stays false, so Clear will not delete it,
        // and those bytes must outlive the record.
        m_pTPE = reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(file.Data()) + entryAt);
        const TexturePageEntry entry = TexturePageEntry_Read(m_pTPE);
        m_width = entry.fullWidth;
        m_height = entry.fullHeight;
    }
    m_transparent = transparent;
    m_smooth = smooth;
    m_preload = preload;
    if (!withTileSet || version < kTileSetVersion)
        return true;
    m_tileWidth = r.U32();
    m_tileHeight = r.U32();
    m_tileBorderX = r.U32();
    m_tileBorderY = r.U32();
    m_tileColumns = r.U32();
    m_framesPerTile = r.U32();
    m_tileCount = r.U32();
    // This word is not kept, but it has to be read to bring the reader to the frame time.
    r.U32();
    m_frameTime = r.I64();
    if (!r.Ok())
        return LoadFail(*name, "the tile-set fields run past the end of the file");
    const uint64_t idBytes = uint64_t{m_tileCount} * m_framesPerTile * 4;
    if (!file.Fits(size_t{entryOffset} + kTileTableOffset, idBytes))
        return LoadFail(*name, "the tile table runs past the end of the file");
    // The ids are not copied either: the record reads them from the file's bytes.
    m_pTileIds = file.Data() + entryOffset + kTileTableOffset;
    return true;
}

uint32_t CBackground::TileId(uint32_t index, int64_t frame) const
{
    // A frame past the last would run on into the next tile's ids, so it is refused here; the
    // range check below would not catch it.
    if (m_pTileIds == nullptr || frame >= int64_t{m_framesPerTile})
        return 0;
    // With 4 frames per tile, index 3 and frame -1 give 3 x 4 - 1 = 11, the last frame of tile 2.
    // Index 0 and frame -1 give -1, which the next check turns into 0.
    const int64_t at = int64_t{index} * m_framesPerTile + frame;
    if (at < 0 || at >= int64_t{m_tileCount} * m_framesPerTile)
        return 0;
    uint32_t id = 0;
    // Copied byte by byte because the table may be unaligned.
    std::memcpy(&id, m_pTileIds + static_cast<size_t>(at) * 4, sizeof id);
    return id;
}

void Background_CreateTexture(CBackground& background)
{
    // Frees the previous texture first, as its id is about to be overwritten. A record without a
    // bitmap ends with -1.
    if (background.m_textureId >= 0)
        GR_Texture_Free(background.m_textureId);
    background.m_textureId =
        background.m_pBitmap != nullptr ? GR_Texture_CreateFromBitmap(background.m_pBitmap.get()) : -1;
    if (background.m_preload && background.m_textureId >= 0)
        GR_Texture_Preload(background.m_textureId);
}

void Background_CreateOwnEntry(CBackground& background)
{
    // An entry the record does not own lies in the game file and stays in use as it is.
    if (background.m_pTPE != nullptr && !background.m_ownsEntry)
        return;
    // An earlier own entry is rebuilt, since it holds the old texture id and size.
    if (background.m_ownsEntry)
        delete background.m_pTPE;
    // Without a bitmap the entry covers nothing.
    const auto width = static_cast<int16_t>(background.m_pBitmap != nullptr ? background.m_pBitmap->GetWidth() : 0);
    const auto height = static_cast<int16_t>(background.m_pBitmap != nullptr ? background.m_pBitmap->GetHeight() : 0);
    // The image covers its whole texture: a 64 x 32 bitmap gives offsets of 0 and 64 x 32 for all
    // three sizes, then the texture id.
    background.m_pTPE = new TexturePageEntry{
        0, 0, width, height, 0, 0, width, height, width, height, static_cast<int16_t>(background.m_textureId)};
    background.m_ownsEntry = true;
}

void Background_FreeTexture(CBackground& background)
{
    if (background.m_textureId >= 0)
        GR_Texture_Free(background.m_textureId);
    // With the id at -1 a second call does nothing. Background_Free relies on this, because
    // deleting the records afterwards comes through here again by way of Clear.
    background.m_textureId = -1;
}

void CBackground::Clear()
{
    m_pBitmap.reset();
    m_width = m_height = 0;
    m_transparent = m_smooth = m_preload = false;
    // Tested before the flag is reset below; a shared entry is part of the file's data and must
    // not be deleted.
    if (m_ownsEntry)
        delete m_pTPE;
    m_pTPE = nullptr;
    m_ownsEntry = false;
    Background_FreeTexture(*this);
    m_tileWidth = m_tileHeight = m_tileBorderX = m_tileBorderY = m_tileColumns = 0;
}
