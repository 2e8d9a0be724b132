/*
 * Turns RGBA pixels into a compact byte stream and can wrap that stream with bzip2. The encoder
 * takes texels one at a time and picks a code by comparing each with the previous texel and a
 * 64-entry cache. Both are state that a decoder must rebuild in step, so their start values and
 * the points where they change are part of the format. Both forms begin with a 12-byte header, and
 * its numbers are little-endian.
 */
#include "support/GameFileBuilder_PackedPage.h"

#include <bzlib.h>

#include <cstring>
#include <stdexcept>

namespace {

void PutU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    PutU16(out, static_cast<uint16_t>(v));
    PutU16(out, static_cast<uint16_t>(v >> 16));
}

// Whether the value fits a signed field of that many bits: 2 bits hold -2 to 1, 5 bits hold -16 to
// 15.
bool Fits(int value, int bits)
{
    return value >= -(1 << (bits - 1)) && value < (1 << (bits - 1));
}

// Tries the codes from shortest to longest: run, cache index, then differences in one, two or
// three bytes, then changed channels in full. After the last Texel call, FlushRun must be called
// once more.
class Encoder {
public:
    explicit Encoder(std::vector<uint8_t>& out) : m_out(out) {}

    void Texel(const uint8_t* p)
    {
        if (std::memcmp(p, m_texel, 4) == 0) {
            m_run++;
            return;
        }
        // The pending run belongs before this texel, so it is written before any other code.
        FlushRun();
        const int hash = (p[0] ^ p[1] ^ p[2] ^ p[3]) & 63;
        // A hit costs one byte, 0x00 to 0x3F. The cache starts as zeros, so a fully transparent
        // black texel can hit slot 0 before anything was stored.
        if (std::memcmp(m_cache[hash], p, 4) == 0) {
            m_out.push_back(static_cast<uint8_t>(hash));
            std::memcpy(m_texel, p, 4);
            return;
        }
        int d[4];
        // Differences wrap at 256: going from 255 to 1 counts as +2, so a decoder has to add
        // modulo 256.
        for (int c = 0; c < 4; c++)
            d[c] = static_cast<int8_t>(static_cast<uint8_t>(p[c] - m_texel[c]));
        if (d[3] == 0 && Fits(d[0], 2) && Fits(d[1], 2) && Fits(d[2], 2)) {
            // Bits 10rrggbb: differences 1, -1, 0 give 0x9C.
            m_out.push_back(static_cast<uint8_t>(0x80 | (d[0] & 3) << 4 | (d[1] & 3) << 2 | (d[2] & 3)));
        } else if (d[3] == 0 && Fits(d[0], 5) && Fits(d[1], 4) && Fits(d[2], 4)) {
            // Bits 110rrrrr ggggbbbb: differences 10, -3, 5 give 0xCA 0xD5.
            m_out.push_back(static_cast<uint8_t>(0xC0 | (d[0] & 31)));
            m_out.push_back(static_cast<uint8_t>((d[1] & 15) << 4 | (d[2] & 15)));
        } else if (Fits(d[0], 5) && Fits(d[1], 5) && Fits(d[2], 5) && Fits(d[3], 5)) {
            // Four tag bits and four 5-bit differences, high byte first: 1, 2, 3, 4 give 0xE0 0x88
            // 0x64.
            const uint32_t v = 0xE00000u | static_cast<uint32_t>(d[0] & 31) << 15 |
                               static_cast<uint32_t>(d[1] & 31) << 10 | static_cast<uint32_t>(d[2] & 31) << 5 |
                               static_cast<uint32_t>(d[3] & 31);
            m_out.push_back(static_cast<uint8_t>(v >> 16));
            m_out.push_back(static_cast<uint8_t>(v >> 8));
            m_out.push_back(static_cast<uint8_t>(v));
        } else {
            // The low bits name the changed channels, red as 8 down to alpha as 1. Their new
            // values follow, not the differences: a change in alpha alone gives 0xF1 and one byte.
            uint8_t op = 0xF0;
            for (int c = 0; c < 4; c++)
                if (d[c] != 0)
                    op |= static_cast<uint8_t>(8 >> c);
            m_out.push_back(op);
            for (int c = 0; c < 4; c++)
                if (d[c] != 0)
                    m_out.push_back(p[c]);
        }
        std::memcpy(m_texel, p, 4);
        std::memcpy(m_cache[hash], p, 4);
    }

    void FlushRun()
    {
        while (m_run > 0) {
            const uint32_t count = m_run > 8224 ? 8224 : m_run;
            // Up to 32 texels fit one byte. Longer runs store count - 33 in 13 bits, hence the
            // limit of 8224: a run of 300 gives 267, written as 0x61 0x0B.
            if (count <= 32) {
                m_out.push_back(static_cast<uint8_t>(0x40 | (count - 1)));
            } else {
                const uint32_t v = count - 33;
                m_out.push_back(static_cast<uint8_t>(0x60 | v >> 8));
                m_out.push_back(static_cast<uint8_t>(v));
            }
            m_run -= count;
        }
    }

private:
    std::vector<uint8_t>& m_out;
    // Opaque black counts as the texel before the first, so a page that begins with it begins with
    // a run.
    uint8_t m_texel[4] = {0, 0, 0, 255};
    uint8_t m_cache[64][4] = {};
    uint32_t m_run = 0;
};

} // namespace

std::vector<uint8_t> EncodePackedPage(const uint8_t* pixels, uint16_t width, uint16_t height)
{
    std::vector<uint8_t> out = {'f', 'i', 'o', 'q'};
    PutU16(out, width);
    PutU16(out, height);
    // This header field stays 0 here; the bzip2 form puts its stated length in the same place.
    PutU32(out, 0);
    Encoder encoder(out);
    const size_t texels = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < texels; i++)
        encoder.Texel(pixels + i * 4);
    // Without this a run that reaches the end of the page would be lost.
    encoder.FlushRun();
    return out;
}

std::vector<uint8_t> PackPackedPageBody(const std::vector<uint8_t>& inner, uint16_t width, uint16_t height,
                                        uint32_t statedLength)
{
    // Room for bzip2's documented worst case, 1% growth plus 600 bytes. The call replaces this
    // capacity with the real packed size, and only that many bytes are copied below.
    unsigned int packedLength = static_cast<unsigned int>(inner.size() + inner.size() / 100 + 600);
    std::vector<uint8_t> packed(packedLength);
    if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(packed.data()), &packedLength,
                                 const_cast<char*>(reinterpret_cast<const char*>(inner.data())),
                                 static_cast<unsigned int>(inner.size()), 9, 0, 0) != BZ_OK)
        throw std::runtime_error("bzip2 could not pack the page");
    std::vector<uint8_t> out = {'2', 'z', 'o', 'q'};
    PutU16(out, width);
    PutU16(out, height);
    PutU32(out, statedLength);
    out.insert(out.end(), packed.begin(), packed.begin() + packedLength);
    return out;
}

std::vector<uint8_t> EncodePackedPageBzip2(const uint8_t* pixels, uint16_t width, uint16_t height)
{
    const std::vector<uint8_t> inner = EncodePackedPage(pixels, width, height);
    // The stated length covers the whole inner blob, its 12-byte header included.
    return PackPackedPageBody(inner, width, height, static_cast<uint32_t>(inner.size()));
}
