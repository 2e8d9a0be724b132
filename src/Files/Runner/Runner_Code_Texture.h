#pragma once
// The texture pages of the game file ("TXTR"): one texture per page, and the texture-page
// entries ("TPAG") rewritten from page numbers to texture ids. The page blobs stay in the game
// file; making device textures from them is the graphics device's, which records each page here
// until it takes them over.

#include <cstdint>

// One page as the texture loader made it: its blob in the game file (null when the entry has
// none), the blob's size, bit 0 of the entry's flags, and the page attribute (0 for none).
struct TexturePageBlob {
    const uint8_t* blob;
    uint32_t size;
    bool flag;
    uint32_t attribute;
};

// Makes the texture id table from the chunk, one id per page entry in entry order, then gives
// every texture-page entry the id of its page, wherever "TPAG" stands in the file. An entry whose
// page number is out of range keeps it ("what!!!!" on the debug console). Bad offsets or sizes
// fail the load with Form_LoadError.
bool TXTR_Load(uint8_t* body, uint32_t length, uint8_t* data);
// The texture id table: its count, and the id of page entry i (-1 outside the table).
int32_t TXTR_TextureCount();
int32_t TXTR_TextureId(int32_t page);
// The page behind a texture id, or null.
const TexturePageBlob* TXTR_GetPage(int32_t textureId);
// Forgets the pages, which point into a game file that is about to be freed.
void TXTR_Free();
