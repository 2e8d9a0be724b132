/*
 * Computes MD5 and SHA-1 digests over input that arrives in pieces. Both gather bytes into 64-byte
 * blocks and fold each full block into a running state, so the way the input is split does not
 * change the result. A context must be initialised first, then fed, then finished, which pads the
 * tail and adds the message length in bits. MD5 pads through its own update function, while SHA-1
 * pads its block directly and keeps flags that refuse input after the result.
 */
#include "Files/Support/Support_Digest.h"

#include <cstring>

namespace {
// Needs r from 1 to 31: with 0 the right shift would be by 32, which is undefined for a 32-bit
// value.
inline uint32_t Rotl(uint32_t x, int r)
{
    return (x << r) | (x >> (32 - r));
}

// ---- MD5 ----

// floor(|sin(i + 1)| * 2^32)
constexpr uint32_t kMD5Sine[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391,
};
// One row for each group of 16 steps; within a group the four shifts repeat, hence the index i &
// 3.
constexpr int kMD5Shift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// The rounds are unrolled so that each step's word index and shift are constants.
void MD5Transform(uint32_t state[4], const uint8_t block[64])
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        const uint8_t* p = block + 4 * i;
        // Built byte by byte with the low byte first, so neither the block's alignment nor the
        // host's byte order matters.
        x[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    // The argument f is computed from the variables before they move. They then shift along by one
    // place, and b is changed last because c must receive its old value.
    auto step = [&](uint32_t f, int i, int word, int shift) {
        const uint32_t rotated = Rotl(a + f + x[word] + kMD5Sine[i], shift);
        a = d;
        d = c;
        c = b;
        b += rotated;
    };
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i)
        step((b & c) | (~b & d), i, i, kMD5Shift[0][i & 3]);
#pragma GCC unroll 16
    // Each later group visits all 16 words in another order: here steps 16, 17 and 18 take words
    // 1, 6 and 11.
    for (int i = 16; i < 32; ++i)
        step((b & d) | (c & ~d), i, (5 * i + 1) & 15, kMD5Shift[1][i & 3]);
#pragma GCC unroll 16
    // Steps 32, 33 and 34 take words 5, 8 and 11.
    for (int i = 32; i < 48; ++i)
        step(b ^ c ^ d, i, (3 * i + 5) & 15, kMD5Shift[2][i & 3]);
#pragma GCC unroll 16
    // Steps 48, 49 and 50 take words 0, 7 and 14.
    for (int i = 48; i < 64; ++i)
        step(c ^ (b | ~d), i, (7 * i) & 15, kMD5Shift[3][i & 3]);
    // Added to the incoming state rather than replacing it, which chains each block to those
    // before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

// ---- SHA-1 ----

// The message schedule is kept as a ring of 16 words and the rounds are unrolled, so that the
// five working variables stay in registers.
void SHA1ProcessBlock(SHA1Context* context)
{
    uint32_t w[16];
    for (int t = 0; t < 16; ++t) {
        const uint8_t* p = context->messageBlock + 4 * t;
        // High byte first, the opposite of MD5.
        w[t] = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    }
    uint32_t* h = context->intermediateHash;
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    // From t = 16 on, each call replaces one ring word, so it must be made once for each t in
    // rising order. At t = 16 it mixes words 13, 8, 2 and 0 and overwrites word 0, which no later
    // step needs in its old form.
    auto word = [&w](int t) {
        if (t < 16)
            return w[t];
        const uint32_t x = Rotl(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
        w[t & 15] = x;
        return x;
    };
    // The new a is computed before anything moves; then the variables are assigned from e back to
    // a, so each takes its neighbour's old value.
    auto round = [&](uint32_t f, uint32_t k, uint32_t wt) {
        const uint32_t temp = Rotl(a, 5) + f + e + wt + k;
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = temp;
    };
#pragma GCC unroll 20
    // Picks the bit of c where b is 1 and the bit of d where b is 0.
    for (int t = 0; t < 20; ++t)
        round(d ^ (b & (c ^ d)), 0x5A827999u, word(t));
#pragma GCC unroll 20
    for (int t = 20; t < 40; ++t)
        round(b ^ c ^ d, 0x6ED9EBA1u, word(t));
#pragma GCC unroll 20
    // The majority of the three bits.
    for (int t = 40; t < 60; ++t)
        round((b & c) | (d & (b | c)), 0x8F1BBCDCu, word(t));
#pragma GCC unroll 20
    for (int t = 60; t < 80; ++t)
        round(b ^ c ^ d, 0xCA62C1D6u, word(t));
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    // Callers rely on this reset: SHA1Input to start the next block, SHA1PadMessage to fill a
    // second one.
    context->messageBlockIndex = 0;
}

void SHA1PadMessage(SHA1Context* context)
{
    uint8_t* block = context->messageBlock;
    // A reference, not a copy, so the reset in SHA1ProcessBlock shows in the second memset below.
    int32_t& index = context->messageBlockIndex;
    // There is room for this byte, because SHA1Input processes a block as soon as it is full and
    // so leaves the index at 63 or less.
    block[index++] = 0x80;
    // The last 8 bytes belong to the length. A tail of 55 bytes gives index 56 and fits in one
    // block; a tail of 56 gives 57, so this block is closed with zeros and the length goes into
    // another.
    if (index > 56) {
        std::memset(block + index, 0, size_t(64 - index));
        SHA1ProcessBlock(context);
    }
    std::memset(block + index, 0, size_t(56 - index));
    for (int i = 0; i < 4; ++i) {
        block[56 + i] = static_cast<uint8_t>(context->lengthHigh >> (24 - 8 * i));
        block[60 + i] = static_cast<uint8_t>(context->lengthLow >> (24 - 8 * i));
    }
    SHA1ProcessBlock(context);
}
} // namespace

void MD5Init(MD5Context* context)
{
    context->bitCount[0] = 0;
    context->bitCount[1] = 0;
    context->state[0] = 0x67452301;
    context->state[1] = 0xEFCDAB89;
    context->state[2] = 0x98BADCFE;
    context->state[3] = 0x10325476;
}

void MD5Update(MD5Context* context, const uint8_t* bytes, uint32_t length)
{
    if (bytes == nullptr || length == 0)
        return;
    uint32_t used = (context->bitCount[0] >> 3) & 63;
    const uint32_t oldLow = context->bitCount[0];
    // The shift drops the top three bits of the length, which are added to the high word below; a
    // wrapped sum carries one more. A length of 0x20000000 bytes adds 0 here and 1 there, that is
    // 2^32 bits.
    context->bitCount[0] += length << 3;
    if (context->bitCount[0] < oldLow)
        ++context->bitCount[1];
    context->bitCount[1] += length >> 29;

    while (length > 0) {
        // With nothing buffered, whole blocks are hashed straight from the caller's memory without
        // a copy.
        if (used == 0 && length >= 64) {
            MD5Transform(context->state, bytes);
            bytes += 64;
            length -= 64;
            continue;
        }
        const uint32_t take = length < 64 - used ? length : 64 - used;
        std::memcpy(context->input + used, bytes, take);
        used += take;
        bytes += take;
        length -= take;
        if (used == 64) {
            MD5Transform(context->state, context->input);
            used = 0;
        }
    }
}

void MD5Final(MD5Context* context)
{
    uint8_t lengthBytes[8];
    // Saved before the padding, because MD5Update counts the padding into bitCount as well.
    for (int i = 0; i < 8; ++i)
        lengthBytes[i] = static_cast<uint8_t>(context->bitCount[i / 4] >> (8 * (i % 4)));
    // 0x80, then zeros up to 56 bytes into a block, then the bit count.
    const uint32_t used = (context->bitCount[0] >> 3) & 63;
    static const uint8_t padding[64] = {0x80};
    // The padding is 1 to 64 bytes long. With 3 bytes used it is 53, and the length ends the same
    // block at 64; with 60 used it is 60, and the length ends the next block at 128.
    MD5Update(context, padding, used < 56 ? 56 - used : 120 - used);
    MD5Update(context, lengthBytes, 8);
    for (int i = 0; i < 16; ++i)
        context->digest[i] = static_cast<uint8_t>(context->state[i / 4] >> (8 * (i % 4)));
}

void SHA1Reset(SHA1Context* context)
{
    context->intermediateHash[0] = 0x67452301;
    context->intermediateHash[1] = 0xEFCDAB89;
    context->intermediateHash[2] = 0x98BADCFE;
    context->intermediateHash[3] = 0x10325476;
    context->intermediateHash[4] = 0xC3D2E1F0;
    context->lengthLow = 0;
    context->lengthHigh = 0;
    context->messageBlockIndex = 0;
    context->computed = 0;
    context->corrupted = 0;
}

void SHA1Input(SHA1Context* context, const uint8_t* bytes, uint32_t length)
{
    if (length == 0)
        return;
    // Input after the result spoils the context until SHA1Reset, as the hash already includes the
    // padding. Empty input has returned before this and does no harm.
    if (context->computed) {
        context->corrupted = 1;
        return;
    }
    if (context->corrupted || bytes == nullptr)
        return;

    const uint64_t bits = (uint64_t(context->lengthHigh) << 32 | context->lengthLow);
    const uint64_t added = uint64_t(length) * 8;
    // Unsigned addition wraps, so a sum below the old count means the 64-bit length overflowed.
    if (bits + added < bits) {
        context->corrupted = 1;
        return;
    }
    context->lengthLow = static_cast<uint32_t>(bits + added);
    context->lengthHigh = static_cast<uint32_t>((bits + added) >> 32);

    while (length > 0) {
        // At least 1, since a full block resets the index, so each pass makes progress.
        const uint32_t room = uint32_t(64 - context->messageBlockIndex);
        const uint32_t take = length < room ? length : room;
        std::memcpy(context->messageBlock + context->messageBlockIndex, bytes, take);
        context->messageBlockIndex += static_cast<int32_t>(take);
        bytes += take;
        length -= take;
        if (context->messageBlockIndex == 64)
            SHA1ProcessBlock(context);
    }
}

int SHA1Result(SHA1Context* context)
{
    if (context->corrupted)
        return 0;
    // Padding twice would hash the message tail again and change the digest; repeated calls just
    // return 1.
    if (!context->computed) {
        SHA1PadMessage(context);
        // The message may be sensitive: nothing of it stays in the context.
        std::memset(context->messageBlock, 0, sizeof(context->messageBlock));
        context->lengthLow = 0;
        context->lengthHigh = 0;
        context->computed = 1;
    }
    return 1;
}
