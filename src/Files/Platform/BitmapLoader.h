#pragma once
// Hands out the frames of a decoded image as new bitmaps; BitmapLoader holds one 32-bit frame.

#include "Files/Platform/TBitmap.h"

#include <cstdint>
#include <memory>

class IBitmapLoader {
public:
    virtual ~IBitmapLoader() = default;
    virtual bool IsAnimated() = 0;
    virtual int32_t GetFrameCount() = 0;
    // A new bitmap of the frame; null when there is no such frame.
    virtual std::unique_ptr<TBitmap> GetFrame(int32_t index) = 0;
};

class BitmapLoader : public IBitmapLoader {
public:
    // A block of the header and a copy of the width x height x 4 bytes of pixels; null when the
    // size is negative or too large for a block.
    static std::unique_ptr<BitmapLoader> Create(const uint8_t* pixels, int32_t width, int32_t height);

    bool IsAnimated() override { return false; }
    int32_t GetFrameCount() override { return m_frameCount; }
    std::unique_ptr<TBitmap> GetFrame(int32_t index) override;

private:
    std::unique_ptr<uint8_t[]> m_block;
    int32_t m_blockSize = 0;
    int32_t m_frameCount = 0;
};
