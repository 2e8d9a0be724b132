/*
 * Recognises a page blob by its first word and turns it into texels in steps that each rely on the
 * one before: kind, header, check, decode. Raw blobs are used in place, so their texels point into
 * the blob, while PNG and packed blobs are decoded into a buffer that the result owns. Failures in
 * the check or the decoding are reported as text in the caller's reason buffer.
 */
#include "Files/Graphics_API/WinMetro/TexturesM_Blob.h"

#include "Files/Graphics_API/Image_PNG.h"
#include "Files/Graphics_API/PackedPage.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"

#include <cstdio>
#include <cstring>

namespace {
// Four 32-bit words: the magic word, width at offset 4, height at 8 and the texel kind at 12.
constexpr uint32_t kRawHeaderBytes = 16;

// Copying the bytes allows a blob at any alignment.
uint32_t U32(const uint8_t* p)
{
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

// Reads the last header word, so the caller must know that the blob has at least 16 bytes.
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
        // The top bit is masked off so that the values fit a signed field, and the return below
        // then rejects such a size. A width word of 0x80000010 leaves 16 in the header but gives
        // false, so the header counts only on true.
        header = {static_cast<int32_t>(U32(blob + 4) & 0x7FFFFFFF), static_cast<int32_t>(U32(blob + 8) & 0x7FFFFFFF),
                  RawBytesPerTexel(blob) == 2 ? TEXTURE_FORMAT_B5G6R5 : TEXTURE_FORMAT_RGBA8};
        return U32(blob + 4) <= 0x7FFFFFFF && U32(blob + 8) <= 0x7FFFFFFF;
    case PageBlobKind::Png:
        header.format = TEXTURE_FORMAT_RGBA8;
        return ReadPNGSize(blob, size, header.width, header.height);
    case PageBlobKind::Packed:
    case PageBlobKind::Bzip2Packed:
        header.format = TEXTURE_FORMAT_RGBA8;
        return ReadPackedPageSize(blob, size, header.width, header.height);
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
        // The product needs 64 bits: 65536 x 65536 texels of 4 bytes would wrap to 0 in 32. With
        // both sides below 2^31 it cannot overflow here.
        const uint64_t texels = uint64_t{static_cast<uint32_t>(header.width)} * static_cast<uint32_t>(header.height) *
                                RawBytesPerTexel(blob);
        // The subtraction cannot wrap, since the header read has refused raw blobs under 16 bytes.
        // A 64 x 64 page of 16-bit texels needs 8192 bytes after the header, 8208 in all.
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
    // Emptying the result first means that every false return leaves data null, which
    // SetupD3DTexture tests.
    PageTexels_Free(texels);
    if (!PageBlob_Check(page.blob, page.blobSize, reason, reasonBytes))
        return false;
    PageBlobHeader header;
    PageBlob_ReadHeader(page.blob, page.blobSize, header);
    switch (PageBlob_Kind(page.blob, page.blobSize)) {
    case PageBlobKind::Raw:
        // No copy is made, so these texels last only as long as the blob.
        texels.data = page.blob + kRawHeaderBytes;
        texels.width = header.width;
        texels.height = header.height;
        return true;
    default:
        break;
    }
    // Only PNG pages take the scaling choice, so their decoded size can differ from the size in
    // the header.
    DecodedImage image = PageBlob_Kind(page.blob, page.blobSize) == PageBlobKind::Png
                             ? ReadPNG(page.blob, page.blobSize, (page.flags & TEXTURE_PAGE_NOT_SCALED) == 0)
                             : ReadPackedPage(page.blob, page.blobSize);
    if (!image) {
        std::snprintf(reason, reasonBytes, "%s", image.error.c_str());
        return false;
    }
    texels.data = image.pixels.get();
    texels.width = image.width;
    texels.height = image.height;
    // Moving the buffer's ownership does not move the buffer, so the data pointer taken above
    // stays valid.
    texels.owned = std::move(image.pixels);
    return true;
}

void PageTexels_Free(PageTexels& texels)
{
    texels.owned.reset();
    texels.data = nullptr;
    texels.width = texels.height = 0;
}
