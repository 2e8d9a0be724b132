#pragma once
// A background: an image asset that rooms and tilemaps draw from. A loaded one draws from its
// texture-page entry in the game file; one made at run time owns its pixels, a texture made from them
// and an entry covering that texture. A background with tile-set fields is a tile set.

#include <cstddef>
#include <cstdint>
#include <memory>

class ByteReader;
class CBitmap32;
class IBitmap;
struct TexturePageEntry;

// What a background draws from: its page entry when it has one, else its texture id.
struct BackgroundTexture {
    TexturePageEntry* entry = nullptr; // may be unaligned: read it with TexturePageEntry_Read
    int32_t textureId = -1;
};

class CBackground {
public:
    CBackground();
    ~CBackground();
    CBackground(const CBackground&) = delete;
    CBackground& operator=(const CBackground&) = delete;

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    bool GetTransparent() const { return m_transparent; }
    bool GetSmooth() const { return m_smooth; }
    bool GetPreload() const { return m_preload; }

    // Fills the record from a "BGND" entry of the file; the tile-set fields are read
    // only with withTileSet. False, with a load error naming the background, when the entry, its
    // name, its page entry or its tile table does not lie in the file.
    bool LoadFromChunk(const ByteReader& file, uint32_t entryOffset, bool withTileSet, const char** name);

    // Back to an empty record, freeing its bitmap, its own entry and its texture.
    void Clear();

    // The image tile that tile index and frame show: entry [index x frames + frame] of the tile
    // table (a negative frame reaches back into the tile before); 0 (nothing drawn) outside it.
    uint32_t TileId(uint32_t index, int64_t frame) const;

    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_transparent = false;
    bool m_smooth = false;
    bool m_preload = false;
    int32_t m_textureId = -1;
    std::unique_ptr<CBitmap32> m_pBitmap;
    TexturePageEntry* m_pTPE = nullptr;
    bool m_ownsEntry = false;

    // Tile-set fields; all zero for a background that has none.
    uint32_t m_tileWidth = 0;
    uint32_t m_tileHeight = 0;
    uint32_t m_tileBorderX = 0;
    uint32_t m_tileBorderY = 0;
    uint32_t m_tileColumns = 0;
    uint32_t m_framesPerTile = 0;
    uint32_t m_tileCount = 0;
    int64_t m_frameTime = 0;
    const uint8_t* m_pTileIds = nullptr; // tile count x frames u32 values in the game data (unaligned)
};

// Background_GetTexture: the record's page entry, else its texture id.
BackgroundTexture Background_GetTexture(const CBackground* background);
