#include "Files/Graphics_API/WinMetro/TexturesM_Blob.h"

#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr uint32_t kRawHeaderBytes = 16;
constexpr uint32_t kPngHeaderBytes = 24; // signature, IHDR length and tag, width, height
constexpr uint32_t kPackedHeaderBytes = 8;
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t U32(const uint8_t* p)
{
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

uint32_t BigEndian32(const uint8_t* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

uint16_t U16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t RawBytesPerTexel(const uint8_t* blob)
{
    return U32(blob + 12) == 1 ? 2 : 4;
}
} // namespace

PageBlobKind PageBlob_Kind(const uint8_t* blob, uint32_t size)
{
    if (blob == nullptr || size < 4)
        return PageBlobKind::None;
    switch (U32(blob)) {
    case PAGE_BLOB_RAW:
        return PageBlobKind::Raw;
    case PAGE_BLOB_PNG:
        return PageBlobKind::Png;
    case PAGE_BLOB_FIOQ:
        return PageBlobKind::Packed;
    case PAGE_BLOB_2ZOQ:
        return PageBlobKind::Bzip2Packed;
    default:
        return PageBlobKind::None;
    }
}

bool PageBlob_ReadHeader(const uint8_t* blob, uint32_t size, PageBlobHeader& header)
{
    switch (PageBlob_Kind(blob, size)) {
    case PageBlobKind::Raw:
        if (size < kRawHeaderBytes)
            return false;
        header = {static_cast<int32_t>(U32(blob + 4) & 0x7FFFFFFF), static_cast<int32_t>(U32(blob + 8) & 0x7FFFFFFF),
                  RawBytesPerTexel(blob) == 2 ? TEXTURE_FORMAT_B5G6R5 : TEXTURE_FORMAT_RGBA8};
        return U32(blob + 4) <= 0x7FFFFFFF && U32(blob + 8) <= 0x7FFFFFFF;
    case PageBlobKind::Png:
        if (size < kPngHeaderBytes || std::memcmp(blob, kPngSignature, 8) != 0 ||
            std::memcmp(blob + 12, "IHDR", 4) != 0)
            return false;
        if (BigEndian32(blob + 16) > 0x7FFFFFFF || BigEndian32(blob + 20) > 0x7FFFFFFF)
            return false;
        header = {static_cast<int32_t>(BigEndian32(blob + 16)), static_cast<int32_t>(BigEndian32(blob + 20)),
                  TEXTURE_FORMAT_RGBA8};
        return true;
    case PageBlobKind::Packed:
    case PageBlobKind::Bzip2Packed:
        if (size < kPackedHeaderBytes)
            return false;
        header = {U16(blob + 4), U16(blob + 6), TEXTURE_FORMAT_RGBA8};
        return true;
    default:
        return false;
    }
}

bool PageBlob_Check(const uint8_t* blob, uint32_t size, char* reason, size_t reasonBytes)
{
    PageBlobHeader header;
    const PageBlobKind kind = PageBlob_Kind(blob, size);
    if (kind == PageBlobKind::None) {
        std::snprintf(reason, reasonBytes, "its blob of %u bytes is no page blob", size);
        return false;
    }
    if (!PageBlob_ReadHeader(blob, size, header)) {
        std::snprintf(reason, reasonBytes, "the header of its blob of %u bytes does not read", size);
        return false;
    }
    if (header.width == 0 || header.height == 0) {
        std::snprintf(reason, reasonBytes, "its blob is %d x %d texels", header.width, header.height);
        return false;
    }
    if (kind == PageBlobKind::Raw) {
        const uint64_t texels = uint64_t{static_cast<uint32_t>(header.width)} * static_cast<uint32_t>(header.height) *
                                RawBytesPerTexel(blob);
        if (texels > size - kRawHeaderBytes) {
            std::snprintf(reason, reasonBytes, "its blob of %u bytes is too short for %d x %d texels", size,
                          header.width, header.height);
            return false;
        }
    }
    return true;
}

bool PageBlob_Decode(const TexturePage& page, PageTexels& texels, char* reason, size_t reasonBytes)
{
    texels = {};
    if (!PageBlob_Check(page.blob, page.blobSize, reason, reasonBytes))
        return false;
    PageBlobHeader header;
    PageBlob_ReadHeader(page.blob, page.blobSize, header);
    switch (PageBlob_Kind(page.blob, page.blobSize)) {
    case PageBlobKind::Raw:
        texels = {page.blob + kRawHeaderBytes, header.width, header.height, nullptr};
        return true;
    default:
        // stand-in: the PNG and packed page decoders of the image readers.
        std::snprintf(reason, reasonBytes, "no decoder for its blob");
        return false;
    }
}

void PageTexels_Free(PageTexels& texels)
{
    MemoryManager::Free(texels.owned);
    texels = {};
}
