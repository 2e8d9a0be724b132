#pragma once
// The working bitmap of sprites and backgrounds: 32-bit pixels (row 0 first, the fourth byte alpha,
// the other three in their source's order), made from a colour or converted from a bitmap with its
// background colour optionally cut out and the cut edges softened.

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

class IBitmap;
class TBitmap;

class CBitmap32 {
public:
    // At least 1 x 1, every pixel the colour (0xBBGGRR) as 0xFFRRGGBB.
    CBitmap32(int32_t width, int32_t height, uint32_t colour);
    // keepAlpha copies 32-bit sources as they are; otherwise the pixels are converted opaque.
    CBitmap32(IBitmap* source, bool removeBackground, bool smooth, bool keepAlpha);
    // Converts 24- and 32-bit sources (others through a copy) to opaque pixels.
    CBitmap32(IBitmap* source, bool removeBackground, bool smooth);
    CBitmap32(const CBitmap32& other);
    CBitmap32& operator=(const CBitmap32&) = delete;
    // The rectangle of the source; invalid and empty unless it lies inside a valid source.
    CBitmap32(const CBitmap32& source, int32_t x, int32_t y, int32_t width, int32_t height);
    // width x height clear pixels with a block of 32-bit pixels (blockWidth x blockHeight, rows packed,
    // copied as they are) placed at (left, top); only the part of the block inside the bitmap is copied.
    CBitmap32(int32_t width, int32_t height, const uint8_t* block, int32_t blockWidth, int32_t blockHeight,
              int32_t left, int32_t top);
    virtual ~CBitmap32() = default;

    // Left, top, right and bottom of the pixels with alpha above 0, starting from (width - 1,
    // height - 1, 0, 0); all zero for an invalid or empty bitmap.
    std::array<float, 4> GetOpaqueBounds() const;
    // Nearest-neighbour resampling to the new size.
    void Stretch(int32_t width, int32_t height);
    // Each alpha becomes at most the mean of the other's three colour bytes at the same place.
    void SetAlphaFromBitmap(const CBitmap32* other);
    // A 32-bit bitmap of the pixels; null when invalid.
    std::unique_ptr<TBitmap> CreateBitmap() const;

    std::pair<int32_t, const uint32_t*> GetData() const { return {m_byteSize, m_pixels.get()}; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    bool IsValid() const { return m_valid; }

private:
    // Converts a 24- or 32-bit source, or a copy of a source of another format that becomes one.
    void Convert(IBitmap* source);
    // Copies a 32-bit source as it is, or converts a 24- or 32-bit one to opaque pixels.
    void ReadSource(IBitmap* source, bool keepAlpha);
    bool Allocate(int32_t width, int32_t height);
    void RemoveBackground(bool smooth);

    bool m_valid = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_byteSize = 0;
    std::unique_ptr<uint32_t[]> m_pixels;
};
