/*
 * Draws the splash image from a PNG whose bytes are read from the bundle once and kept until a
 * negative index frees them. DrawSplash takes the image size from the PNG header and the
 * back-buffer size from the registered renderer, has Splash_Letterbox fit one into the other, and
 * passes the rectangle on in pixels. Without a renderer that can do both jobs it returns before
 * reading the file.
 */
#include "Files/Runner/Runner_Splash.h"

#include "Files/Support/LoadSave.h"
#include "Host/Os/Clock.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace {
constexpr char kSplashFile[] = "splash.png";
constexpr int64_t kSplashWaitMicroseconds = 500000;

unsigned char* s_splashData = nullptr;
int32_t s_splashSize = 0;
int32_t s_drawCount = 0;
SplashRenderer s_renderer{};
bool s_hasRenderer = false;

uint32_t ReadBigEndian32(const unsigned char* bytes)
{
    // Each byte is widened before its shift, so a top byte of 0x80 or more cannot reach an int's
    // sign bit. Bytes 0, 0, 1, 0 give 256.
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}
} // namespace

SplashRect Splash_Letterbox(int32_t backWidth, int32_t backHeight, int32_t imageWidth, int32_t imageHeight)
{
    SplashRect rect{0.0f, 0.0f, 1.0f, 1.0f};
    if (imageHeight == 0 || backHeight == 0)
        return rect;
    float imageAspect = static_cast<float>(imageWidth) / static_cast<float>(imageHeight);
    float backAspect = static_cast<float>(backWidth) / static_cast<float>(backHeight);
    // A 1024 x 768 image on a 1920 x 1080 buffer: 1.333 / 1.778 = 0.75, so left is 0.125 and right
    // 0.875.
    if (backAspect > imageAspect) {
        rect.left = (1.0f - imageAspect / backAspect) / 2.0f;
        rect.right = 1.0f - rect.left;
    } else if (imageAspect > backAspect) {
        rect.top = (1.0f - backAspect / imageAspect) / 2.0f;
        rect.bottom = 1.0f - rect.top;
    }
    return rect;
}

bool Splash_ImageSize(const unsigned char* png, size_t size, int32_t* width, int32_t* height)
{
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 24 bytes cover the signature, the first chunk's length and type, and the width and height at
    // 16 and 20.
    if (png == nullptr || size < 24 || std::memcmp(png, kSignature, sizeof kSignature) != 0 ||
        std::memcmp(png + 12, "IHDR", 4) != 0)
        return false;
    uint32_t w = ReadBigEndian32(png + 16);
    uint32_t h = ReadBigEndian32(png + 20);
    if (w == 0 || h == 0 || w > INT32_MAX || h > INT32_MAX)
        return false;
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return true;
}

void Splash_SetRenderer(const SplashRenderer* renderer)
{
    s_hasRenderer = renderer != nullptr;
    s_renderer = renderer != nullptr ? *renderer : SplashRenderer{};
}

bool SplashWanted()
{
    return LoadSave_BundleFileExists(kSplashFile);
}

void DrawSplash(int32_t index)
{
    if (index < 0) {
        MemoryManager::Free(s_splashData);
        // Null makes the next drawing read the file again.
        s_splashData = nullptr;
        s_splashSize = 0;
        if (s_hasRenderer && s_renderer.freeTexture != nullptr)
            s_renderer.freeTexture();
        return;
    }
    if (!s_hasRenderer || s_renderer.backBufferSize == nullptr || s_renderer.draw == nullptr)
        return;
    if (s_splashData == nullptr)
        s_splashData = reinterpret_cast<unsigned char*>(LoadSave_ReadBundleFile(kSplashFile, &s_splashSize));
    if (s_splashData == nullptr)
        return;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    int32_t backWidth = 0;
    int32_t backHeight = 0;
    if (!Splash_ImageSize(s_splashData, static_cast<size_t>(s_splashSize), &imageWidth, &imageHeight) ||
        !s_renderer.backBufferSize(&backWidth, &backHeight))
        return;
    SplashRect area = Splash_Letterbox(backWidth, backHeight, imageWidth, imageHeight);
    float w = static_cast<float>(backWidth);
    float h = static_cast<float>(backHeight);
    s_renderer.draw(s_splashData, static_cast<size_t>(s_splashSize), backWidth, backHeight,
                    SplashRect{w * area.left, h * area.top, w * area.right, h * area.bottom});
    // The first drawing does not wait; five drawings wait four times, 4 x 0.5 s = 2 s.
    if (s_drawCount > 0)
        Timing_Sleep(kSplashWaitMicroseconds, false);
    ++s_drawCount;
}
