#pragma once
// MD5 (RFC 1321) and SHA-1 (RFC 3174) digests over bytes fed in pieces. The contexts keep the
// layouts of the RFC reference code; callers own them.

#include <cstdint>

struct MD5Context {
    uint32_t bitCount[2]; // message length in bits, low word first
    uint32_t state[4];    // chaining words A to D
    uint8_t input[64];    // the block being filled
    uint8_t digest[16];   // written by MD5Final
};
static_assert(sizeof(MD5Context) == 104);

void MD5Init(MD5Context* context);
void MD5Update(MD5Context* context, const uint8_t* bytes, uint32_t length);
// Pads, appends the bit count and writes the digest into the context.
void MD5Final(MD5Context* context);

struct SHA1Context {
    uint32_t intermediateHash[5]; // H0 to H4: the digest once computed
    uint32_t lengthLow;           // message length in bits
    uint32_t lengthHigh;
    int32_t messageBlockIndex;
    uint8_t messageBlock[64];
    int32_t computed;
    int32_t corrupted; // input after the result, or a message longer than 2^64 bits
};
static_assert(sizeof(SHA1Context) == 104);

void SHA1Reset(SHA1Context* context);
void SHA1Input(SHA1Context* context, const uint8_t* bytes, uint32_t length);
// 0 when the context is corrupted; otherwise pads (once), marks the result computed and returns 1.
int SHA1Result(SHA1Context* context);
