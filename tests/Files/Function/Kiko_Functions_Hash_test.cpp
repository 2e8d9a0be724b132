/*
 * Checks the digest and base64 built-ins by calling them through the function registry, as a
 * script would. Each test fills a table of function name, argument and expected text, and one
 * shared helper runs the rows and also requires that no error was raised. The file test first
 * writes its files into separate game, save and outside folders, so that the digest returned tells
 * which copy was read.
 */
#include "support/BuiltinHarness.h"
#include "support/FileAreas.h"

#include "Files/Code/Code_Function.h"
#include "Files/Function/Kiko_Functions_Hash.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {
// Registers the hash functions alone in an emptied registry, and empties it again afterwards for
// the tests that follow.
class HashBuiltins : public testing::Test {
protected:
    void SetUp() override
    {
        Function_Free();
        InitHashFunctions();
    }
    void TearDown() override { Function_Free(); }
};

// The argument can be a string or a number; a number is hashed as its text, so 12 gives the digest
// of the two characters "12".
struct HashCase {
    const char* name;
    BuiltinArg arg;
    const char* expected;
};

void ExpectHashTexts(const std::vector<HashCase>& cases)
{
    for (const HashCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " -> " + c.expected);
        BuiltinCall call = CallBuiltin(c.name, {c.arg});
        // A failed ASSERT returns from this helper at once, so a function that is not registered
        // ends the remaining rows too, while a wrong digest lets them go on.
        ASSERT_TRUE(call.called);
        EXPECT_EQ(call.Text(), c.expected);
        EXPECT_TRUE(call.errors.empty());
    }
}
} // namespace

// Expected digests made with python3's hashlib: md5/sha1 of s.encode() for the UTF-8 rows, and of
// the 16-bit little-endian units (code point & 0xFFFF, then code point >> 16 for code points of
// 0x10000 and more) for the unicode rows.
TEST_F(HashBuiltins, DigestsOfStrings)
{
    // In the unicode rows "abc" is hashed as the bytes 61 00 62 00 63 00, hence a digest unlike
    // the UTF-8 one. The four-byte character is U+1F600, split into F600 and 0001 and hashed as 00
    // F6 01 00, which is not a surrogate pair.
    ExpectHashTexts({
        {"md5_string_utf8", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"md5_string_utf8", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"md5_string_utf8", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"md5_string_utf8", "h\xC3\xA9llo", "be50e8478cf24ff3595bc7307fb91b50"},
        {"md5_string_utf8", 12, "c20ad4d76fe97759aa27a0c99bff6710"},
        {"md5_string_unicode", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"md5_string_unicode", "abc", "ce1473cf80c6b3fda8e3dfc006adc315"},
        {"md5_string_unicode", "h\xC3\xA9llo", "ebc1aa3d652b2e3b2109dd3b2ca7d09e"},
        {"md5_string_unicode", "\xF0\x9F\x98\x80", "3a027bf5e5541e10f98dc576cc42b991"},
        {"sha1_string_utf8", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"sha1_string_utf8", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"sha1_string_utf8", "The quick brown fox jumps over the lazy dog", "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
        {"sha1_string_utf8", 12, "7b52009b64fd0a2a49e6d8a939753077792b0554"},
        {"sha1_string_unicode", "abc", "9f04f41a848514162050e3d68c1a7abb441dc2b5"},
        {"sha1_string_unicode", "\xF0\x9F\x98\x80", "c7caa935d2910f33488d8a17bd12be06d29cee1c"},
    });
}

// RFC 4648 section 10, and the decoder's stops.
TEST_F(HashBuiltins, Base64)
{
    // Decoding ends at the first character outside the alphabet, so "Zm9v!Zm9v" gives only "foo"
    // and "Zm=v" only "f", while missing padding is accepted. The result is text that ends at a
    // zero byte: "YQBi" decodes to 61 00 62 and reads as "a".
    ExpectHashTexts({
        {"base64_encode", "", ""},
        {"base64_encode", "f", "Zg=="},
        {"base64_encode", "fo", "Zm8="},
        {"base64_encode", "foo", "Zm9v"},
        {"base64_encode", "foob", "Zm9vYg=="},
        {"base64_encode", "fooba", "Zm9vYmE="},
        {"base64_encode", "foobar", "Zm9vYmFy"},
        {"base64_encode", "h\xC3\xA9", "aMOp"},
        {"base64_decode", "", ""},
        {"base64_decode", "Zg==", "f"},
        {"base64_decode", "Zm8=", "fo"},
        {"base64_decode", "Zm9v", "foo"},
        {"base64_decode", "Zm9vYg==", "foob"},
        {"base64_decode", "Zm9vYmE=", "fooba"},
        {"base64_decode", "Zm9vYmFy", "foobar"},
        {"base64_decode", "Zm9v!Zm9v", "foo"},
        {"base64_decode", "Zm=v", "f"},
        {"base64_decode", "Zm9", "fo"},
        {"base64_decode", "AGFi", ""},
        {"base64_decode", "YQBi", "a"},
    });
}

TEST_F(HashBuiltins, DigestsOfFiles)
{
    FileAreas areas;
    {
        // Each stream is a temporary, closed at the end of its statement, so the contents are on
        // disk before a digest is taken.
        std::ofstream(areas.game / "bundled.txt", std::ios::binary) << "abc";
        // The two copies differ on purpose: the digest expected for both.txt is that of "message
        // digest", so the save area's copy comes before the game's.
        std::ofstream(areas.save / "both.txt", std::ios::binary) << "message digest";
        std::ofstream(areas.game / "both.txt", std::ios::binary) << "abc";
        std::string big(300000, 'x');
        std::ofstream(areas.save / "big.bin", std::ios::binary) << big;
        std::ofstream(areas.root / "outside.txt", std::ios::binary) << "abc";
    }
    // This file exists and holds "abc", so an empty answer means that the path was refused, not
    // that nothing was there.
    const std::string outside = (areas.root / "outside.txt").string();
    ExpectHashTexts({
        {"md5_file", "bundled.txt", "900150983cd24fb0d6963f7d28e17f72"},
        {"sha1_file", "bundled.txt", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"md5_file", "both.txt", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"sha1_file", "both.txt", "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
        {"md5_file", "missing.txt", ""},
        {"sha1_file", "missing.txt", ""},
        {"md5_file", outside.c_str(), ""},
        {"md5_file", "big.bin", "d408ed46ebcc326f9e7c6bb9c77af1cd"},
        {"sha1_file", "big.bin", "9fcc3bd0c4872c1739fcb8c7a47da338fa7b8109"},
    });
}
