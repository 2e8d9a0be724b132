#pragma once
// Stock images: the built-in image block the program carries (particle shapes, the debug overlay's
// image, a further particle texture and a splash picture), and the game file's "EMBI" chunk, which
// names texture-page entries of the game file.

#include <cstdint>

struct FormChunk;
struct TexturePage;

// Built-in image block: u32 count, then count {u32 size, u32 offset from the block's start}, then
// the page blobs.
void GR_RegisterEmbeddedImages(const uint32_t* block);
// Registers the block that source makes when an image is first asked for: a run that never uses
// one never makes it.
void GR_RegisterEmbeddedImageSource(const uint32_t* (*source)());
// The block this program carries, made once.
const uint32_t* GR_BuiltInImageBlock();
const uint8_t* GR_GetEmbeddedImage(int32_t index);
uint32_t GR_GetEmbeddedImageSize(int32_t index);
int32_t GR_GetEmbeddedImageCount();
// A page for built-in image index (scalable); null outside the table.
TexturePage* GR_CreateEmbeddedImageTexture(int32_t index);
bool GR_IsEmbeddedImageData(const void* pointer);

struct EmbeddedImage {
    const char* name;     // null when the record has none
    const uint8_t* entry; // the TexturePageEntry in the game file, or null
};
// The chunk loader: false for a version other than 1, leaving the table as it was.
bool EMBI_Load(const FormChunk& chunk);
// The first record named exactly so or, when partial, whose name contains the text.
const EmbeddedImage* EMBI_FindByName(const char* name, bool partial);
void EMBI_Free();
