/*
 * Checks MD5 and SHA-1 against known digests, then looks at the state the contexts keep between
 * calls. The helpers run the required sequence for one message: initialise, feed the bytes,
 * finish, format as hex. They can cut the input into pieces, and since a digest depends only on
 * the bytes, each cut has to give the same text; a difference points at the handling of partly
 * filled 64-byte blocks. The remaining tests call the functions step by step to see counters and
 * error flags.
 */
#include "Files/Support/Support_Digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
// The built-ins' text forms: MD5 as 16 bytes "%02x", SHA-1 as five words "%08x".
std::string MD5Text(const MD5Context& context)
{
    // Room for 32 hex digits and the terminator. Each step writes two digits and a terminator at 2
    // * i + 2, which the next step overwrites; the last one lands on text[32].
    char text[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(text + 2 * i, 3, "%02x", context.digest[i]);
    return text;
}

std::string SHA1Text(const SHA1Context& context)
{
    char text[41];
    for (int i = 0; i < 5; ++i)
        std::snprintf(text + 8 * i, 9, "%08x", context.intermediateHash[i]);
    return text;
}

// Feeds the bytes in pieces of the given size (0: all at once).
std::string MD5Of(const std::vector<uint8_t>& bytes, size_t piece = 0)
{
    MD5Context context;
    MD5Init(&context);
    // An empty input makes the step 0, but then the loop body does not run. The min shortens the
    // last piece: 65 bytes in pieces of 64 go in as 64 and 1.
    const size_t step = piece == 0 ? bytes.size() : piece;
    for (size_t at = 0; at < bytes.size(); at += step)
        MD5Update(&context, bytes.data() + at, static_cast<uint32_t>(std::min(step, bytes.size() - at)));
    MD5Final(&context);
    return MD5Text(context);
}

std::string SHA1Of(const std::vector<uint8_t>& bytes, size_t piece = 0)
{
    SHA1Context context;
    SHA1Reset(&context);
    const size_t step = piece == 0 ? bytes.size() : piece;
    for (size_t at = 0; at < bytes.size(); at += step)
        SHA1Input(&context, bytes.data() + at, static_cast<uint32_t>(std::min(step, bytes.size() - at)));
    EXPECT_EQ(SHA1Result(&context), 1);
    return SHA1Text(context);
}

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> Pattern(size_t n)
{
    std::vector<uint8_t> bytes(n);
    // 31 is odd, so the values repeat only after 256 bytes and neighbouring blocks differ: byte 8
    // is 255, byte 9 wraps to 30.
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i * 31 + 7);
    return bytes;
}
} // namespace

TEST(Digest, MD5MatchesRfc1321Suite)
{
    struct Case {
        const char* text;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MD5Of(Bytes(c.text)), c.digest);
        EXPECT_EQ(MD5Of(Bytes(c.text), 1), c.digest);
    }
}

TEST(Digest, SHA1MatchesRfc3174Suite)
{
    std::string repeated;
    // Ten copies of 64 bytes fill ten blocks exactly, so the padding takes an eleventh of its own.
    for (int i = 0; i < 10; ++i)
        repeated += "0123456701234567012345670123456701234567012345670123456701234567";
    struct Case {
        std::string text;
        const char* digest;
    };
    const Case cases[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {repeated, "dea356a2cddd90c7a7ecedc5ebb563934f460452"},
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        EXPECT_EQ(SHA1Of(Bytes(c.text)), c.digest);
        EXPECT_EQ(SHA1Of(Bytes(c.text), 1), c.digest);
    }
}

TEST(Digest, MillionLettersA)
{
    // One million bytes are 15625 full blocks. Pieces of 1000 bytes are 15 blocks and 40 bytes, so
    // block ends keep falling inside a piece.
    const std::vector<uint8_t> bytes(1000000, 'a');
    EXPECT_EQ(MD5Of(bytes), "7707d6ae4e027c70eea2a935c2296f21");
    EXPECT_EQ(SHA1Of(bytes), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(MD5Of(bytes, 1000), "7707d6ae4e027c70eea2a935c2296f21");
    EXPECT_EQ(SHA1Of(bytes, 1000), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Digest, LengthsAroundBlockBoundaries)
{
    // Expected values from python3 hashlib over bytes i * 31 + 7.
    struct Case {
        size_t length;
        const char* md5;
        const char* sha1;
    };
    // Padding needs one byte plus eight for the length. After 55 bytes that just fills the block
    // (55 + 9 = 64); 56 bytes push the length into a second block, and 119 and 120 repeat this one
    // block later.
    const Case cases[] = {
        {55, "c9e512626618c9980ef21a96597af94c", "749bbefb28edc4638b28b2b9a9e03ab9a4032b90"},
        {56, "ecde7caa08e9f5657c863df107cac60a", "a5b6e9c29d201c774753ff8e7fb64931656f5e63"},
        {57, "b17b1a018dd6a4d1edda8aca15f17846", "eb0737bed5451790722b2df351829ce117e3d9dd"},
        {63, "2f0301069e1c40af7f6c8f843b1b13f2", "d1a454409359fc372b4d22b3cea6488d6ba1be00"},
        {64, "b6bf87c24b1bc334e2541387a92b981b", "39a0d8b645ad85f1f976731ed112ac9455e28b78"},
        {65, "f168246f08b6134d66bd2a10343fa9f1", "d0c96e18890114a14716e9686528d2e3fdba8d9e"},
        {119, "d5dc3d8264de3aa24dee105910ee27fe", "562ecf8a430f8e1056e3619bae33628e9a1d0a4e"},
        {120, "bcc139b3848923904860d1eefd6e5923", "353f6d2bf0e91aa91b74a2e0b3f297510f7d825f"},
        {128, "3e85b70ffc8df5c735ecf2a8f14f1bee", "0060f2a7e34b6e4d459f560197ef93243732a400"},
        {1000, "2b1e78d5765de9e10495a01412a1cf22", "414475341017ec91703435a6f290324818f983e9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::vector<uint8_t> bytes = Pattern(c.length);
        // 63 and 65 shift the fill level by one byte per call, while 64 keeps it on the boundary.
        for (size_t piece : {size_t(0), size_t(1), size_t(7), size_t(63), size_t(64), size_t(65)}) {
            SCOPED_TRACE(piece);
            EXPECT_EQ(MD5Of(bytes, piece), c.md5);
            EXPECT_EQ(SHA1Of(bytes, piece), c.sha1);
        }
    }
}

TEST(Digest, MD5InitSetsChainingWordsAndCount)
{
    MD5Context context;
    // Filled with rubbish first, so the values below can only come from MD5Init.
    std::memset(&context, 0xAB, sizeof(context));
    MD5Init(&context);
    EXPECT_EQ(context.state[0], 0x67452301u);
    EXPECT_EQ(context.state[1], 0xEFCDAB89u);
    EXPECT_EQ(context.state[2], 0x98BADCFEu);
    EXPECT_EQ(context.state[3], 0x10325476u);
    EXPECT_EQ(context.bitCount[0], 0u);
    EXPECT_EQ(context.bitCount[1], 0u);
    const uint8_t abc[] = {'a', 'b', 'c'};
    MD5Update(&context, abc, 3);
    // The count is in bits, low word first: 3 bytes are 24.
    EXPECT_EQ(context.bitCount[0], 24u);
    MD5Final(&context);
    EXPECT_EQ(MD5Text(context), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Digest, SHA1InputAfterResultCorruptsTheContext)
{
    SHA1Context context;
    SHA1Reset(&context);
    const uint8_t abc[] = {'a', 'b', 'c'};
    SHA1Input(&context, abc, 3);
    ASSERT_EQ(SHA1Result(&context), 1);
    EXPECT_EQ(context.computed, 1);
    // A second result does not pad again.
    ASSERT_EQ(SHA1Result(&context), 1);
    EXPECT_EQ(SHA1Text(context), "a9993e364706816aba3e25717850c26c9cd0d89d");

    // The padding is already part of the state, so more input cannot be added; SHA1Reset is what
    // makes the context usable again.
    SHA1Input(&context, abc, 3);
    EXPECT_EQ(context.corrupted, 1);
    EXPECT_EQ(SHA1Result(&context), 0);

    SHA1Reset(&context);
    EXPECT_EQ(context.corrupted, 0);
    EXPECT_EQ(context.computed, 0);
    SHA1Input(&context, abc, 3);
    EXPECT_EQ(SHA1Result(&context), 1);
    EXPECT_EQ(SHA1Text(context), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(Digest, SHA1LengthOverflowCorruptsTheContext)
{
    SHA1Context context;
    SHA1Reset(&context);
    const uint8_t bytes[2] = {1, 2};
    // One byte short of 2^64 bits: a byte more still fits, the next does not.
    context.lengthHigh = 0xFFFFFFFF;
    context.lengthLow = 0xFFFFFFF0;
    SHA1Input(&context, bytes, 1);
    EXPECT_EQ(context.corrupted, 0);
    EXPECT_EQ(context.lengthLow, 0xFFFFFFF8u);
    SHA1Input(&context, bytes, 1);
    EXPECT_EQ(context.corrupted, 1);
    EXPECT_EQ(SHA1Result(&context), 0);
}
