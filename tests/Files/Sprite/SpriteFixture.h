#pragma once
// A four-frame 8 x 8 sprite on one texture page, made in memory for the drawing tests: frames are
// red, green, blue and yellow, each with a white 2 x 2 mark in its top-left corner so that flips
// and turns show. Origin (4, 4), bounding radius 6.

#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Sprite/Asset/Sprite_Class.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zvtest {

constexpr int32_t kSpriteFrames = 4;
constexpr int32_t kFrameSize = 8;
constexpr uint32_t kFrameColours[kSpriteFrames] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF00FFFF};

struct TestSpritePage {
    int32_t texture = -1;
    std::array<TexturePageEntry, kSpriteFrames> entries{};
    std::unique_ptr<CSprite> sprite;

    explicit TestSpritePage(const char* name)
    {
        std::vector<uint32_t> texels(kSpriteFrames * kFrameSize * kFrameSize);
        const int32_t pageWidth = kSpriteFrames * kFrameSize;
        for (int32_t y = 0; y < kFrameSize; y++)
            for (int32_t x = 0; x < pageWidth; x++) {
                const bool mark = x % kFrameSize < 2 && y < 2;
                texels[size_t(y * pageWidth + x)] = mark ? 0xFFFFFFFF : kFrameColours[x / kFrameSize];
            }
        texture = GR_Texture_CreateFromData(pageWidth, kFrameSize, reinterpret_cast<const uint8_t*>(texels.data()),
                                            uint32_t(texels.size() * 4));
        for (int32_t f = 0; f < kSpriteFrames; f++) {
            const auto s = int16_t(kFrameSize);
            entries[size_t(f)] = {int16_t(f * kFrameSize), 0, s, s, 0, 0, s, s, s, s, int16_t(texture)};
        }
        sprite = std::make_unique<CSprite>();
        Dress(*sprite);
        name_ = name;
        sprite->m_name = name_.data();
    }
    // Gives a sprite this page's frames (borrowed: clear m_frameEntries before the sprite goes),
    // size, origin and radius.
    void Dress(CSprite& target)
    {
        target.m_frameEntries.clear();
        for (TexturePageEntry& entry : entries)
            target.m_frameEntries.push_back(&entry);
        target.m_numFrames = kSpriteFrames;
        target.m_width = target.m_height = kFrameSize;
        target.m_xOrigin = target.m_yOrigin = 4;
        target.m_boundingRadius = 6;
    }
    // The frame a texture coordinate across the page falls in.
    int32_t FrameAt(float u) const
    {
        const float pageWidth = 1.0f / GR_Texture_Get(texture)->texelWidth;
        return static_cast<int32_t>(u * pageWidth + 0.5f) / kFrameSize;
    }
    ~TestSpritePage()
    {
        delete Release();
        GR_Texture_Free(texture);
    }
    // The sprite without the entries, ids and name it borrows from this page.
    CSprite* Release()
    {
        if (sprite != nullptr) {
            sprite->m_frameEntries.clear();
            sprite->m_textureIds.clear();
            sprite->m_name = nullptr;
        }
        return sprite.release();
    }
    TestSpritePage(const TestSpritePage&) = delete;
    TestSpritePage& operator=(const TestSpritePage&) = delete;

private:
    std::string name_;
};

} // namespace zvtest
