/*
 * Holds a bitmap's header and pixels in one owned block, which is either allocated by the first
 * Lock or handed over through AttachDIB. Both AttachDIB and CopyFrom end in Adopt, which takes the
 * size from the block's header and accepts it only if the pixels fit. Each change of size or
 * format goes through Changed, which keeps the pitch in step and raises the change counter.
 */
#include "Files/Platform/TBitmap.h"

#include <cstring>
#include <limits>
#include <new>

namespace {

uint32_t ReadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint16_t ReadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

int32_t FormatFromBits(uint16_t bits)
{
    switch (bits) {
    case 1:
        return BITMAP_FORMAT_1BIT;
    case 4:
        return BITMAP_FORMAT_4BIT;
    case 8:
        return BITMAP_FORMAT_8BIT;
    case 15:
        return BITMAP_FORMAT_15BIT;
    case 16:
        return BITMAP_FORMAT_16BIT;
    case 24:
        return BITMAP_FORMAT_24BIT;
    // Any other depth, 0 included, counts as 32 bits.
    default:
        return BITMAP_FORMAT_32BIT;
    }
}

} // namespace

int64_t Bitmap_Pitch(int32_t format, int32_t width)
{
    // Widened first, so that 4 * w cannot overflow.
    const int64_t w = width;
    switch (format) {
    case BITMAP_FORMAT_1BIT:
        return w / 8;
    case BITMAP_FORMAT_4BIT:
        return w / 2;
    case BITMAP_FORMAT_8BIT:
        return w;
    case BITMAP_FORMAT_15BIT:
    case BITMAP_FORMAT_16BIT:
        return 2 * w;
    case BITMAP_FORMAT_24BIT:
        return 3 * w;
    case BITMAP_FORMAT_32BIT:
        return 4 * w;
    default:
        return 0;
    }
}

std::unique_ptr<TBitmap> TBitmap::Create()
{
    return std::make_unique<TBitmap>();
}

void TBitmap::Changed()
{
    const int64_t pitch = Bitmap_Pitch(m_format, m_width);
    // A pitch beyond 32 bits becomes 0: a width of 600,000,000 at 4 bytes gives 2,400,000,000,
    // above the limit of 2,147,483,647.
    m_pitch = pitch >= 0 && pitch <= std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(pitch) : 0;
    m_changeCounter++;
}

void TBitmap::SetWidth(int32_t width)
{
    m_width = width;
    Changed();
}

void TBitmap::SetHeight(int32_t height)
{
    m_height = height;
    Changed();
}

void TBitmap::SetFormat(int32_t format)
{
    m_format = format;
    Changed();
}

uint8_t* TBitmap::Lock(int32_t row, uint8_t** pointer, int32_t* pitch)
{
    // Allocation waits for the first Lock; later calls reuse the block until FreePixels or Adopt
    // replaces it.
    if (!m_block) {
        const int64_t bytes = static_cast<int64_t>(m_pitch) * m_height + BITMAP_PIXEL_OFFSET;
        if (m_width < 0 || m_height < 0 || bytes > std::numeric_limits<int32_t>::max())
            return nullptr;
        m_block.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]());
        if (!m_block)
            return nullptr;
        m_blockSize = static_cast<int32_t>(bytes);
        // The offset, 52, fits in one byte, and the zeroed allocation supplies the other three.
        m_block[8] = static_cast<uint8_t>(BITMAP_PIXEL_OFFSET);
        m_pixelStart = m_block.get() + BITMAP_PIXEL_OFFSET;
    }
    if (pitch != nullptr)
        *pitch = m_pitch;
    if (pointer != nullptr)
        *pointer = m_pixelStart != nullptr ? m_pixelStart + static_cast<int64_t>(row) * m_pitch : nullptr;
    // This is the start of row 0, whichever row was asked for. It is null for an adopted block
    // whose header did not fit.
    return m_pixelStart;
}

void TBitmap::Adopt(std::unique_ptr<uint8_t[]> block, int32_t size, int32_t format)
{
    m_block = std::move(block);
    m_blockSize = size;
    // Cleared before the header is read, so that a rejected block leaves no pointer into the old
    // one.
    m_pixelStart = nullptr;
    m_width = 0;
    m_height = 0;
    m_format = format;
    if (!m_block || size < static_cast<int32_t>(BITMAP_PIXEL_OFFSET)) {
        Changed();
        return;
    }
    const uint32_t offset = ReadU32(m_block.get() + 8);
    const auto width = static_cast<int32_t>(ReadU32(m_block.get() + 16));
    const auto height = static_cast<int32_t>(ReadU32(m_block.get() + 20));
    // A negative format asks for the header's bit depth. AttachDIB passes 32 bits instead, so
    // there the depth field is ignored.
    if (format < 0)
        m_format = FormatFromBits(ReadU16(m_block.get() + 26));
    // At 32 bits, 10 x 10 pixels need 40 * 10 = 400 bytes, so with offset 52 a block of 452 bytes
    // is accepted and one of 451 is not.
    const int64_t pitch = Bitmap_Pitch(m_format, width);
    // The pixel offset is counted from the block's start, as Lock and AttachDIB place it.
    if (width >= 0 && height >= 0 && offset <= static_cast<uint32_t>(size) &&
        pitch * height <= static_cast<int64_t>(size) - offset) {
        m_width = width;
        m_height = height;
        m_pixelStart = m_block.get() + offset;
    }
    // Runs after the width is settled, so a rejected block also gets a pitch of 0.
    Changed();
}

void TBitmap::CopyFrom(IBitmap* other)
{
    FreePixels();
    // These sizes stand when there is no block to copy; otherwise Adopt replaces them from the
    // copied header.
    m_width = other->GetWidth();
    m_height = other->GetHeight();
    auto* source = dynamic_cast<TBitmap*>(other);
    if (source != nullptr && source->m_block) {
        std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[static_cast<size_t>(source->m_blockSize)]);
        if (copy) {
            std::memcpy(copy.get(), source->m_block.get(), static_cast<size_t>(source->m_blockSize));
            Adopt(std::move(copy), source->m_blockSize, -1);
            return;
        }
    }
    Changed();
}

// Width, height, format and pitch stay, so the next Lock allocates a zeroed block for the same
// size.
void TBitmap::FreePixels()
{
    m_block.reset();
    m_pixelStart = nullptr;
    m_blockSize = 0;
    m_changeCounter++;
}

void TBitmap::AttachDIB(uint8_t* block, int32_t size)
{
    Adopt(std::unique_ptr<uint8_t[]>(block), size, BITMAP_FORMAT_32BIT);
}
