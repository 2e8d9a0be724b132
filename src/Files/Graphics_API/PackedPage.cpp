/*
 * Turns a packed page blob into RGBA texels, or into a failure that carries its reason as text.
 * ReadPackedPage checks the magic and the size first. A plain blob then goes straight to
 * DecodePlain, while a bzip2 blob is expanded by Unpack and must hold a plain page of the same
 * size, which takes the same path. DecodePlain allocates the texels and StreamDecoder fills them,
 * one operation at a time, from the current texel and a 64-entry cache. Lengths and sizes read
 * from the blob are tested before memory is taken for them.
 */
#include "Files/Graphics_API/PackedPage.h"

#include "Host/Image/ImageCodecs.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace {

// The most texels one coded byte can stand for: a long run writes up to 8224 texels with two bytes.
constexpr uint64_t MAX_TEXELS_PER_STREAM_BYTE = 4112;
// The most bytes one texel can need (a colour operation replacing all four channels), and the
// slack allowed for bytes after the last operation, which are never read.
constexpr uint64_t MAX_STREAM_BYTES_PER_TEXEL = 5;
constexpr uint64_t UNPACKED_SLACK_BYTES = 4096;

uint16_t ReadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t ReadU32(const uint8_t* p)
{
    // Each byte is widened before its shift, so a top byte of 0x80 or more does not reach the sign
    // bit of an int.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// A two's-complement field of the given bits, as the amount to add modulo 256.
uint8_t SignedField(uint32_t value, int bits)
{
    const uint32_t field = value & ((1u << bits) - 1);
    // Flipping the sign bit and subtracting it again extends the sign. With 5 bits, 31 becomes 31
    // ^ 16 = 15, then 15 - 16 = -1, returned as 255, which lowers a channel by one when added
    // modulo 256.
    const int32_t sign = 1 << (bits - 1);
    return static_cast<uint8_t>((field ^ sign) - sign);
}

// Borrows the stream and the output, which must have room for texelCount * 4 bytes. Runs repeat
// m_texel and the other operations change it first, so the order of operations matters and one
// decoder serves one Run.
class StreamDecoder {
public:
    StreamDecoder(const uint8_t* stream, size_t size, uint8_t* out, uint64_t texelCount)
        : m_stream(stream), m_size(size), m_out(out), m_texelCount(texelCount)
    {
    }

    // Empty on success, else why the stream could not give every texel.
    std::string Run();

private:
    void Write(uint64_t count)
    {
        // A run reaching past the last texel is cut here, which keeps every write inside the
        // output whatever length the stream asks for.
        count = std::min(count, m_texelCount - m_written);
        uint8_t* at = m_out + m_written * 4;
        for (uint64_t i = 0; i < count; i++)
            std::memcpy(at + i * 4, m_texel, 4);
        m_written += count;
    }

    // The texel made by a difference or colour operation is written and remembered by its hash.
    void WriteAndStore()
    {
        Write(1);
        // A later texel with the same hash replaces the earlier one. Opaque black hashes to 255 &
        // 63 = 63. Slots not yet written read as four zero bytes.
        std::memcpy(m_cache[(m_texel[0] ^ m_texel[1] ^ m_texel[2] ^ m_texel[3]) & 63], m_texel, 4);
    }

    const uint8_t* m_stream;
    size_t m_size;
    uint8_t* m_out;
    uint64_t m_texelCount;
    uint64_t m_written = 0;
    uint8_t m_texel[4] = {0, 0, 0, 255};
    uint8_t m_cache[64][4] = {};
};

std::string StreamDecoder::Run()
{
    size_t at = 0;
    // The loop ends with the last texel, so bytes after it are not looked at.
    while (m_written < m_texelCount) {
        if (at >= m_size)
            return "the coded stream ends after " + std::to_string(m_written) + " of " + std::to_string(m_texelCount) +
                   " texels";
        const uint8_t op = m_stream[at++];
        // The bytes left after the operation byte. Longer operations test this before they read,
        // and a break leads to the error below the loop.
        const size_t left = m_size - at;
        if (op < 0x40) {
            // The cached texel becomes the current one, so later runs and differences start from
            // it.
            std::memcpy(m_texel, m_cache[op], 4);
            Write(1);
        } else if (op < 0x60) {
            // A short run of 1 to 32 texels.
            Write((op & 0x1F) + 1u);
        } else if (op < 0x80) {
            if (left < 1)
                break;
            // Thirteen bits of length, starting where the short run stops: 33 up to 8191 + 33 =
            // 8224 texels.
            Write(((static_cast<uint32_t>(op & 0x1F) << 8) | m_stream[at++]) + 33u);
        } else if (op < 0xC0) {
            // Two-bit differences from -2 to 1; alpha stays as it was. SignedField masks off the
            // operation's tag bits, so 0xB0 >> 4 = 0x0B leaves 3, and red falls by one.
            m_texel[0] += SignedField(op >> 4, 2);
            m_texel[1] += SignedField(op >> 2, 2);
            m_texel[2] += SignedField(op, 2);
            WriteAndStore();
        } else if (op < 0xE0) {
            if (left < 1)
                break;
            const uint8_t next = m_stream[at++];
            // Red moves by -16 to 15, green and blue by -8 to 7, and alpha is kept.
            m_texel[0] += SignedField(op, 5);
            m_texel[1] += SignedField(next >> 4, 4);
            m_texel[2] += SignedField(next, 4);
            WriteAndStore();
        } else if (op < 0xF0) {
            if (left < 2)
                break;
            // Three bytes joined into 24 bits: four tag bits, then a 5-bit difference for each of
            // the four channels.
            const uint32_t v =
                static_cast<uint32_t>(op) << 16 | static_cast<uint32_t>(m_stream[at]) << 8 | m_stream[at + 1];
            at += 2;
            m_texel[0] += SignedField(v >> 15, 5);
            m_texel[1] += SignedField(v >> 10, 5);
            m_texel[2] += SignedField(v >> 5, 5);
            m_texel[3] += SignedField(v, 5);
            WriteAndStore();
        } else {
            // The low four bits name the channels whose new values follow, red in the highest.
            // 0xF9 replaces red and alpha and needs two bytes; 0xF0 needs none and writes the
            // current texel again.
            const size_t needed = ((op >> 3) & 1) + ((op >> 2) & 1) + ((op >> 1) & 1) + (op & 1);
            if (left < needed)
                break;
            for (int channel = 0; channel < 4; channel++)
                if (op & (8 >> channel))
                    m_texel[channel] = m_stream[at++];
            WriteAndStore();
        }
    }
    // Only a break gets here with texels missing, which means an operation lacked its following
    // bytes.
    if (m_written < m_texelCount)
        return "the coded stream ends inside an operation after " + std::to_string(m_written) + " of " +
               std::to_string(m_texelCount) + " texels";
    return {};
}

std::string SizeText(int32_t width, int32_t height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

// Unpacks a bzip2 body of at most limit bytes (small-memory mode). The buffer grows with what the
// body really unpacks to, so a forged length costs nothing; more than the limit is refused.
std::vector<uint8_t> Unpack(const uint8_t* body, size_t size, uint64_t limit, std::string& error)
{
    std::string moduleError;
    const host::ImageCodecFunctions* codecs = host::ImageCodecsLoad(&moduleError);
    if (codecs == nullptr) {
        error = "bzip2 cannot be loaded: " + moduleError;
        return {};
    }
    // Zeroed fields make bzip2 use its own allocator and start with no input, so the loop supplies
    // the first chunk.
    bz_stream stream{};
    if (codecs->BZ2_bzDecompressInit(&stream, 0, 1) != BZ_OK) {
        error = "bzip2 cannot start";
        return {};
    }
    std::vector<uint8_t> out;
    size_t consumed = 0;
    for (;;) {
        if (stream.avail_in == 0 && consumed < size) {
            // bzip2 counts its input in an unsigned int, so a longer body is handed over in
            // several chunks.
            const size_t chunk = std::min<size_t>(size - consumed, std::numeric_limits<unsigned int>::max());
            stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(body + consumed));
            stream.avail_in = static_cast<unsigned int>(chunk);
            consumed += chunk;
        }
        int status;
        // With the output full, the end of the stream may still be unreported. The probe lets
        // bzip2 reach it: an end without a byte written is success, a written byte is too much.
        if (out.size() == limit) {
            // Room for one byte more tells whether the body unpacks past the limit.
            char probe;
            stream.next_out = &probe;
            stream.avail_out = 1;
            status = codecs->BZ2_bzDecompress(&stream);
            if ((status == BZ_OK || status == BZ_STREAM_END) && stream.avail_out == 0) {
                error = "the bzip2 body unpacks past its stated length of " + std::to_string(limit) + " bytes";
                break;
            }
        } else {
            const size_t before = out.size();
            // Room starts at 64 KiB and doubles up to the limit. A limit of 200000 gives 65536,
            // 131072 and then 200000 bytes as each is filled.
            const auto grown = static_cast<size_t>(std::min<uint64_t>(limit, std::max<uint64_t>(before * 2, 65536)));
            const size_t room = std::min<size_t>(grown - before, std::numeric_limits<unsigned int>::max());
            out.resize(before + room);
            stream.next_out = reinterpret_cast<char*>(out.data() + before);
            stream.avail_out = static_cast<unsigned int>(room);
            status = codecs->BZ2_bzDecompress(&stream);
            // Cut back to what was really written, so out.size() stays the true count that the
            // limit test relies on.
            out.resize(before + room - stream.avail_out);
        }
        if (status == BZ_STREAM_END)
            break;
        if (status != BZ_OK) {
            error = "the bzip2 body cannot be unpacked (bzip2 error " + std::to_string(status) + ")";
            break;
        }
        // All input was taken and there was still room for output, so nothing more can come.
        // Without room left, bzip2 may hold output back, and the loop goes on.
        if (stream.avail_in == 0 && consumed == size && stream.avail_out > 0) {
            error = "the bzip2 body ends early";
            break;
        }
    }
    // Each break above lands here, so the decompressor's memory is freed after an error too.
    codecs->BZ2_bzDecompressEnd(&stream);
    if (!error.empty())
        return {};
    return out;
}

// Decodes the coded stream of a plain blob into a block of the given size.
DecodedImage DecodePlain(const uint8_t* blob, size_t size, int32_t width, int32_t height)
{
    const uint64_t texels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    const size_t streamBytes = size - PACKED_PAGE_HEADER_BYTES;
    // Refuses hopeless sizes before allocating: 100 coded bytes give at most 411200 texels, so a
    // 1024x1024 page cannot come from them. Both callers have made sure that the blob holds a full
    // header, so streamBytes cannot wrap.
    if (texels > streamBytes * MAX_TEXELS_PER_STREAM_BYTE)
        return DecodedImage::Failure("the coded stream of " + std::to_string(streamBytes) + " bytes is too short for " +
                                     SizeText(width, height) + " texels");
    // The block is left unset, since a successful Run writes every texel of it. A failed
    // allocation becomes a message instead of an exception.
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[texels * 4]);
    if (!pixels)
        return DecodedImage::Failure("no memory for " + SizeText(width, height) + " texels");
    StreamDecoder decoder(blob + PACKED_PAGE_HEADER_BYTES, streamBytes, pixels.get(), texels);
    std::string error = decoder.Run();
    if (!error.empty())
        return DecodedImage::Failure(std::move(error));
    DecodedImage image;
    image.width = width;
    image.height = height;
    image.pixels = std::move(pixels);
    return image;
}

} // namespace

bool ReadPackedPageSize(const uint8_t* blob, size_t size, int32_t& width, int32_t& height)
{
    // On false the outputs are left untouched. The magic is not looked at here; that is up to the
    // caller.
    if (blob == nullptr || size < PACKED_PAGE_HEADER_BYTES)
        return false;
    width = ReadU16(blob + 4);
    height = ReadU16(blob + 6);
    return true;
}

DecodedImage ReadPackedPage(const uint8_t* blob, size_t size)
{
    if (blob == nullptr || size < PACKED_PAGE_HEADER_BYTES)
        return DecodedImage::Failure("a packed page needs a 12-byte header, the blob has " + std::to_string(size) +
                                     " bytes");
    const uint32_t magic = ReadU32(blob);
    if (magic != PACKED_PAGE_MAGIC && magic != PACKED_PAGE_BZIP2_MAGIC)
        return DecodedImage::Failure("not a packed page (the magic is neither \"fioq\" nor \"2zoq\")");
    int32_t width = 0, height = 0;
    ReadPackedPageSize(blob, size, width, height);
    if (width <= 0 || height <= 0 || width > IMAGE_MAX_DIMENSION || height > IMAGE_MAX_DIMENSION)
        return DecodedImage::Failure("a packed page of " + SizeText(width, height) + " texels is refused");
    if (magic == PACKED_PAGE_MAGIC)
        return DecodePlain(blob, size, width, height);

    // The unpacked stream can hold no more than the longest coding of every texel.
    const uint64_t unpackedSize = ReadU32(blob + 8);
    const uint64_t texels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    // For a 256x256 page this is 12 + 327680 + 4096 = 331788 bytes, the most that Unpack may then
    // be asked for.
    const uint64_t largest = PACKED_PAGE_HEADER_BYTES + texels * MAX_STREAM_BYTES_PER_TEXEL + UNPACKED_SLACK_BYTES;
    if (unpackedSize < PACKED_PAGE_HEADER_BYTES || unpackedSize > largest)
        return DecodedImage::Failure("the unpacked length " + std::to_string(unpackedSize) + " does not fit a " +
                                     SizeText(width, height) + " page");
    std::string error;
    std::vector<uint8_t> unpacked =
        Unpack(blob + PACKED_PAGE_HEADER_BYTES, size - PACKED_PAGE_HEADER_BYTES, unpackedSize, error);
    if (!error.empty())
        return DecodedImage::Failure(std::move(error));
    const size_t unpackedLength = unpacked.size();

    const uint8_t* inner = unpacked.data();
    int32_t innerWidth = 0, innerHeight = 0;
    // The size call comes first because it refuses an empty or short buffer before ReadU32 reads
    // from it. Only the plain magic is accepted, so packed pages cannot be nested.
    if (!ReadPackedPageSize(inner, unpackedLength, innerWidth, innerHeight) || ReadU32(inner) != PACKED_PAGE_MAGIC)
        return DecodedImage::Failure("the bzip2 body does not hold a \"fioq\" page");
    // The length limit was worked out from the outer size, so the inner page has to agree with it.
    if (innerWidth != width || innerHeight != height)
        return DecodedImage::Failure("the unpacked page is " + SizeText(innerWidth, innerHeight) +
                                     " texels, its header says " + SizeText(width, height));
    // The length that was really unpacked is passed, not the stated one; a body shorter than
    // stated is judged by whether its stream gives every texel.
    return DecodePlain(inner, unpackedLength, width, height);
}
