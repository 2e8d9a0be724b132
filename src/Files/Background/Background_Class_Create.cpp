// Backgrounds made at run time: decoded from image bytes or files, and loaded ones copied into
// pixels of their own.

#include "Files/Background/Background_Class.h"

#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_TextureDraw.h"
#include "Files/Graphics_API/Image_GIF.h"
#include "Files/Graphics_API/Image_PNG.h"
#include "Files/Graphics_API/JPEG_Main.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/IO/LoadSave.h"
#include "Files/Platform/BitmapLoader.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
constexpr uint32_t kPlaceholderPixel = 0xFF0000FFu;

bool Starts(const uint8_t* data, size_t size, const char* magic, size_t length)
{
    return size >= length && std::memcmp(data, magic, length) == 0;
}
} // namespace

void CBackground::CreateFromPixels(const uint8_t* pixels, int32_t width, int32_t height, bool transparent, bool smooth,
                                   bool preload, bool copy)
{
    std::unique_ptr<BitmapLoader> loader = BitmapLoader::Create(pixels, width, height);
    std::unique_ptr<TBitmap> image = loader != nullptr ? loader->GetFrame(0) : nullptr;
    if (image != nullptr)
        CreateFromBitmap(image.get(), transparent, smooth, preload, copy);
}

void CBackground::CreateFromBitmap(IBitmap* image, bool transparent, bool smooth, bool preload, bool copy)
{
    Clear();
    m_transparent = transparent;
    m_smooth = smooth;
    m_preload = preload;
    m_width = image->GetWidth();
    m_height = image->GetHeight();
    const int32_t maximum = GR_D3D_GetMaxTextureSize();
    if (maximum > 0 && (m_width > maximum || m_height > maximum)) {
        DebugConsole.Output("Error creating background: image width or height exceeds maximum texture size of %d\n",
                            maximum);
        m_width = std::min(m_width, maximum);
        m_height = std::min(m_height, maximum);
        std::vector<uint32_t> fill(static_cast<size_t>(m_width) * static_cast<size_t>(m_height), kPlaceholderPixel);
        CreateFromPixels(reinterpret_cast<const uint8_t*>(fill.data()), m_width, m_height, transparent, smooth, preload,
                         true);
        return;
    }
    m_pBitmap.reset();
    m_pBitmap = copy ? std::make_unique<CBitmap32>(image, transparent, smooth, true)
                     : std::make_unique<CBitmap32>(image, transparent, smooth);
    CreateTexture();
    CreateOwnEntry();
}

bool CBackground::LoadJPEG(const uint8_t* data, size_t size, bool transparent, bool smooth, bool preload, bool copy)
{
    const DecodedImage image = ReadJPEG(data, size, Image_RuntimeLimits());
    if (image)
        CreateFromPixels(image.pixels.get(), image.width, image.height, transparent, smooth, preload, copy);
    return static_cast<bool>(image);
}

bool CBackground::LoadGIF(const uint8_t* data, size_t size, bool transparent, bool smooth, bool preload, bool copy)
{
    const DecodedImage image = ReadGIF(data, size, Image_RuntimeLimits());
    if (image)
        CreateFromPixels(image.pixels.get(), image.width, image.height, transparent, smooth, preload, copy);
    return static_cast<bool>(image);
}

bool CBackground::LoadPNG(const uint8_t* data, size_t size, bool transparent, bool smooth, bool preload, bool copy)
{
    const DecodedImage image = ReadPNG(data, size, false, Image_RuntimeLimits());
    if (image)
        CreateFromPixels(image.pixels.get(), image.width, image.height, transparent, smooth, preload, copy);
    return static_cast<bool>(image);
}

bool CBackground::LoadFromData(const uint8_t* data, size_t size, bool transparent, bool smooth, bool preload, bool copy)
{
    if (data == nullptr)
        return false;
    if (Starts(data, size, "\xFF\xD8\xFF", 3) && LoadJPEG(data, size, transparent, smooth, preload, copy))
        return true;
    if (Starts(data, size, "GIF8", 4) && LoadGIF(data, size, transparent, smooth, preload, copy))
        return true;
    return Starts(data, size, "\x89PNG", 4) && LoadPNG(data, size, transparent, smooth, preload, copy);
}

bool CBackground::LoadFromFile(const char* path, bool transparent, bool smooth, bool preload, bool copy)
{
    FreeTexture();
    int32_t size = 0;
    char* bytes =
        LoadSave_SaveFileExists(path) ? LoadSave_ReadSaveFile(path, &size) : LoadSave_ReadBundleFile(path, &size);
    if (bytes != nullptr && size > 0 &&
        !LoadFromData(reinterpret_cast<const uint8_t*>(bytes), static_cast<size_t>(size), transparent, smooth, preload,
                      copy))
        DebugConsole.Output("Failed to decode background data in %s\n", path);
    MemoryManager::Free(bytes);
    return true;
}

void CBackground::MakeBitmapFromPage()
{
    if (m_pBitmap != nullptr || m_pTPE == nullptr)
        return;
    TexturePageEntry entry = TexturePageEntry_Read(m_pTPE);
    TexturePage* page = GR_Texture_GetTexture(entry.texture);
    if (page == nullptr || entry.width <= 0 || entry.height <= 0)
        return;
    const int32_t scale = std::max(1, entry.cropWidth / entry.width);
    const int32_t width = std::max(1, entry.fullWidth / scale), height = std::max(1, entry.fullHeight / scale);
    std::unique_ptr<uint8_t[]> source(GR_D3D_ReadTexturePixels(page, entry.x, entry.y, entry.width, entry.height));
    if (source == nullptr)
        return;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    const int32_t left = entry.xOffset / scale, top = entry.yOffset / scale;
    for (int32_t y = 0; y < entry.height && top + y < height; ++y)
        for (int32_t x = 0; x < entry.width && left + x < width; ++x)
            if (top + y >= 0 && left + x >= 0)
                std::memcpy(&pixels[static_cast<size_t>((top + y) * width + left + x)],
                            source.get() + (static_cast<size_t>(y) * static_cast<size_t>(entry.width) + x) * 4, 4);
    std::unique_ptr<BitmapLoader> loader =
        BitmapLoader::Create(reinterpret_cast<const uint8_t*>(pixels.data()), width, height);
    std::unique_ptr<TBitmap> image = loader != nullptr ? loader->GetFrame(0) : nullptr;
    if (image == nullptr)
        return;
    m_pBitmap = std::make_unique<CBitmap32>(image.get(), false, false, true);
    if (!m_ownsEntry)
        m_pTPE = nullptr;
    CreateTexture();
    CreateOwnEntry();
    TexturePageEntry own = TexturePageEntry_Read(m_pTPE);
    own.cropWidth = static_cast<int16_t>(own.cropWidth * scale);
    own.cropHeight = static_cast<int16_t>(own.cropHeight * scale);
    own.fullWidth = own.cropWidth;
    own.fullHeight = own.cropHeight;
    TexturePageEntry_Write(m_pTPE, own);
}
