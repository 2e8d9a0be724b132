// A sprite record's life and textures: what it owns and frees, the textures of its frame bitmaps,
// and the texture and visible area each frame draws from.

#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Vector.h"

#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Code/GC_State.h"
#include "Files/Graphics_API/Graphics_Bitmap32.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Sprite/Asset/Sprite_NineSliceData.h"
#include "Files/Sprite/Sprite_SkeletonHooks.h"
#include "Files/Sprite/Sprite_Textures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

CSprite::~CSprite()
{
    Clear();
}

// Frees what the record owns and puts the fields below back to their defaults, so the same object
// can be filled again. The destructor and the loading paths both rely on it. The game file's mask
// pointers are not touched; ClearKeepingIdentity drops them.
void CSprite::Clear()
{
    delete m_skeleton;
    m_skeleton = nullptr;
    if (m_skeletonSprite != nullptr && g_SpriteSkeletonHooks.free != nullptr)
        g_SpriteSkeletonHooks.free(m_skeletonSprite);
    m_skeletonSprite = nullptr;
    // Entries shared with the game file are only forgotten. Deleting them would break other
    // sprites that draw from them.
    if (m_ownsEntries) {
        for (TexturePageEntry* entry : m_frameEntries)
            delete entry;
        m_ownsEntries = false;
        m_ownedEntryCount = 0;
    }
    m_frameEntries.clear();
    for (CBitmap32* bitmap : m_bitmaps)
        delete bitmap;
    m_bitmaps.clear();
    DropGCProxy();
    // With the collector enabled, the nine-slice object is left to it, and deleting it here as
    // well would free it twice.
    if (!g_GC.enabled)
        delete m_nineSlice;
    m_nineSlice = nullptr;
    // Must come before the id list is emptied, because the ids to free are read from it.
    Sprite_FreeTextures(*this);
    m_textureIds.clear();
    m_builtMasks.clear();
    m_masksBuilt = false;
    FreeVectorData();
    m_vectorVersion = 0;
    // The collector frees the sequence once it is no longer a root.
    if (m_sequence != nullptr)
        RemoveGlobalObjectReference(m_sequence);
    m_sequence = nullptr;

    m_numFrames = 0;
    m_bboxLeft = m_bboxTop = m_bboxRight = m_bboxBottom = 0.0f;
    m_width = m_height = 1;
    m_xOrigin = m_yOrigin = 0;
    m_transparent = true;
    m_smooth = false;
    m_preload = true;
    m_bboxMode = SPRITE_BBOX_AUTOMATIC;
    m_precise = true;
    // The name is not freed: the sprite table keeps the string and the record only points at it.
    m_name = nullptr;
    m_index = 0;
    m_type = SPRITE_TYPE_BITMAP;
}

// Remakes all textures from the frame bitmaps, freeing the old ones first. Skeletons have their
// own path, and sprites on game-file entries need no textures of their own.
void Sprite_CreateTextures(CSprite& sprite)
{
    Sprite_FreeTextures(sprite);
    if (sprite.m_type == SPRITE_TYPE_SKELETON) {
        Sprite_CreateSkeleton(sprite);
        return;
    }
    if (sprite.UsesGameDataEntries())
        return;
    // The ids run parallel to m_bitmaps, with -1 for a frame that has no texture.
    sprite.m_textureIds.assign(sprite.m_bitmaps.size(), -1);
    for (size_t i = 0; i < sprite.m_bitmaps.size(); ++i) {
        sprite.m_textureIds[i] = GR_Texture_CreateFromBitmap(sprite.m_bitmaps[i]);
        if (sprite.m_preload)
            GR_Texture_Preload(sprite.m_textureIds[i]);
    }
}

// Each id becomes -1 once freed, so a second call does nothing. The list keeps its length, and the
// bitmaps remain for Sprite_CreateTextures to use.
void Sprite_FreeTextures(CSprite& sprite)
{
    for (int32_t& id : sprite.m_textureIds) {
        if (id >= 0)
            GR_Texture_Free(id);
        id = -1;
    }
}

// Fills in either an entry or a bare texture id, not both. Vector sprites and sprites without
// frames get the default result, which also keeps a zero count away from the wrapping.
SpriteTextureRef CSprite::GetTexture(int32_t frame) const
{
    if (m_type == SPRITE_TYPE_VECTOR || m_numFrames < 1)
        return {};
    const auto at = static_cast<size_t>(Sprite_WrapFrame(frame, m_numFrames));
    // Once there are entries they decide alone; a frame past their end gives null and does not
    // fall back to the texture ids.
    if (!m_frameEntries.empty())
        return {at < m_frameEntries.size() ? m_frameEntries[at] : nullptr, -1};
    return {nullptr, at < m_textureIds.size() ? m_textureIds[at] : -1};
}

// Writes left, top, right, bottom. The frame is not wrapped, and a frame that is out of range or
// has nothing to draw leaves four zeros.
void CSprite::GetFrameRect(int32_t frame, float rect[4]) const
{
    rect[0] = rect[1] = rect[2] = rect[3] = 0.0f;
    if (frame < 0 || frame >= m_numFrames)
        return;
    const auto at = static_cast<size_t>(frame);
    if (m_type == SPRITE_TYPE_VECTOR) {
        if (m_vector != nullptr && m_vector->timeline != nullptr && at < m_vector->timeline->frames.size()) {
            const VectorFrame& f = m_vector->timeline->frames[at];
            rect[0] = f.left;
            rect[1] = f.top;
            rect[2] = f.right;
            rect[3] = f.bottom;
        }
        return;
    }
    if (!m_frameEntries.empty()) {
        if (at >= m_frameEntries.size() || m_frameEntries[at] == nullptr)
            return;
        const TexturePageEntry e = TexturePageEntry_Read(m_frameEntries[at]);
        rect[0] = e.xOffset;
        rect[1] = e.yOffset;
        // Right and bottom are offset plus size: an offset of 4 and a width of 20 gives 4 to 24.
        rect[2] = static_cast<float>(e.xOffset + e.width);
        rect[3] = static_cast<float>(e.yOffset + e.height);
        return;
    }
    if (at < m_bitmaps.size() && m_bitmaps[at] != nullptr) {
        // Without entries, the area is measured from the frame's own pixels.
        const std::array<float, 4> bounds = m_bitmaps[at]->GetOpaqueBounds();
        for (int i = 0; i < 4; ++i)
            rect[i] = bounds[static_cast<size_t>(i)];
    }
}
