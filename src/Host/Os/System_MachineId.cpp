/*
 * Turns the system's machine id into the id that games see. MachineId picks the list of files,
 * either the two system paths or a copy of the list kept by SetMachineIdSources, and hands it to
 * MachineIdFromFiles. That takes 16 bytes from the first file ReadIdFile accepts, uses them as the
 * key of HmacSha256 over the application id, and formats half of the digest as text. Changing the
 * application id, the hash or the formatting changes the id on every machine.
 */
#include "Host/Os/System_MachineId.h"

#include "Platform/HexDigit.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

namespace {
// The engine's application id: the message of the keyed hash.
constexpr uint8_t kApplicationId[16] = {0xad, 0xf1, 0x8b, 0x65, 0xc0, 0xa8, 0x42, 0x68,
                                        0xb2, 0xed, 0x13, 0x43, 0x24, 0x03, 0x8d, 0x32};

// SHA-256 fed in pieces: Add fills a 64-byte block and compresses it once full, so m_used stays
// below 64 between calls. An object serves one message, since Finish leaves the state and the bit
// count as they are.
class Sha256 {
public:
    void Add(const uint8_t* bytes, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            m_block[m_used++] = bytes[i];
            if (m_used == 64)
                Compress();
        }
        m_bits += static_cast<uint64_t>(count) * 8;
    }

    std::array<uint8_t, 32> Finish()
    {
        // The length is saved first because the padding also goes through Add, which raises
        // m_bits.
        uint64_t bits = m_bits;
        const uint8_t one = 0x80, zero = 0;
        Add(&one, 1);
        // Leaves exactly 8 bytes for the length. With 16 bytes in the block, the 0x80 makes 17 and
        // 39 zeros reach 56; with 60, the zeros first fill and compress this block, then pad the
        // next.
        while (m_used != 56)
            Add(&zero, 1);
        uint8_t length[8];
        for (int i = 0; i < 8; ++i)
            length[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
        Add(length, 8);
        std::array<uint8_t, 32> digest;
        for (int i = 0; i < 32; ++i)
            digest[i] = static_cast<uint8_t>(m_state[i / 4] >> (24 - 8 * (i % 4)));
        return digest;
    }

private:
    // n must be 1 to 31, as a shift by 32 is undefined.
    static uint32_t Rotate(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

    void Compress()
    {
        static constexpr uint32_t k[64] = {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
            0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
            0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
            0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
            0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
            0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
            0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
        uint32_t w[64];
        // Words are read big-endian whatever the host's byte order; the casts keep the top byte
        // from being shifted into the sign of an int.
        for (int i = 0; i < 16; ++i)
            w[i] = static_cast<uint32_t>(m_block[4 * i]) << 24 | static_cast<uint32_t>(m_block[4 * i + 1]) << 16 |
                   static_cast<uint32_t>(m_block[4 * i + 2]) << 8 | m_block[4 * i + 3];
        for (int i = 16; i < 64; ++i) {
            uint32_t s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
        uint32_t e = m_state[4], f = m_state[5], g = m_state[6], h = m_state[7];
        for (int i = 0; i < 64; ++i) {
            uint32_t t1 = h + (Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            uint32_t t2 = (Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            // The order matters: each variable takes its neighbour's value before that neighbour
            // is overwritten, and e needs the old d.
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        m_state[0] += a;
        m_state[1] += b;
        m_state[2] += c;
        m_state[3] += d;
        m_state[4] += e;
        m_state[5] += f;
        m_state[6] += g;
        m_state[7] += h;
        m_used = 0;
    }

    uint32_t m_state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                           0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    uint8_t m_block[64] = {};
    size_t m_used = 0;
    uint64_t m_bits = 0;
};

// The key must be at most 64 bytes, as it is copied into zero-filled blocks of that size; the
// caller here passes 16.
std::array<uint8_t, 32> HmacSha256(const uint8_t* key, size_t keyBytes, const uint8_t* message, size_t messageBytes)
{
    uint8_t inner[64] = {}, outer[64] = {};
    std::memcpy(inner, key, keyBytes);
    std::memcpy(outer, key, keyBytes);
    for (int i = 0; i < 64; ++i) {
        inner[i] ^= 0x36;
        outer[i] ^= 0x5c;
    }
    Sha256 first;
    first.Add(inner, 64);
    first.Add(message, messageBytes);
    std::array<uint8_t, 32> innerDigest = first.Finish();
    Sha256 second;
    second.Add(outer, 64);
    second.Add(innerDigest.data(), innerDigest.size());
    return second.Finish();
}

// The 16 bytes of a machine-id file's first line; false unless it is 32 hexadecimal digits and
// not all zero.
bool ReadIdFile(const char* path, uint8_t id[16])
{
    std::ifstream file(path);
    std::string line;
    if (!std::getline(file, line))
        return false;
    // Only trailing blanks are dropped; a leading one leaves the line longer than 32 or fails as a
    // digit.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    if (line.size() != 32)
        return false;
    uint8_t any = 0;
    for (int i = 0; i < 16; ++i) {
        // Two digits make a byte: "a3" gives 10 and 3, so 0xa3. On a bad digit id is left partly
        // written, and the caller must not use it.
        int high = HexDigit(line[2 * i]), low = HexDigit(line[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        id[i] = static_cast<uint8_t>(high << 4 | low);
        any |= id[i];
    }
    return any != 0;
}
} // namespace

bool host::MachineIdFromFiles(const char* const* paths, size_t count, std::string* id)
{
    // Cleared up front, so a failure leaves an empty string.
    id->clear();
    uint8_t machine[16];
    size_t i = 0;
    while (i < count && !ReadIdFile(paths[i], machine))
        ++i;
    if (i == count)
        return false;
    std::array<uint8_t, 32> digest = HmacSha256(machine, sizeof machine, kApplicationId, sizeof kApplicationId);
    // These two bytes get the version 4 and variant marks of a UUID: 0xc7 becomes 0x47 in byte 6
    // and 0x87 in byte 8, so the latter's first digit is 8, 9, a or b.
    digest[6] = static_cast<uint8_t>((digest[6] & 0x0F) | 0x40);
    digest[8] = static_cast<uint8_t>((digest[8] & 0x3F) | 0x80);
    static const char kDigits[] = "0123456789abcdef";
    // Only the first 16 of the 32 digest bytes are used; the dashes give groups of 8, 4, 4, 4 and
    // 12 digits.
    for (int b = 0; b < 16; ++b) {
        if (b == 4 || b == 6 || b == 8 || b == 10)
            id->push_back('-');
        id->push_back(kDigits[digest[b] >> 4]);
        id->push_back(kDigits[digest[b] & 0x0F]);
    }
    return true;
}

namespace {
// Held for every access to g_sources.
std::mutex g_sourcesLock;
std::vector<std::string> g_sources; // empty: the system's files
} // namespace

void host::SetMachineIdSources(const char* const* paths, size_t count)
{
    std::lock_guard<std::mutex> guard(g_sourcesLock);
    g_sources.assign(paths, paths + count);
}

bool host::MachineId(std::string* id)
{
    static const char* const kPaths[] = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
    // Copied under the lock, so files are read without holding it and a concurrent
    // SetMachineIdSources cannot invalidate the strings.
    std::vector<std::string> sources;
    {
        std::lock_guard<std::mutex> guard(g_sourcesLock);
        sources = g_sources;
    }
    if (sources.empty())
        return MachineIdFromFiles(kPaths, 2, id);
    // These pointers borrow from sources, which must stay unchanged until the call returns.
    std::vector<const char*> paths;
    for (const std::string& source : sources)
        paths.push_back(source.c_str());
    return MachineIdFromFiles(paths.data(), paths.size(), id);
}
