/*
 * Every constructor except the copy constructor gets its pixel buffer through Allocate, which sets
 * m_valid only once the buffer exists; the methods that touch pixels test that flag first, so a
 * bitmap that could not be read stays inert rather than failing loudly. IBitmap sources pass
 * through Convert or straight to ReadSource, and only then may RemoveBackground run, because it
 * works in place on the finished pixels. Rows in m_pixels are packed, so pixel (x, y) is at y *
 * m_width + x, while rows of locked bitmaps are stepped by their own pitch.
 */
#include "Files/Graphics_API/Graphics_Bitmap32.h"

#include "Files/Platform/TBitmap.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr uint32_t ALPHA_MASK = 0xFF000000u;
constexpr uint32_t COLOUR_MASK = 0x00FFFFFFu;
constexpr uint32_t SMOOTH_STEP = 32;

uint32_t Alpha(uint32_t pixel)
{
    return pixel >> 24;
}

} // namespace

// Replaces the buffer with zeroed pixels and sets the size fields only on success, which lets
// Stretch put its old buffer back and find the old size still in place. A zero width or height is
// accepted and gives a valid bitmap of no pixels.
bool CBitmap32::Allocate(int32_t width, int32_t height)
{
    // The product is taken in 64 bits because m_byteSize is an int32_t: 30000 x 30000 x 4 is
    // 3,600,000,000, which is refused here instead of wrapping.
    const int64_t bytes = static_cast<int64_t>(width) * height * 4;
    if (width < 0 || height < 0 || bytes > std::numeric_limits<int32_t>::max())
        return false;
    m_pixels.reset(new (std::nothrow) uint32_t[static_cast<size_t>(bytes / 4)]());
    if (!m_pixels && bytes > 0)
        return false;
    m_width = width;
    m_height = height;
    m_byteSize = static_cast<int32_t>(bytes);
    m_valid = true;
    return true;
}

CBitmap32::CBitmap32(int32_t width, int32_t height, uint32_t colour)
{
    if (!Allocate(std::max(width, 1), std::max(height, 1)))
        return;
    // Swaps the first and third colour bytes: 0x112233 becomes 0xFF332211.
    const uint32_t pixel = ALPHA_MASK | (colour & 0xFF) << 16 | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    std::fill_n(m_pixels.get(), static_cast<size_t>(m_width) * m_height, pixel);
}

// Formats other than 32-bit are read as three bytes a pixel, so callers must have checked the
// format. keepAlpha copies four bytes a pixel and is only valid for a 32-bit source.
void CBitmap32::ReadSource(IBitmap* source, bool keepAlpha)
{
    const int32_t format = source->GetFormat();
    const int32_t bytesPerPixel = format == BITMAP_FORMAT_32BIT ? 4 : 3;
    uint8_t* row = nullptr;
    int32_t pitch = 0;
    const int32_t width = source->GetWidth(), height = source->GetHeight();
    // Allocate comes last in the condition, so a failed lock or a pitch too short for a row leaves
    // the bitmap invalid.
    if (source->Lock(0, &row, &pitch) == nullptr || pitch < static_cast<int64_t>(width) * bytesPerPixel ||
        !Allocate(width, height))
        return;
    for (int32_t y = 0; y < height; y++, row += pitch) {
        uint32_t* out = m_pixels.get() + static_cast<size_t>(y) * width;
        if (keepAlpha) {
            std::memcpy(out, row, static_cast<size_t>(width) * 4);
            continue;
        }
        for (int32_t x = 0; x < width; x++) {
            const uint8_t* p = row + x * bytesPerPixel;
            out[x] = ALPHA_MASK | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
        }
    }
    source->Unlock(0);
}

CBitmap32::CBitmap32(IBitmap* source, bool removeBackground, bool smooth, bool keepAlpha)
{
    // With keepAlpha, a null source or one that is not 32-bit reads nothing; the bitmap stays
    // invalid and RemoveBackground returns at once.
    if (keepAlpha && source != nullptr && source->GetFormat() == BITMAP_FORMAT_32BIT)
        ReadSource(source, true);
    else if (!keepAlpha)
        Convert(source);
    if (removeBackground)
        RemoveBackground(smooth);
}

CBitmap32::CBitmap32(IBitmap* source, bool removeBackground, bool smooth)
{
    Convert(source);
    if (removeBackground)
        RemoveBackground(smooth);
}

void CBitmap32::Convert(IBitmap* source)
{
    if (source == nullptr)
        return;
    const int32_t format = source->GetFormat();
    if (format == BITMAP_FORMAT_24BIT || format == BITMAP_FORMAT_32BIT) {
        ReadSource(source, false);
        return;
    }
    std::unique_ptr<TBitmap> copy = TBitmap::Create();
    copy->CopyFrom(source);
    // The format is tested again because the copy may still be in neither readable format; the
    // bitmap then stays invalid. The copy can be dropped afterwards, since ReadSource has taken
    // its pixels.
    if (copy->GetFormat() == BITMAP_FORMAT_24BIT || copy->GetFormat() == BITMAP_FORMAT_32BIT)
        ReadSource(copy.get(), false);
}

// A deep copy: each bitmap owns its buffer. An invalid source has no pixels and gives an equally
// invalid copy.
CBitmap32::CBitmap32(const CBitmap32& other)
    : m_valid(other.m_valid), m_width(other.m_width), m_height(other.m_height), m_byteSize(other.m_byteSize)
{
    if (other.m_pixels) {
        m_pixels.reset(new uint32_t[static_cast<size_t>(m_byteSize / 4)]);
        std::copy_n(other.m_pixels.get(), m_byteSize / 4, m_pixels.get());
    }
}

CBitmap32::CBitmap32(const CBitmap32& source, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // The sums are widened to 64 bits so that a large x or width cannot overflow past the bounds
    // test.
    if (!source.m_valid || x < 0 || y < 0 || width < 0 || height < 0 ||
        static_cast<int64_t>(x) + width > source.m_width || static_cast<int64_t>(y) + height > source.m_height ||
        !Allocate(width, height))
        return;
    for (int32_t row = 0; row < height; row++)
        std::copy_n(source.m_pixels.get() + static_cast<size_t>(y + row) * source.m_width + x, width,
                    m_pixels.get() + static_cast<size_t>(row) * width);
}

CBitmap32::CBitmap32(int32_t width, int32_t height, const uint8_t* block, int32_t blockWidth, int32_t blockHeight,
                     int32_t left, int32_t top)
{
    if (block == nullptr || blockWidth < 0 || blockHeight < 0 || !Allocate(width, height))
        return;
    const int32_t copyLeft = std::max(left, 0);
    const int32_t copyRight = static_cast<int32_t>(std::min<int64_t>(int64_t{left} + blockWidth, width));
    const int32_t copyBottom = static_cast<int32_t>(std::min<int64_t>(int64_t{top} + blockHeight, height));
    for (int32_t y = std::max(top, 0); y < copyBottom && copyLeft < copyRight; ++y)
        std::memcpy(m_pixels.get() + static_cast<size_t>(y) * width + copyLeft,
                    block + (static_cast<size_t>(y - top) * blockWidth + (copyLeft - left)) * 4,
                    static_cast<size_t>(copyRight - copyLeft) * 4);
}

// Works in up to three passes, each relying on the alpha the one before left. Only the first looks
// at the key colour; the later ones go by alpha 0, so pixels already clear in a keepAlpha source
// are treated as cut out too.
void CBitmap32::RemoveBackground(bool smooth)
{
    if (!m_valid || m_width == 0 || m_height == 0)
        return;
    uint32_t* pixels = m_pixels.get();
    const int32_t w = m_width, h = m_height;
    // The key is the colour of the bottom-left pixel, with its alpha ignored.
    const uint32_t key = pixels[static_cast<size_t>(h - 1) * w] & COLOUR_MASK;
    for (size_t i = 0; i < static_cast<size_t>(w) * h; i++)
        if ((pixels[i] & COLOUR_MASK) == key)
            pixels[i] &= COLOUR_MASK;

    // Cut-out pixels take the colour of an opaque neighbour, so filtering does not bleed the key in.
    auto at = [&](int32_t x, int32_t y) -> uint32_t& { return pixels[static_cast<size_t>(y) * w + x]; };
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            if (Alpha(at(x, y)) != 0)
                continue;
            const int32_t neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : neighbours)
                if (n[0] >= 0 && n[0] < w && n[1] >= 0 && n[1] < h && Alpha(at(n[0], n[1])) != 0) {
                    // Alpha stays 0, so a filled pixel is never taken as a neighbour itself and
                    // colour spreads just one pixel into the cut-out area.
                    at(x, y) = at(n[0], n[1]) & COLOUR_MASK;
                    break;
                }
        }
    if (!smooth)
        return;
    // Each clear pixel takes 32 alpha from every pixel of its 3 x 3 surroundings that has that
    // much. An opaque pixel touching three clear ones drops from 255 to 159; with eight it stops
    // at 31, because the eighth step finds less than 32. The test also keeps the subtraction from
    // borrowing below zero.
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            if (Alpha(at(x, y)) != 0)
                continue;
            for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, h - 1); ny++)
                for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, w - 1); nx++)
                    if (Alpha(at(nx, ny)) >= SMOOTH_STEP)
                        at(nx, ny) -= SMOOTH_STEP << 24;
        }
}

// Right and bottom are the last such column and row, not one past them: a single visible pixel at
// (3, 5) gives 3, 5, 3, 5.
std::array<float, 4> CBitmap32::GetOpaqueBounds() const
{
    if (!m_valid || m_width == 0 || m_height == 0)
        return {0, 0, 0, 0};
    int32_t left = m_width - 1, top = m_height - 1, right = 0, bottom = 0;
    for (int32_t y = 0; y < m_height; y++)
        for (int32_t x = 0; x < m_width; x++)
            if (Alpha(m_pixels[static_cast<size_t>(y) * m_width + x]) > 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return {static_cast<float>(left), static_cast<float>(top), static_cast<float>(right), static_cast<float>(bottom)};
}

void CBitmap32::Stretch(int32_t width, int32_t height)
{
    if (!m_valid || (width == m_width && height == m_height) || width <= 0 || height <= 0)
        return;
    // The old pixels are moved out first because Allocate replaces m_pixels, and they are needed
    // both as the source and to undo a failed allocation.
    std::unique_ptr<uint32_t[]> old = std::move(m_pixels);
    const int32_t oldWidth = m_width, oldHeight = m_height;
    if (!Allocate(width, height)) {
        m_pixels = std::move(old);
        return;
    }
    for (int32_t y = 0; y < height; y++) {
        const int64_t sy = static_cast<int64_t>(oldHeight) * y / height;
        for (int32_t x = 0; x < width; x++) {
            // Rounds down to a source column: stretching 4 columns to 6 reads columns 0, 0, 1, 2,
            // 2, 3.
            const int64_t sx = static_cast<int64_t>(oldWidth) * x / width;
            m_pixels[static_cast<size_t>(y) * width + x] = old[static_cast<size_t>(sy * oldWidth + sx)];
        }
    }
}

void CBitmap32::SetAlphaFromBitmap(const CBitmap32* other)
{
    if (!m_valid || other == nullptr || !other->m_valid)
        return;
    // Only the overlap of the two bitmaps, aligned at the top left, is changed; pixels beyond it
    // keep their alpha.
    const int32_t width = std::min(m_width, other->m_width), height = std::min(m_height, other->m_height);
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            uint32_t& pixel = m_pixels[static_cast<size_t>(y) * m_width + x];
            const uint32_t mask = other->m_pixels[static_cast<size_t>(y) * other->m_width + x];
            // The mask's own alpha plays no part: 0x00FF8000 gives (0 + 128 + 255) / 3 = 127.
            // Taking the minimum means a mask can only lower alpha, so cut-out pixels stay clear.
            const uint32_t mean = ((mask & 0xFF) + ((mask >> 8) & 0xFF) + ((mask >> 16) & 0xFF)) / 3;
            pixel = (pixel & COLOUR_MASK) | std::min(Alpha(pixel), mean) << 24;
        }
}

std::unique_ptr<TBitmap> CBitmap32::CreateBitmap() const
{
    if (!m_valid)
        return nullptr;
    std::unique_ptr<TBitmap> bitmap = TBitmap::Create();
    bitmap->SetFormat(BITMAP_FORMAT_32BIT);
    bitmap->SetWidth(m_width);
    bitmap->SetHeight(m_height);
    uint8_t* row = nullptr;
    int32_t pitch = 0;
    if (bitmap->Lock(0, &row, &pitch) == nullptr)
        return nullptr;
    // Copied row by row because the locked pitch need not equal the packed width x 4.
    for (int32_t y = 0; y < m_height; y++, row += pitch)
        std::memcpy(row, m_pixels.get() + static_cast<size_t>(y) * m_width, static_cast<size_t>(m_width) * 4);
    bitmap->Unlock(0);
    return bitmap;
}
