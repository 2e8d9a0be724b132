#pragma once
// Packed texture pages: a run, delta and colour-cache coding of RGBA texels behind a 12-byte header,
// plain ("fioq") or with its whole body packed by bzip2 ("2zoq").

#include "Files/Graphics_API/Image_Decoded.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t PACKED_PAGE_MAGIC = 0x716F6966;       // "fioq"
constexpr uint32_t PACKED_PAGE_BZIP2_MAGIC = 0x716F7A32; // "2zoq"
constexpr size_t PACKED_PAGE_HEADER_BYTES = 12;

// The width and height of the header (either magic); false when the blob is shorter than a header.
bool ReadPackedPageSize(const uint8_t* blob, size_t size, int32_t& width, int32_t& height);
// Decodes a whole blob; a truncated, oversized or otherwise malformed blob gives the reason.
DecodedImage ReadPackedPage(const uint8_t* blob, size_t size);
