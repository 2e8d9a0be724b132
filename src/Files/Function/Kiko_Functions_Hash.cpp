#include "Files/Function/Kiko_Functions_Hash.h"

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Support/LoadSave.h"
#include "Files/Support/Support_Base64.h"
#include "Files/Support/Support_Digest.h"
#include "Files/Support/Support_UTF8.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
// A digest fed in pieces: MD5 or SHA-1 behind one shape.
class Digest {
public:
    explicit Digest(bool sha1) : m_sha1(sha1)
    {
        if (sha1)
            SHA1Reset(&m_sha);
        else
            MD5Init(&m_md5);
    }
    void Add(const void* bytes, size_t length)
    {
        const auto* p = static_cast<const uint8_t*>(bytes);
        // The digest code takes 32-bit lengths.
        while (length > 0) {
            const auto piece = static_cast<uint32_t>(length < 0x40000000u ? length : 0x40000000u);
            if (m_sha1)
                SHA1Input(&m_sha, p, piece);
            else
                MD5Update(&m_md5, p, piece);
            p += piece;
            length -= piece;
        }
    }
    // MD5: each byte as "%02x"; SHA-1: each result word as "%08x".
    std::string Hex()
    {
        static const char kDigits[] = "0123456789abcdef";
        std::string text;
        if (m_sha1) {
            SHA1Result(&m_sha);
            for (uint32_t word : m_sha.intermediateHash)
                for (int shift = 28; shift >= 0; shift -= 4)
                    text.push_back(kDigits[(word >> shift) & 0xF]);
        } else {
            MD5Final(&m_md5);
            for (uint8_t byte : m_md5.digest) {
                text.push_back(kDigits[byte >> 4]);
                text.push_back(kDigits[byte & 0xF]);
            }
        }
        return text;
    }

private:
    bool m_sha1;
    MD5Context m_md5{};
    SHA1Context m_sha{};
};

const char* TextArg(int32_t argc, RValue* args)
{
    if (argc >= 1)
        return KKGetString(args, 0);
    RValue missing{{0}, 0, KIND_UNDEFINED};
    return KKGetString(&missing, 0);
}

void SetDigestOf(RValue* result, bool sha1, const char* bytes, size_t count)
{
    Digest digest(sha1);
    digest.Add(bytes, count);
    KKSetString(result, digest.Hex().c_str());
}

void HashUtf8(RValue* result, int32_t argc, RValue* args, bool sha1)
{
    const char* text = TextArg(argc, args);
    SetDigestOf(result, sha1, text, std::strlen(text));
}

// Each code point as 16-bit little-endian units: one below 0x10000, else its low 16 bits and then
// the bits above them.
void HashUnicode(RValue* result, int32_t argc, RValue* args, bool sha1)
{
    const char* p = TextArg(argc, args);
    std::string units;
    while (*p != '\0') {
        const uint32_t c = UTF8_ExtractChar(&p);
        units.push_back(static_cast<char>(c & 0xFF));
        units.push_back(static_cast<char>((c >> 8) & 0xFF));
        if (c >= 0x10000) {
            units.push_back(static_cast<char>((c >> 16) & 0xFF));
            units.push_back(static_cast<char>((c >> 24) & 0xFF));
        }
    }
    SetDigestOf(result, sha1, units.data(), units.size());
}

// The file's digest: the save area's copy first, then the game's own; empty when neither exists.
void HashFile(RValue* result, int32_t argc, RValue* args, bool sha1)
{
    const char* name = TextArg(argc, args);
    char path[2048];
    LoadSave_ResolveGameFilePath(path, sizeof path, name);
    FILE* file = path[0] != '\0' ? LoadSave_fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        KKSetString(result, "");
        return;
    }
    Digest digest(sha1);
    char piece[65536];
    size_t got = 0;
    while ((got = std::fread(piece, 1, sizeof piece, file)) > 0)
        digest.Add(piece, got);
    std::fclose(file);
    KKSetString(result, digest.Hex().c_str());
}

// md5_* and sha1_*: the digest of the text or file that argument 0 names, by one of the readers above.
template <void (*hash)(RValue*, int32_t, RValue*, bool), bool sha1>
void F_Digest(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    hash(result, argc, args, sha1);
}

void F_Base64Encode(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const char* text = TextArg(argc, args);
    const size_t length = std::strlen(text);
    // Strings are shorter than 2 GB, so the text of four thirds of them fits the 32-bit length.
    const size_t size = length / 3 * 4 + 8;
    auto* out = static_cast<char*>(MemoryManager::Alloc(size, __FILE__, __LINE__, true));
    if (out == nullptr) {
        KKSetString(result, "");
        return;
    }
    Base64_Encode(text, static_cast<int32_t>(length), out);
    KKSetString(result, out);
    MemoryManager::Free(out);
}

void F_Base64Decode(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const char* text = TextArg(argc, args);
    const size_t size = std::strlen(text) / 4 * 3 + 4;
    auto* out = static_cast<char*>(MemoryManager::Alloc(size, __FILE__, __LINE__, true));
    if (out == nullptr) {
        KKSetString(result, "");
        return;
    }
    // The bytes end at the first zero byte: the result is a string.
    Base64_Decode(text, static_cast<int32_t>(size), out, true);
    KKSetString(result, out);
    MemoryManager::Free(out);
}
} // namespace

void InitHashFunctions()
{
    Function_Add("md5_string_utf8", F_Digest<HashUtf8, false>, 1);
    Function_Add("md5_string_unicode", F_Digest<HashUnicode, false>, 1);
    Function_Add("md5_file", F_Digest<HashFile, false>, 1);
    Function_Add("sha1_string_utf8", F_Digest<HashUtf8, true>, 1);
    Function_Add("sha1_string_unicode", F_Digest<HashUnicode, true>, 1);
    Function_Add("sha1_file", F_Digest<HashFile, true>, 1);
    Function_Add("base64_encode", F_Base64Encode, 1);
    Function_Add("base64_decode", F_Base64Decode, 1);
}
