#pragma once
// The image a texture-page entry draws, read back from its page into a bitmap of its own, for copies
// of game-file sprites and backgrounds that must own their pixels.

#include <cstdint>
#include <memory>

class CBitmap32;
struct TexturePageEntry;

// How many times smaller the page stores the image: crop width / stored width, truncated; at least
// 1 (a crop narrower than the stored image counts as unshrunk).
int32_t TexturePageEntry_Scale(const TexturePageEntry& entry);

// The full image at the stored size: (full size / scale) pixels, clear but for the stored pixels at
// the offsets / scale. Null when the entry stores nothing or its page cannot be read.
std::unique_ptr<CBitmap32> GR_Texture_ReadEntryImage(const TexturePageEntry& entry);

// An entry made over such an image draws at the size the page's entry did: its crop grows by the
// scale and its full size becomes the crop.
void TexturePageEntry_ScaleUp(void* entry, int32_t scale);
