#pragma once
// Bitmaps held as one block in the layout of a device-independent bitmap: an 8-byte gap, the pixel
// offset at byte 8, the 40-byte information header at 12 and the pixels (row 0 first, rows of
// exactly pitch bytes) at the pixel offset, 52 for every block made here.

#include <cstdint>
#include <memory>

constexpr uint32_t BITMAP_PIXEL_OFFSET = 52;
constexpr uint32_t BITMAP_INFO_HEADER_BYTES = 40;

// Pixel formats: 1 one bit, 2 four bits, 3 eight bits, 4 fifteen bits, 5 sixteen bits, 6 24 bits,
// 7 32 bits per pixel.
enum BitmapFormat : int32_t {
    BITMAP_FORMAT_1BIT = 1,
    BITMAP_FORMAT_4BIT = 2,
    BITMAP_FORMAT_8BIT = 3,
    BITMAP_FORMAT_15BIT = 4,
    BITMAP_FORMAT_16BIT = 5,
    BITMAP_FORMAT_24BIT = 6,
    BITMAP_FORMAT_32BIT = 7,
};

// Bytes per row of a width in a format (divisions truncate); 0 for an unknown format.
int64_t Bitmap_Pitch(int32_t format, int32_t width);

class IBitmap {
public:
    virtual ~IBitmap() = default;
    virtual void SetWidth(int32_t width) = 0;
    virtual int32_t GetWidth() = 0;
    virtual void SetHeight(int32_t height) = 0;
    virtual int32_t GetHeight() = 0;
    virtual void SetFormat(int32_t format) = 0;
    virtual int32_t GetFormat() = 0;
    // The pixel start; pointer gets the start of the row and pitch the bytes per row. Null (and
    // nothing allocated) when the size gives no valid block.
    virtual uint8_t* Lock(int32_t row, uint8_t** pointer, int32_t* pitch) = 0;
    virtual void Unlock(int32_t token) = 0;
    virtual void CopyFrom(IBitmap* other) = 0;
    virtual void FreePixels() = 0;
    virtual int64_t GetDataSize() = 0;
    // Adopts a block made with new[]; the bitmap frees it.
    virtual void AttachDIB(uint8_t* block, int32_t size) = 0;
};

class TBitmap : public IBitmap {
public:
    static std::unique_ptr<TBitmap> Create();

    void SetWidth(int32_t width) override;
    int32_t GetWidth() override { return m_width; }
    void SetHeight(int32_t height) override;
    int32_t GetHeight() override { return m_height; }
    void SetFormat(int32_t format) override;
    int32_t GetFormat() override { return m_format; }
    uint8_t* Lock(int32_t row, uint8_t** pointer, int32_t* pitch) override;
    void Unlock(int32_t) override {}
    void CopyFrom(IBitmap* other) override;
    void FreePixels() override;
    int64_t GetDataSize() override { return m_dataSize; }
    void AttachDIB(uint8_t* block, int32_t size) override;

    int32_t GetPitch() const { return m_pitch; }
    int32_t GetChangeCounter() const { return m_changeCounter; }
    const uint8_t* GetBlock() const { return m_block.get(); }
    int32_t GetBlockSize() const { return m_blockSize; }

private:
    void Changed();
    // Takes the block and points at its pixels when the header's size and offset fit inside it;
    // otherwise the bitmap keeps the block but has no pixels and a size of 0 x 0.
    void Adopt(std::unique_ptr<uint8_t[]> block, int32_t size, int32_t format);

    std::unique_ptr<uint8_t[]> m_block;
    int64_t m_dataSize = 0;
    uint8_t* m_pixelStart = nullptr;
    int32_t m_blockSize = 0;
    int32_t m_format = BITMAP_FORMAT_32BIT;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_pitch = 0;
    int32_t m_changeCounter = -1;
};
