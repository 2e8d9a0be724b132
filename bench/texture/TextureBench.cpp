// Texture pages headless on the OpenGL device: putting a 2048 x 2048 page on the device from each
// blob format (decode and upload, without and with mip levels), and drawing 10,000 quads of one
// page entry per frame into a 1024 x 768 target through the texture-drawing routines. Each timed
// step ends by reading a pixel back, so the time includes the device's work. Prints milliseconds.

#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "common/HeadlessDevice.h"
#include "support/GameFileBuilder_PackedPage.h"
#include "support/GameFileBuilder_Texture.h"

#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {
constexpr uint32_t kWidth = 1024, kHeight = 768;
constexpr int kPage = 2048;
constexpr int kQuads = 10000;
constexpr int kRepeats = 5, kFrames = 40;

// Runs the step once untimed and waits for the device, so first-use costs and work still queued
// stay off the clock. The second wait comes once, after the last repeat, and counts in the time;
// the result is the mean per repeat.
double Milliseconds(const std::function<void()>& step, int repeats)
{
    step();
    zvbench::WaitForDevice();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; i++)
        step();
    zvbench::WaitForDevice();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / repeats;
}

// A page with soft gradients and hard-edged shapes, as sprite sheets have.
std::vector<uint8_t> PageTexels()
{
    std::vector<uint8_t> texels(static_cast<size_t>(kPage) * kPage * 4);
    for (int y = 0; y < kPage; y++)
        for (int x = 0; x < kPage; x++) {
            uint8_t* t = &texels[(static_cast<size_t>(y) * kPage + x) * 4];
            // Squares of 64 x 64 in diagonal bands, one in three a shape: x = 128, y = 64 gives 2
            // + 1 = 3, a shape, while x = 64, y = 0 gives 1, background.
            const bool shape = ((x / 64) + (y / 64)) % 3 == 0;
            // The largest coordinate gives 2047 / 8 = 255, so the gradient spans the byte without
            // wrapping.
            t[0] = static_cast<uint8_t>(x / 8);
            t[1] = static_cast<uint8_t>(y / 8);
            t[2] = shape ? 255 : static_cast<uint8_t>((x ^ y) & 0x3F);
            // Outside the shapes alpha switches between 0 and 255 every 32 columns, so the page
            // has hard edges in alpha too.
            t[3] = shape ? 255 : static_cast<uint8_t>(((x / 32) % 2) * 255);
        }
    return texels;
}

std::vector<uint8_t> Png(const std::vector<uint8_t>& texels)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Output goes to memory: libpng hands back &out through png_get_io_ptr, and each chunk is
    // appended to it. The vector must therefore outlive the write calls below.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, kPage, kPage, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < kPage; y++)
        png_write_row(png, texels.data() + static_cast<size_t>(y) * kPage * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}
} // namespace

int main()
{
    const std::unique_ptr<host::GpuDevice> device = zvbench::StartHeadlessDevice("texture_bench", kWidth, kHeight);
    if (device == nullptr)
        return 1;

    const std::vector<uint8_t> texels = PageTexels();
    // The raw format takes 32-bit words. Copying the bytes keeps their order in memory, and
    // 16,777,216 bytes become 4,194,304 words.
    std::vector<uint32_t> words(texels.size() / 4);
    std::memcpy(words.data(), texels.data(), texels.size());
    // The four blobs hold the same picture, so the times differ by format alone. The raw one must
    // stay first, because the drawing part below takes formats[0].
    const struct {
        const char* name;
        std::vector<uint8_t> blob;
    } formats[] = {{"RAW ", RawPageBlob(kPage, kPage, words)},
                   {"PNG", Png(texels)},
                   {"fioq", EncodePackedPage(texels.data(), kPage, kPage)},
                   {"2zoq", EncodePackedPageBzip2(texels.data(), kPage, kPage)}};
    std::printf("2048 x 2048 page on the device (decode and upload), ms:\n");
    for (const auto& format : formats) {
        const int32_t id = GR_Texture_CreateFromBlob(format.blob.data(), static_cast<uint32_t>(format.blob.size()));
        TexturePage* page = GR_Texture_GetTexture(id);
        const double plain = Milliseconds(
            [&] {
                // Evicting first makes each repeat put the page on the device again; otherwise
                // later repeats could find it already there. The two measurements differ only in
                // the last argument of the ensure call.
                GR_D3D_EvictTexture(page);
                GR_D3D_EnsureTexture(page, true, 0);
            },
            kRepeats);
        const double mipped = Milliseconds(
            [&] {
                GR_D3D_EvictTexture(page);
                GR_D3D_EnsureTexture(page, true, 1);
            },
            kRepeats);
        std::printf("  %-5s %9zu bytes  %8.1f  with mip levels %8.1f\n", format.name, format.blob.size(), plain,
                    mipped);
        GR_Texture_Free(id);
    }

    const std::vector<uint8_t>& raw = formats[0].blob;
    const int32_t page = GR_Texture_CreateFromBlob(raw.data(), static_cast<uint32_t>(raw.size()));
    // The page id is narrowed to 16 bits here, so it has to fit an int16_t.
    TexturePageEntry entry{64, 64, 32, 32, 0, 0, 32, 32, 32, 32, static_cast<int16_t>(page)};
    const double entries = Milliseconds(
        [&] {
            // Steps of 37 and 53 scatter the quads: i = 27 gives x = 999 % 992 = 7. The ranges
            // stop 32 short of the target's edges, so an unturned 32 x 32 quad stays inside. The
            // pair of positions repeats only after 22,816 quads, more than one frame draws.
            for (int i = 0; i < kQuads; i++)
                GR_Texture_DrawTPE(&entry, 0, 0, static_cast<float>((i * 37) % (kWidth - 32)),
                                   static_cast<float>((i * 53) % (kHeight - 32)), 1, 1, 0, 0xFFFFFF, 1);
            GR_D3D_Flush();
        },
        kFrames);
    const double turned = Milliseconds(
        [&] {
            // Same positions as above, with 16, 16 (half the entry's size) and an angle of 0.5, so
            // the gap between the two figures is the cost of turning.
            for (int i = 0; i < kQuads; i++)
                GR_Texture_DrawTPE(&entry, 16, 16, static_cast<float>((i * 37) % (kWidth - 32)),
                                   static_cast<float>((i * 53) % (kHeight - 32)), 1, 1, 0.5f, 0xFFFFFF, 1);
            GR_D3D_Flush();
        },
        kFrames);
    std::printf("%d quads of one page entry per frame, ms: %.2f plain, %.2f turned\n", kQuads, entries, turned);
    // Pages are freed while the device still runs; the device object itself goes last, when main
    // returns.
    GR_Texture_FreeAll();
    GR_D3D_StopDevice();
    return 0;
}
