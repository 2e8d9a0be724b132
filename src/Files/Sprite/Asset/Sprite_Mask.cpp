// Collision masks of a sprite: the ones built at run time, else those of the game file.

#include "Files/Sprite/Asset/Sprite_Class.h"

#include <cstddef>

// Picks a frame's mask bytes, run-time masks before file masks, and tests single bits in them; no
// mask gives null, which the bit test counts as solid.
const uint8_t* CSprite::GetMask(int32_t frame) const
{
    if (m_masksBuilt && !m_builtMasks.empty()) {
        const uint32_t at =
            m_separateMasks ? static_cast<uint32_t>(Sprite_WrapFrame(frame, static_cast<int32_t>(m_builtMasks.size())))
                            : 0;
        return m_builtMasks[at].bits.data();
    }
    if (m_fileMasks == nullptr || m_fileMaskCount <= 0)
        return nullptr;
    if (!m_separateMasks)
        return m_fileMasks;
    const uint64_t maskBytes = uint64_t{MaskRowBytes()} * static_cast<uint64_t>(m_height);
    return m_fileMasks + static_cast<uint32_t>(Sprite_WrapFrame(frame, m_fileMaskCount)) * maskBytes;
}

bool CSprite::MaskBitSet(int32_t x, int32_t y, const uint8_t* mask) const
{
    if (mask == nullptr)
        return true;
    const uint8_t byte = mask[static_cast<size_t>(y) * MaskRowBytes() + static_cast<uint32_t>(x >> 3)];
    // The leftmost pixel is the high bit: x = 10 reads byte 1 of its row and tests 0x80 >> 2 =
    // 0x20.
    return (byte & (0x80u >> (x & 7))) != 0;
}
