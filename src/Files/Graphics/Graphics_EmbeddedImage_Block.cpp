// The built-in image block this program carries: 18 page blobs made once, when first asked for.
// Images 1 to 14 are the particle shapes (white, their shape in the alpha), 0 a plain white square,
// 15 the debug overlay's font page (the built-in debug font), 16 a soft round particle texture, 17
// the splash picture.

#include "Files/Graphics_API/Graphics_EmbeddedImage.h"

#include "Files/Font/Font_Builtin.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <vector>

namespace {
constexpr int32_t kShape = 64;
constexpr uint32_t kImages = 18;

using Alpha = std::function<float(float x, float y)>; // x, y in -1..1 across the image

void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutBigEndian32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

uint8_t Byte(float value)
{
    return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// A "RAW " blob of white texels whose alpha follows the shape.
std::vector<uint8_t> RawShape(int32_t width, int32_t height, const Alpha& alpha)
{
    std::vector<uint8_t> blob;
    for (uint32_t word : {0x20574152u, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0u})
        Put32(blob, word);
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            const float u = (x + 0.5f) / width * 2 - 1, v = (y + 0.5f) / height * 2 - 1;
            blob.insert(blob.end(), {255, 255, 255, Byte(alpha(u, v))});
        }
    return blob;
}

void PutChunk(std::vector<uint8_t>& png, const char* tag, const std::vector<uint8_t>& data)
{
    PutBigEndian32(png, static_cast<uint32_t>(data.size()));
    const size_t start = png.size();
    png.insert(png.end(), tag, tag + 4);
    png.insert(png.end(), data.begin(), data.end());
    PutBigEndian32(png, static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// Writes a deflate stream's bits, least significant first, as the format packs them.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : m_out(out) {}
    void Bits(uint32_t value, int count)
    {
        for (int i = 0; i < count; i++)
            Bit((value >> i) & 1);
    }
    // A Huffman code, whose bits go most significant first.
    void Code(uint32_t code, int length)
    {
        for (int i = length - 1; i >= 0; i--)
            Bit((code >> i) & 1);
    }
    void Flush()
    {
        if (m_used != 0)
            m_out.push_back(m_byte);
        m_byte = 0;
        m_used = 0;
    }

private:
    void Bit(uint32_t bit)
    {
        m_byte = static_cast<uint8_t>(m_byte | bit << m_used);
        if (++m_used == 8)
            Flush();
    }
    std::vector<uint8_t>& m_out;
    uint8_t m_byte = 0;
    int m_used = 0;
};

// One final block of fixed Huffman codes holding count rows of rowBytes bytes that are all zero
// but for the first (the filter byte): per row that byte and a zero as literals, the rest as
// copies of the byte before.
void PutZeroRows(std::vector<uint8_t>& out, uint8_t filter, size_t rowBytes, int32_t count)
{
    const auto literal = [](BitWriter& bits, uint32_t value) {
        if (value < 144)
            bits.Code(0x30 + value, 8);
        else
            bits.Code(0x190 + value - 144, 9);
    };
    BitWriter bits(out);
    bits.Bits(1, 1); // the final block
    bits.Bits(1, 2); // fixed codes
    for (int32_t row = 0; row < count; row++) {
        literal(bits, filter);
        literal(bits, 0);
        for (size_t left = rowBytes - 2; left > 0;) {
            const size_t length = std::min<size_t>(left, 258);
            if (length == 258) {
                bits.Code(0xC5, 8); // length code 285
            } else {
                // Length codes 257..284 with their extra bits; lengths 3 to 257.
                static constexpr uint16_t base[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23,
                                                    27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227};
                static constexpr uint8_t extra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                    2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
                uint32_t code = 0;
                while (code + 1 < std::size(base) && base[code + 1] <= length)
                    code++;
                const uint32_t symbol = 257 + code;
                if (symbol < 280)
                    bits.Code(symbol - 256, 7);
                else
                    bits.Code(0xC0 + symbol - 280, 8);
                bits.Bits(static_cast<uint32_t>(length - base[code]), extra[code]);
            }
            bits.Code(0, 5); // distance 1
            left -= length;
        }
    }
    bits.Code(0, 7); // end of block
    bits.Flush();
}

// An 8-bit RGBA PNG whose rows repeat the first one (each further row filtered "up" to zeros), or
// whose rows are given one by one.
std::vector<uint8_t> Png(int32_t width, int32_t height, const std::function<void(int32_t y, uint8_t* row)>& rowOf,
                         bool repeatFirstRow)
{
    // Rows are packed one at a time, so no whole image is held: a raw deflate stream, ended by
    // hand when the rows repeat (those need no search), inside the zlib wrapping made here.
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> row(rowBytes + 1, 0), packed = {0x78, 0x01}, chunk(1 << 16);
    z_stream stream{};
    deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    uLong adler = adler32(0, nullptr, 0);
    const int32_t packedRows = repeatFirstRow ? std::min(height, 1) : height;
    for (int32_t y = 0; y < packedRows; y++) {
        rowOf(y, row.data() + 1);
        adler = adler32(adler, row.data(), static_cast<uInt>(row.size()));
        stream.next_in = row.data();
        stream.avail_in = static_cast<uInt>(row.size());
        const int flush = y + 1 < packedRows ? Z_NO_FLUSH : packedRows < height ? Z_SYNC_FLUSH : Z_FINISH;
        do {
            stream.next_out = chunk.data();
            stream.avail_out = static_cast<uInt>(chunk.size());
            deflate(&stream, flush);
            packed.insert(packed.end(), chunk.data(), chunk.data() + (chunk.size() - stream.avail_out));
        } while (stream.avail_out == 0 || (flush == Z_FINISH && stream.avail_in != 0));
    }
    deflateEnd(&stream);
    if (packedRows < height) {
        std::fill(row.begin(), row.end(), 0);
        row[0] = 2;
        const uLong zeroRow = adler32(adler32(0, nullptr, 0), row.data(), static_cast<uInt>(row.size()));
        for (int32_t y = packedRows; y < height; y++)
            adler = adler32_combine(adler, zeroRow, static_cast<z_off_t>(row.size()));
        PutZeroRows(packed, 2, row.size(), height - packedRows);
    }
    PutBigEndian32(packed, static_cast<uint32_t>(adler));
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBigEndian32(header, static_cast<uint32_t>(width));
    PutBigEndian32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", {});
    return png;
}

float Radius(float x, float y)
{
    return std::sqrt(x * x + y * y);
}

// The fourteen particle shapes, in the order of their names: pixel, disk, square, line, star,
// circle, ring, sphere, flare, spark, explosion, cloud, smoke, snow.
std::vector<Alpha> Shapes()
{
    const float pi = std::numbers::pi_v<float>;
    return {
        [](float x, float y) { return std::fabs(x) < 0.07f && std::fabs(y) < 0.07f ? 1.0f : 0.0f; },
        [](float x, float y) { return Radius(x, y) < 0.9f ? 1.0f : 0.0f; },
        [](float x, float y) { return std::fabs(x) < 0.8f && std::fabs(y) < 0.8f ? 1.0f : 0.0f; },
        [](float x, float y) { return std::fabs(y) < 0.08f && std::fabs(x) < 0.95f ? 1.0f : 0.0f; },
        [pi](float x, float y) {
            const float a = std::atan2(y, x), r = Radius(x, y);
            return r < 0.35f + 0.55f * std::pow(std::fabs(std::cos(2.5f * a + pi / 2)), 3.0f) ? 1.0f : 0.0f;
        },
        [](float x, float y) { return std::fabs(Radius(x, y) - 0.8f) < 0.08f ? 1.0f : 0.0f; },
        [](float x, float y) { return 1 - std::fabs(Radius(x, y) - 0.6f) / 0.3f; },
        [](float x, float y) { return 1 - Radius(x, y); },
        [](float x, float y) { return std::pow(std::max(0.0f, 1 - Radius(x, y)), 3.0f) * 1.5f; },
        [](float x, float y) {
            return std::max(1 - std::fabs(x) * 8 - std::fabs(y), 1 - std::fabs(y) * 8 - std::fabs(x));
        },
        [](float x, float y) {
            const float r = Radius(x, y);
            return (1 - r) * (0.75f + 0.25f * std::sin(x * 13) * std::sin(y * 11));
        },
        // A faint puff: its alpha stays at or below 92.
        [](float x, float y) {
            return 0.36f * (1 - Radius(x, y)) * (0.6f + 0.4f * std::sin(x * 5 + 1) * std::cos(y * 4));
        },
        [](float x, float y) { return (1 - Radius(x, y)) * (0.5f + 0.5f * std::sin(x * 7) * std::sin(y * 9 + 2)); },
        // Six arms, 60 degrees apart, with a small filled core.
        [pi](float x, float y) {
            const float r = Radius(x, y), a = std::fmod(std::atan2(y, x) + 2 * pi, pi / 3);
            const float off = r * std::sin(std::min(a, pi / 3 - a));
            return r < 0.9f && (off < 0.07f || r < 0.2f) ? 1.0f : 0.0f;
        },
    };
}

std::vector<uint32_t> MakeBlock()
{
    std::vector<std::vector<uint8_t>> images;
    images.push_back(RawShape(kShape, kShape, [](float, float) { return 1.0f; }));
    for (const Alpha& shape : Shapes())
        images.push_back(RawShape(kShape, kShape, shape));
    images.emplace_back(g_DebugFont.png, g_DebugFont.png + g_DebugFont.pngSize);
    images.push_back(Png(
        kShape, kShape,
        [](int32_t y, uint8_t* row) {
            for (int32_t x = 0; x < kShape; x++) {
                const float u = (x + 0.5f) / kShape * 2 - 1, v = (y + 0.5f) / kShape * 2 - 1;
                std::memcpy(row + x * 4, std::array<uint8_t, 4>{255, 255, 255, Byte(1 - Radius(u, v))}.data(), 4);
            }
        },
        false));
    images.push_back(Png(
        1920, 1080,
        [](int32_t, uint8_t* row) {
            for (int32_t x = 0; x < 1920; x++) {
                const auto shade = static_cast<uint8_t>(24 + x * 48 / 1920);
                std::memcpy(row + x * 4,
                            std::array<uint8_t, 4>{shade, shade, static_cast<uint8_t>(shade + 16), 255}.data(), 4);
            }
        },
        true));
    // Count, the (size, offset) table, then each blob at a 4-byte boundary.
    std::vector<uint8_t> bytes;
    Put32(bytes, kImages);
    uint32_t offset = 4 + kImages * 8;
    for (const std::vector<uint8_t>& image : images) {
        Put32(bytes, static_cast<uint32_t>(image.size()));
        Put32(bytes, offset);
        offset += (static_cast<uint32_t>(image.size()) + 3) & ~3u;
    }
    for (const std::vector<uint8_t>& image : images) {
        bytes.insert(bytes.end(), image.begin(), image.end());
        bytes.resize((bytes.size() + 3) & ~size_t{3}, 0);
    }
    std::vector<uint32_t> block(bytes.size() / 4);
    std::memcpy(block.data(), bytes.data(), bytes.size());
    return block;
}
} // namespace

const uint32_t* GR_BuiltInImageBlock()
{
    static const std::vector<uint32_t> block = MakeBlock();
    return block.data();
}
