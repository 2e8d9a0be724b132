// Background records given pixels while the game runs: image files and bytes decoded, pixels and
// bitmaps made into the record's bitmap, texture and own entry.

#include "Files/Background/Background_Create.h"

#include "Files/Background/Asset/Background_Class.h"
#include "Files/Background/Background_Textures.h"
#include "Files/Base/Console.h"
#include "Files/Graphics_API/Graphics_Bitmap32.h"
#include "Files/Graphics_API/Image_Decode.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/Platform/BitmapLoader.h"
#include "Files/Support/LoadSave.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <memory>

namespace {
// What stands in for an image too large for a texture (0xFF0000FF once made a bitmap).
constexpr uint32_t kPlaceholderColour = 0xFF0000;

// An empty decode result ends the test before the record is touched, so a failed decode leaves the
// old image in place.
bool LoadDecoded(CBackground& background, const DecodedImage& image, bool transparent, bool smooth, bool preload,
                 bool copy)
{
    return image && Background_CreateFromPixels(background, image.pixels.get(), image.width, image.height,
                                                transparent, smooth, preload, copy);
}

// Names the format itself instead of letting the first bytes decide, as Background_LoadFromData
// does.
bool LoadAs(ImageFormat format, CBackground& background, const uint8_t* data, size_t size, bool transparent,
            bool smooth, bool preload, bool copy)
{
    return LoadDecoded(background, Image_DecodeAs(format, data, size), transparent, smooth, preload, copy);
}
} // namespace

bool Background_LoadFromFile(CBackground& background, const char* name, bool transparent, bool smooth, bool preload,
                             bool copy)
{
    int32_t size = 0;
    char* bytes = LoadSave_ReadGameFile(name, &size);
    // A missing file and an empty one both fail here, before any decoding.
    const bool loaded = bytes != nullptr && size > 0 &&
                        Background_LoadFromData(background, reinterpret_cast<const uint8_t*>(bytes),
                                                static_cast<size_t>(size), transparent, smooth, preload, copy);
    // Freed only after the decoder has read the bytes, and on success and failure alike.
    MemoryManager::Free(bytes);
    // One message covers an unreadable, an empty and an undecodable file. A null name is printed
    // as "", since %s must not be given null.
    if (!loaded)
        DebugConsole.Output("Failed to decode background data in %s\n", name != nullptr ? name : "");
    return loaded;
}

bool Background_LoadFromData(CBackground& background, const uint8_t* data, size_t size, bool transparent, bool smooth,
                             bool preload, bool copy)
{
    return LoadDecoded(background, Image_Decode(data, size), transparent, smooth, preload, copy);
}

bool Background_LoadJPEG(CBackground& background, const uint8_t* data, size_t size, bool transparent, bool smooth,
                         bool preload, bool copy)
{
    return LoadAs(ImageFormat::JPEG, background, data, size, transparent, smooth, preload, copy);
}

bool Background_LoadGIF(CBackground& background, const uint8_t* data, size_t size, bool transparent, bool smooth,
                        bool preload, bool copy)
{
    return LoadAs(ImageFormat::GIF, background, data, size, transparent, smooth, preload, copy);
}

bool Background_LoadPNG(CBackground& background, const uint8_t* data, size_t size, bool transparent, bool smooth,
                        bool preload, bool copy)
{
    return LoadAs(ImageFormat::PNG, background, data, size, transparent, smooth, preload, copy);
}

// Wraps the pixels in a loader and takes its frame 0 as a bitmap. The record is not touched until
// that bitmap exists, which is why a refused size leaves it as it was.
bool Background_CreateFromPixels(CBackground& background, const uint8_t* pixels, int32_t width, int32_t height,
                                 bool transparent, bool smooth, bool preload, bool copy)
{
    const std::unique_ptr<BitmapLoader> loader = BitmapLoader::Create(pixels, width, height);
    const std::unique_ptr<TBitmap> image = loader != nullptr ? loader->GetFrame(0) : nullptr;
    if (image == nullptr)
        return false;
    Background_CreateFromBitmap(background, image.get(), transparent, smooth, preload, copy);
    return true;
}

void Background_CreateFromBitmap(CBackground& background, IBitmap* image, bool transparent, bool smooth, bool preload,
                                 bool copy)
{
    // Comes before Clear, so a null image leaves the record as it was.
    if (image == nullptr)
        return;
    // Frees the old bitmap, texture and own entry. It also resets the flags and the size, so those
    // can only be set after it.
    background.Clear();
    background.m_transparent = transparent;
    background.m_smooth = smooth;
    background.m_preload = preload;
    background.m_width = image->GetWidth();
    background.m_height = image->GetHeight();
    // Declared outside the block below because image may point at it, and it has to live until the
    // record's bitmap has been made.
    std::unique_ptr<TBitmap> placeholder;
    const int32_t largest = GR_D3D_GetMaxTextureSize();
    if (background.m_width > largest || background.m_height > largest) {
        DebugConsole.Output("Error creating background: image width or height exceeds maximum texture size of %d\n",
                            largest);
        // Each side is cut on its own: with a limit of 4096, a 5000 x 300 image becomes a 4096 x
        // 300 placeholder.
        background.m_width = std::min(background.m_width, largest);
        background.m_height = std::min(background.m_height, largest);
        placeholder = CBitmap32(background.m_width, background.m_height, kPlaceholderColour).CreateBitmap();
        image = placeholder.get();
        // With no placeholder either, the record is left empty instead of keeping a size without
        // an image.
        if (image == nullptr) {
            background.Clear();
            return;
        }
    }
    // The fourth constructor argument is what asks for 32-bit pixels to be kept with their alpha;
    // the shorter form converts them.
    background.m_pBitmap = copy ? std::make_unique<CBitmap32>(image, transparent, smooth, true)
                                : std::make_unique<CBitmap32>(image, transparent, smooth);
    // The texture comes first because the entry stores its id. The preload flag set above is read
    // here too.
    Background_CreateTexture(background);
    Background_CreateOwnEntry(background);
}
