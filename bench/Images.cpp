// Image decoding: a 2048 x 2048 texture page in each format the engine reads (PNG, the packed
// "fioq" and "2zoq" pages, JPEG, GIF), and the engine's PNG reader against a plain libpng decode of
// the same file into RGBA (the reader should stay within 1.5 times of it).

#include "Files/Graphics_API/Image_GIF.h"
#include "Files/Graphics_API/Image_PNG.h"
#include "Files/Graphics_API/JPEG_Main.h"
#include "Files/Graphics_API/PackedPage.h"
#include "support/GameFileBuilder_PackedPage.h"
#include "support/ImageFixtures.h"

#include <benchmark/benchmark.h>
#include <bzlib.h>
#include <png.h>

#include <cstdio>
#include <vector>

namespace {

// Draws one synthetic page, encodes it into each format and times only the decoding. Page is
// computed once and shared by the encoders, and each benchmark keeps its encoded file in a static,
// so neither drawing nor encoding is repeated when the library calls a benchmark again. The
// engine's readers go through Run, which checks the result, while the libpng and bzip2 references
// call their libraries directly. JPEG and GIF cannot carry the full RGBA page, so they get reduced
// copies of it.
constexpr int kSize = 2048;

// A page as packed by a texture packer: flat and transparent areas, gradients, a few repeated
// colours and some noise.
const std::vector<uint8_t>& Page()
{
    static const std::vector<uint8_t> pixels = [] {
        // Four bytes per pixel make 16777216 bytes; the cast to size_t comes first so that the
        // product is computed in that type.
        std::vector<uint8_t> p(static_cast<size_t>(kSize) * kSize * 4);
        for (uint32_t y = 0; y < kSize; y++)
            for (uint32_t x = 0; x < kSize; x++) {
                uint8_t* t = &p[(static_cast<size_t>(y) * kSize + x) * 4];
                // The page is split into 8 x 8 cells of 256 pixels. Pixel (300, 700) is in cell 1
                // + 2 * 8 = 17, and 17 % 4 = 1 selects the gradient. As 8 is a multiple of 4, the
                // row does not affect the choice, so each kind fills whole columns of cells.
                const uint32_t cell = (x / 256) + (y / 256) * 8;
                switch (cell % 4) {
                case 0: // transparent gap
                    t[0] = t[1] = t[2] = t[3] = 0;
                    break;
                case 1: // gradient
                    // The casts keep the low 8 bits, so the ramps start again every 256 pixels.
                    t[0] = static_cast<uint8_t>(x), t[1] = static_cast<uint8_t>(y), t[2] = static_cast<uint8_t>(x + y);
                    t[3] = 255;
                    break;
                case 2: // a few colours
                    // Red is 0, 100 or 200 and constant within blocks of 8 x 8 pixels: at (512,
                    // 8), (64 + 1) % 3 = 2 gives 200.
                    t[0] = static_cast<uint8_t>(((x / 8 + y / 8) % 3) * 100), t[1] = 40, t[2] = 200, t[3] = 255;
                    break;
                default: { // noise
                    // The noise depends only on the position, so the page and the encoded files
                    // are the same on each run.
                    const uint32_t v = (x * 2654435761u) ^ (y * 40503u) ^ (x * y);
                    t[0] = static_cast<uint8_t>(v), t[1] = static_cast<uint8_t>(v >> 8),
                    t[2] = static_cast<uint8_t>(v >> 16);
                    t[3] = 255;
                }
                }
            }
        return p;
    }();
    return pixels;
}

std::vector<uint8_t> EncodePng()
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kSize;
    image.height = kSize;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no output memory, libpng only reports the size needed; the second call does the
    // writing.
    png_image_write_to_memory(&image, nullptr, &size, 0, Page().data(), 0, nullptr);
    std::vector<uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, Page().data(), 0, nullptr);
    // The second call sets size to the number of bytes written, and the vector is cut to that
    // length.
    out.resize(size);
    return out;
}

std::vector<uint8_t> EncodeJpeg()
{
    std::vector<uint8_t> rgb(static_cast<size_t>(kSize) * kSize * 3);
    for (size_t i = 0; i < static_cast<size_t>(kSize) * kSize; i++)
        for (int c = 0; c < 3; c++)
            rgb[i * 3 + c] = Page()[i * 4 + c];
    return zvtest::MakeJpeg(kSize, kSize, 3, rgb, 90);
}

// The page's red channel as the indices into a palette of 256 colours.
std::vector<uint8_t> EncodeGif()
{
    zvtest::GifRecipe recipe;
    recipe.width = recipe.height = kSize;
    recipe.indices.resize(static_cast<size_t>(kSize) * kSize);
    for (size_t i = 0; i < recipe.indices.size(); i++)
        recipe.indices[i] = Page()[i * 4];
    // A red value can be any byte, so all 256 entries are needed. Entry 40 is (40, 215, 24), as
    // 280 wraps to 24.
    for (int i = 0; i < 256; i++)
        recipe.palette.insert(recipe.palette.end(),
                              {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7)});
    return zvtest::MakeGif(recipe);
}

// The decoded image lives for one round, so freeing its pixels is part of the measured time. A
// failed decode marks the benchmark as failed with the decoder's message, so a broken reader does
// not pass for a fast one.
template <typename Decode> void Run(benchmark::State& state, const std::vector<uint8_t>& file, Decode decode)
{
    for (auto _ : state) {
        DecodedImage image = decode(file);
        if (!image)
            state.SkipWithError(image.error.c_str());
        benchmark::DoNotOptimize(image.pixels.get());
    }
    state.counters["file_bytes"] = static_cast<double>(file.size());
}

void BM_ReadPNG(benchmark::State& state)
{
    static const std::vector<uint8_t> file = EncodePng();
    Run(state, file, [](const std::vector<uint8_t>& f) { return ReadPNG(f.data(), f.size(), true); });
}

// The reference: libpng's simplified reader straight into RGBA.
void BM_PlainLibpng(benchmark::State& state)
{
    static const std::vector<uint8_t> file = EncodePng();
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, file.data(), file.size());
        // Reading the header fills in the file's own format, so the wanted one has to be set after
        // it. It also has to be set before PNG_IMAGE_SIZE, which depends on it, and before the
        // pixels are read.
        image.format = PNG_FORMAT_RGBA;
        std::unique_ptr<uint8_t[]> pixels(new uint8_t[PNG_IMAGE_SIZE(image)]);
        png_image_finish_read(&image, nullptr, pixels.get(), 0, nullptr);
        benchmark::DoNotOptimize(pixels.get());
    }
}

void BM_ReadPackedPage(benchmark::State& state)
{
    static const std::vector<uint8_t> file = EncodePackedPage(Page().data(), kSize, kSize);
    Run(state, file, [](const std::vector<uint8_t>& f) { return ReadPackedPage(f.data(), f.size()); });
}

void BM_ReadPackedPageBzip2(benchmark::State& state)
{
    static const std::vector<uint8_t> file = EncodePackedPageBzip2(Page().data(), kSize, kSize);
    Run(state, file, [](const std::vector<uint8_t>& f) { return ReadPackedPage(f.data(), f.size()); });
}

// The reference for "2zoq": bzip2's one-shot unpacking of the same body (small-memory mode).
void BM_PlainBzip2(benchmark::State& state)
{
    static const std::vector<uint8_t> file = EncodePackedPageBzip2(Page().data(), kSize, kSize);
    // Bytes 8 to 11 hold the unpacked length, lowest byte first, and the bzip2 data starts at byte
    // 12. The top byte is widened to unsigned before its shift, because a value of 128 or more
    // would not fit a signed int.
    const uint32_t length = file[8] | file[9] << 8 | file[10] << 16 | static_cast<uint32_t>(file[11]) << 24;
    std::vector<char> out(length);
    for (auto _ : state) {
        // bzip2 takes the available room from this variable and replaces it with the unpacked
        // size, so it is set again in each round.
        unsigned int outLength = length;
        BZ2_bzBuffToBuffDecompress(out.data(), &outLength,
                                   const_cast<char*>(reinterpret_cast<const char*>(file.data() + 12)),
                                   static_cast<unsigned int>(file.size() - 12), 1, 0);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_ReadJPEG(benchmark::State& state)
{
    static const std::vector<uint8_t> file = EncodeJpeg();
    Run(state, file, [](const std::vector<uint8_t>& f) { return ReadJPEG(f.data(), f.size()); });
}

void BM_ReadGIF(benchmark::State& state)
{
    static const std::vector<uint8_t> file = EncodeGif();
    Run(state, file, [](const std::vector<uint8_t>& f) { return ReadGIF(f.data(), f.size()); });
}

// Benchmarks run in the order of registration, so each library reference is reported right after
// the reader it is compared with.
BENCHMARK(BM_ReadPNG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPackedPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPackedPageBzip2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBzip2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadJPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGIF)->Unit(benchmark::kMillisecond);

} // namespace
