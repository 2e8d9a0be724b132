#pragma once
// Backend textures: a TexturePage keeps what is needed to (re)build its device texture at any time
// (the page blob of the game file, or CPU-side pixels), and makes the device texture lazily, the
// first time the page is bound or prefetched; a flush or a lost device drops it without losing the
// page. Pages are bound to the eight pixel stages, a 16 x 16 white page standing in for a missing one.

#include <cstdint>

// Page flags.
constexpr uint32_t TEXTURE_PAGE_NOT_SCALED = 2;
constexpr uint32_t TEXTURE_PAGE_MIPS_WANTED = 16;
constexpr uint32_t TEXTURE_PAGE_RESIDENT = 128;
constexpr uint32_t TEXTURE_PAGE_KEPT = 256;
constexpr uint32_t TEXTURE_PAGE_DEPTH = 512;

// Creation flags of GR_D3D_CreateTexturePage.
constexpr uint32_t TEXTURE_CREATE_RENDER_TARGET = 2;
constexpr uint32_t TEXTURE_CREATE_DEPTH = 4;
constexpr uint32_t TEXTURE_CREATE_MIPS = 32;
constexpr uint32_t TEXTURE_CREATE_KEPT = 64;

// Page format codes: 6 32-bit RGBA, 11 16-bit B5G6R5; 1 to 5 block-compressed, 9 and 10 float red.
constexpr int32_t TEXTURE_FORMAT_RGBA8 = 6;
constexpr int32_t TEXTURE_FORMAT_B5G6R5 = 11;

// Device flags.
constexpr uint32_t DEVICE_TEXTURE_NEEDS_RESOLVE = 1;
constexpr uint32_t DEVICE_TEXTURE_MULTISAMPLED = 2;
constexpr uint32_t DEVICE_TEXTURE_MIPPABLE = 4;
constexpr uint32_t DEVICE_TEXTURE_HAS_MIPS = 8;

// Magic words of the page blobs (the first four bytes read as a little-endian u32).
constexpr uint32_t PAGE_BLOB_RAW = 0x20574152;
constexpr uint32_t PAGE_BLOB_PNG = 0x474E5089;
constexpr uint32_t PAGE_BLOB_FIOQ = 0x716F6966;
constexpr uint32_t PAGE_BLOB_2ZOQ = 0x716F7A32;

// A page's objects on the device; owned by the page.
struct DeviceTexture {
    uint32_t texture;      // the device texture (0 when the device refused it)
    int32_t width, height; // as created
    uint32_t mipLevels;
    int32_t format; // page format code
    bool renderTarget;
    uint32_t flags; // DEVICE_TEXTURE_*
};

struct TexturePage {
    int32_t format;
    int32_t width, height;
    int32_t mipLimit;  // 0 = none; else the most extra mip levels
    int32_t textureId; // -1 until the texture table names the page
    uint32_t flags;    // TEXTURE_PAGE_*
    DeviceTexture* deviceTexture;
    uint8_t* pixelBuffer; // owned: width x height x 4 + 16 bytes, for pages made from pixels
    uint8_t* pixels;      // the pixels to upload (the pixel buffer), or null
    const uint8_t* blob;  // the page blob the page was made from, or null
    uint32_t blobSize;
    bool ownsBlob;     // a blob handed over by its maker (tracked allocator), freed with the page
    TexturePage* next; // every page, newest first
};

// What a page made from a blob or pixels reports: size, bits per texel, 0, format code.
struct TexturePageInfo {
    int32_t width, height, bitsPerTexel, reserved, format;
};

// Makes a page for a page blob without decoding its texels; null for bytes that are no page blob.
TexturePage* GR_D3D_CreateTextureFromPage(const uint8_t* blob, uint32_t size, TexturePageInfo* info, bool scalable);
// A page of its own pixels (padded to powers of two) or, with TEXTURE_CREATE_RENDER_TARGET, a render
// target of exactly the size asked for.
TexturePage* GR_D3D_CreateTexturePage(int32_t width, int32_t height, int32_t mipLimit, uint32_t creationFlags,
                                      int32_t format);
TexturePage* GR_D3D_CreateTexturePageFromPixels(const uint8_t* pixels, int32_t width, int32_t height,
                                                TexturePageInfo* info);
// Copies a width x height block of 32-bit pixels into the page's pixel buffer, repeating the last
// column and row into the padding, and uploads the buffer when the page is on the device.
bool GR_D3D_UpdateTexturePixels(TexturePage* page, int32_t width, int32_t height, const uint8_t* pixels);
// Uploads a rectangle (clipped to the page) of the pixel buffer.
bool GR_D3D_UpdateTextureRect(TexturePage* page, int32_t x, int32_t y, int32_t width, int32_t height);

// Mip modes: -1 none; 0 off; 1 on; 2 on for pages that want mips.
void SetupD3DTexture(TexturePage* page, int32_t mipMode);
void GR_D3D_EnsureTexture(TexturePage* page, bool resolve, int32_t mipMode);
void GR_D3D_ReleaseDeviceTexture(TexturePage* page);
// Drops the page's device texture; it is rebuilt at its next use.
void GR_D3D_EvictTexture(TexturePage* page);
void GR_D3D_PrefetchTexture(TexturePage* page);
void GR_D3D_FreeTexture(TexturePage* page);
// Binds a page (null: the default texture) to a pixel stage 0..7.
void GR_D3D_SetTexture(int32_t stage, TexturePage* page);
void GR_D3D_BindTexture(int32_t stage, TexturePage* page, bool force);
TexturePage* GR_D3D_GetBoundTexture(int32_t stage);
// Every stage gets the default texture (device start and stop).
void GR_D3D_ResetTextureStages();
uint32_t GR_D3D_TextureSwapCount();
void GR_D3D_ResetTextureSwapCount();

void GR_D3D_CreateDefaultTexture();
void GR_D3D_FreeDefaultTextures();
void GR_D3D_RecreateDefaultTextures();
TexturePage* GR_D3D_GetDefaultTexture();

// The largest texture dimension the device takes (2048 until a device sets it).
int32_t GR_D3D_ComputeMaxTextureSize();
int32_t GR_D3D_GetMaxTextureSize();

// Uploads of the pixel buffer to the page's device texture: all of it, or a rectangle inside it.
void GR_D3D_UploadPagePixels(TexturePage* page);
void GR_D3D_UploadPageRect(TexturePage* page, int32_t x, int32_t y, int32_t width, int32_t height);

// The first page of the global list (newest first).
TexturePage* GR_D3D_FirstTexturePage();

// The texture debug-message level: 1 names pages of texture groups as they go on and off the
// device, 2 every page.
extern int32_t g_TextureDebugMessages;
