#pragma once
// stand-in: the least of the background table that rooms read: a background's image size. Backgrounds are
// not loaded from the game file yet; code that needs one adds it to the table.

#include <cstdint>

class CBackground {
public:
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }

    int32_t m_width = 0;
    int32_t m_height = 0;
    // Tile-set fields that tilemaps read: tile size in pixels and the number of tiles.
    int32_t m_tileWidth = 0;
    int32_t m_tileHeight = 0;
    int32_t m_tileCount = 0;
};

// The background or null (index outside the table or empty slot).
CBackground* Background_Data(int32_t index);
bool Background_Exists(int32_t index);
// Appends a background, which the table then owns; returns its index.
int32_t Background_Add(CBackground* background);
// Deletes every background and empties the table.
void Background_Clear();
// Sets up the textures of the built-in backgrounds once the device has started; there is no
// graphics device yet, so there is nothing to make.
void Background_InitTextures();
