/*
 * Folds the input into a 32-bit state four bytes at a time, then the one to three bytes left over,
 * then the length, and finally scrambles the bits.
 */
#include "Platform/MurmurHash3.h"

namespace {
constexpr uint32_t kC1 = 0xCC9E2D51;
constexpr uint32_t kC2 = 0x1B873593;

inline uint32_t Rotl(uint32_t x, int r)
{
    return (x << r) | (x >> (32 - r));
}

inline uint32_t MixBlock(uint32_t k)
{
    k *= kC1;
    k = Rotl(k, 15);
    return k * kC2;
}
} // namespace

uint32_t MurmurHash3_32(const void* bytes, uint32_t length, uint32_t seed)
{
    const auto* data = static_cast<const uint8_t*>(bytes);
    const uint32_t blocks = length / 4;
    uint32_t h = seed;

    for (uint32_t b = 0; b < blocks; ++b) {
        const uint8_t* p = data + b * 4;
        // Little-endian whatever the host, and safe for unaligned input.
        const uint32_t k = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        h ^= MixBlock(k);
        h = Rotl(h, 13);
        h = h * 5 + 0xE6546B64;
    }

    // A length of 7 makes one block and leaves three tail bytes, gathered by falling through the
    // cases and mixed in once.
    const uint8_t* tail = data + blocks * 4;
    uint32_t k = 0;
    switch (length & 3) {
    case 3:
        k ^= uint32_t(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        k ^= uint32_t(tail[1]) << 8;
        [[fallthrough]];
    case 1:
        k ^= tail[0];
        h ^= MixBlock(k);
        break;
    default:
        break;
    }

    // Trailing zero bytes leave the tail word unchanged, so the length is what tells such inputs
    // apart.
    h ^= length;
    h ^= h >> 16;
    h *= 0x85EBCA6B;
    h ^= h >> 13;
    h *= 0xC2B2AE35;
    h ^= h >> 16;
    return h;
}
