#pragma once
// Page blobs: telling their kind from the first word, reading the size from their header, checking
// that a "RAW " blob holds its texels, and decoding a page's texels for the device.

#include <cstddef>
#include <cstdint>
#include <memory>

struct TexturePage;

enum class PageBlobKind { None, Raw, Png, Packed, Bzip2Packed };

struct PageBlobHeader {
    int32_t width, height;
    int32_t format; // page format code
};

PageBlobKind PageBlob_Kind(const uint8_t* blob, uint32_t size);
// Size and format from the header alone; false when the header does not fit the blob.
bool PageBlob_ReadHeader(const uint8_t* blob, uint32_t size, PageBlobHeader& header);
// A blob the game file may hold: a page blob whose header reads, whose size is not 0 and, for
// "RAW ", whose texels lie inside it. False with the reason.
bool PageBlob_Check(const uint8_t* blob, uint32_t size, char* reason, size_t reasonBytes);

// A page's texels for the device: pointing into the blob or into the decoded buffer owned here.
struct PageTexels {
    const uint8_t* data = nullptr;
    int32_t width = 0, height = 0;
    std::unique_ptr<uint8_t[]> owned;
};
// Decodes the page's blob (the global texture scale applied to scalable PNG pages). False with the
// reason when the blob does not decode.
bool PageBlob_Decode(const TexturePage& page, PageTexels& texels, char* reason, size_t reasonBytes);
void PageTexels_Free(PageTexels& texels);
