#pragma once
// The texture pages of the game file ("TXTR"): one texture id per page record, in record order, and
// the texture-page entries ("TPAG") rewritten from page numbers to texture ids. The page blobs stay
// in the game file; the device textures are made from them at first use.

#include <cstdint>

struct FormChunk;

// Makes a texture from each page record and keeps the page-number-to-id map, then gives every
// texture-page entry the id of its page, wherever "TPAG" stands in the file (an entry listed twice
// is rewritten once), and lets the texture groups take the map. An entry whose page number is out
// of range keeps it ("what!!!!" on the debug console). Offsets, sizes and blobs that do not fit,
// and blobs that are no page blob, fail the load with Form_LoadError naming the page.
bool TXTR_Load(const FormChunk& chunk);
// Forgets the map, which belongs to a game file that is about to be freed.
void TXTR_Free();
