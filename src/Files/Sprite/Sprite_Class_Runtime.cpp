// Sprites made while the game runs: frames decoded from image files, grabbed from surfaces, copied
// and combined from other sprites. Such sprites keep one bitmap per frame and make their own
// textures and texture-page entries from them.

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Graphics_API/Graphics_Bitmap32.h"
#include "Files/Graphics_API/Graphics_EntryImage.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Graphics_API/Image_Decode.h"
#include "Files/Platform/BitmapLoader.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Asset/Sprite_NineSliceData.h"
#include "Files/Sprite/Sprite_Textures.h"
#include "Files/Support/LoadSave.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <memory>

namespace {
// The file bytes from the save area when the name is there, else from the bundle; null when neither.
std::unique_ptr<char, void (*)(char*)> ReadNamedFile(const char* name, int32_t* size)
{
    // The deleter hands the block back to MemoryManager instead of delete[]. The unique_ptr skips
    // it for null, so a failed read needs no special case.
    return {LoadSave_ReadGameFile(name, size), [](char* block) { MemoryManager::Free(block); }};
}

// A frame bitmap from a source: the plain 32-bit copy, or the converting one.
CBitmap32* FrameFrom(IBitmap* source, bool removeBackground, bool smooth, bool plainCopy)
{
    if (plainCopy)
        return new CBitmap32(source, removeBackground, smooth, true);
    return new CBitmap32(source, removeBackground, smooth);
}
} // namespace

// A skeleton file is tried first under the same name. When that succeeds, the frame count, origin
// and pixel options play no part. Otherwise the raw bytes go on to LoadFromData, and from there to
// LoadFromPixels and LoadStrip.
bool CSprite::LoadFromFile(const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth,
                           bool preload, int32_t xOrigin, int32_t yOrigin, bool plainCopy)
{
    if (LoadSkeletonFile(name))
        return true;
    int32_t size = 0;
    const auto bytes = ReadNamedFile(name, &size);
    // A negative size has to be stopped here, because the cast to size_t below would turn -1 into
    // an enormous length.
    if (bytes == nullptr || size < 0)
        return false;
    return LoadFromData(reinterpret_cast<const uint8_t*>(bytes.get()), static_cast<size_t>(size), frames, precise,
                        removeBackground, smooth, preload, xOrigin, yOrigin, plainCopy);
}

bool CSprite::LoadFromData(const uint8_t* data, size_t size, int32_t frames, bool precise, bool removeBackground,
                           bool smooth, bool preload, int32_t xOrigin, int32_t yOrigin, bool plainCopy)
{
    const DecodedImage image = Image_Decode(data, size);
    if (!image)
        return false;
    if (!LoadFromPixels(image.pixels.get(), image.width, image.height, frames, precise, removeBackground, smooth,
                        xOrigin, yOrigin, plainCopy))
        return false;
    // LoadFromPixels sets this flag to true itself, so the caller's choice is stored after it.
    // Written earlier, it would be overwritten.
    m_preload = preload;
    return true;
}

// The vector counterpart of LoadFromFile. It makes no frame bitmaps and passes the origin straight
// to LoadVectorData.
bool CSprite::LoadVectorFile(const char* name, int32_t xOrigin, int32_t yOrigin)
{
    int32_t size = 0;
    const auto bytes = ReadNamedFile(name, &size);
    if (bytes == nullptr || size < 0)
        return false;
    const char* error = nullptr;
    if (!LoadVectorData(reinterpret_cast<const uint8_t*>(bytes.get()), static_cast<uint32_t>(size), xOrigin, yOrigin,
                        &error)) {
        // The parser may fail without setting a message, so error can still be null here and a
        // general text stands in.
        DebugConsole.Output("CSprite::LoadVectorFile :: %s: %s\n", name, error != nullptr ? error : "not vector data");
        return false;
    }
    // GetTexture, GetFrameRect and ReadBackFrames branch on this type, so it is set only once the
    // data has parsed.
    m_type = SPRITE_TYPE_VECTOR;
    return true;
}

// LoadStrip clears the record and cuts the frames, then the settings are written, then
// FinishBitmapFrames builds what depends on them. Settings written before LoadStrip would be lost
// to its clearing.
bool CSprite::LoadFromPixels(const uint8_t* pixels, int32_t width, int32_t height, int32_t frames, bool precise,
                             bool removeBackground, bool smooth, int32_t xOrigin, int32_t yOrigin, bool plainCopy)
{
    const std::unique_ptr<BitmapLoader> loader = BitmapLoader::Create(pixels, width, height);
    if (loader == nullptr || !LoadStrip(*loader, removeBackground, smooth, frames, plainCopy))
        return false;
    m_bboxMode = SPRITE_BBOX_AUTOMATIC;
    m_preload = true;
    m_precise = precise;
    m_xOrigin = xOrigin;
    m_yOrigin = yOrigin;
    FinishBitmapFrames();
    return true;
}

// Cuts one wide image into equal frames lying side by side. Everything that can fail runs before
// the record is cleared, so a false result leaves the old frames in place.
bool CSprite::LoadStrip(IBitmapLoader& loader, bool removeBackground, bool smooth, int32_t frames, bool plainCopy)
{
    const std::unique_ptr<TBitmap> image = loader.GetFrame(0);
    if (image == nullptr) {
        DebugConsole.Output("CSprite::LoadStrip :: Unable to load sprite data\n");
        return false;
    }
    frames = std::max(frames, 1);
    // Integer division drops the remainder: 100 pixels in 3 frames gives 33 each, and the last
    // pixel column is not used. A count of zero or less was raised to 1 above, so the divisor is
    // never zero.
    const int32_t frameWidth = image->GetWidth() / frames;
    // More frames than pixel columns gives a width of 0, for example 8 frames in 5 pixels.
    if (frameWidth < 1) {
        DebugConsole.Output("CSprite::LoadStrip :: %d frames do not fit an image %d pixels wide\n", frames,
                            image->GetWidth());
        return false;
    }
    // A plain copy switches off background removal and smoothing of the pixels, although both
    // choices are still stored as flags below. Conversion happens once on the whole strip, before
    // it is cut.
    const CBitmap32 whole(image.get(), !plainCopy && removeBackground, !plainCopy && smooth, plainCopy);
    if (!whole.IsValid())
        return false;
    ClearKeepingIdentity();
    m_transparent = removeBackground;
    m_smooth = smooth;
    m_numFrames = frames;
    m_width = frameWidth;
    m_height = whole.GetHeight();
    // Frame i starts at column i * frameWidth, so frames 33 wide begin at 0, 33 and 66. The sprite
    // owns each new bitmap, and Clear deletes them.
    for (int32_t i = 0; i < frames; ++i)
        m_bitmaps.push_back(new CBitmap32(whole, i * frameWidth, 0, frameWidth, m_height));
    return true;
}

// Clear also resets the name and index, which tie the record to its table slot. They are saved
// around the call so that new frames can be loaded into the same sprite.
void CSprite::ClearKeepingIdentity()
{
    char* name = m_name;
    const int32_t index = m_index;
    Clear();
    m_name = name;
    m_index = index;
    // The game file's masks fit the old frames only.
    m_fileMasks = nullptr;
    m_fileMaskCount = 0;
}

// The common last step after the set of frame bitmaps has changed. It works over all frames, so
// adding a single frame rebuilds the textures and entries of the others too.
void CSprite::FinishBitmapFrames()
{
    // Textures come first, because InitTexturePageEntries writes their ids into the entries.
    Sprite_CreateTextures(*this);
    InitTexturePageEntries();
    ComputeBoundingBox();
    CreateMasks();
}

// Replaces the whole content with a single frame of the bitmap's own size. The bitmap must not be
// null. The settings follow the clearing, which would reset them, and precede FinishBitmapFrames,
// which uses them.
void CSprite::CreateFromBitmap(IBitmap* bitmap, bool precise, bool removeBackground, bool smooth, bool preload,
                               int32_t xOrigin, int32_t yOrigin, bool plainCopy)
{
    ClearKeepingIdentity();
    m_numFrames = 1;
    m_width = bitmap->GetWidth();
    m_height = bitmap->GetHeight();
    m_bboxMode = SPRITE_BBOX_AUTOMATIC;
    m_transparent = removeBackground;
    m_smooth = smooth;
    m_preload = preload;
    m_precise = precise;
    m_xOrigin = xOrigin;
    m_yOrigin = yOrigin;
    m_bitmaps.push_back(FrameFrom(bitmap, removeBackground, smooth, plainCopy));
    FinishBitmapFrames();
}

// The first frame fixes the sprite's size and later ones are stretched to it: a 64x16 bitmap added
// to a 32x32 sprite becomes 32x32. Origin and other settings stay as they were.
void CSprite::AddFromBitmap(IBitmap* bitmap, bool removeBackground, bool smooth, bool plainCopy)
{
    if (m_numFrames < 1) {
        m_width = bitmap->GetWidth();
        m_height = bitmap->GetHeight();
    }
    CBitmap32* frame = FrameFrom(bitmap, removeBackground, smooth, plainCopy);
    frame->Stretch(m_width, m_height);
    m_bitmaps.push_back(frame);
    // The count is taken from the list itself, so the two cannot drift apart.
    m_numFrames = static_cast<int32_t>(m_bitmaps.size());
    FinishBitmapFrames();
}

// Appends copies of the source's frames, stretched to this sprite's size. Both sprites must hold
// bitmaps of their own; one that only draws from game-file pages has none to copy.
void CSprite::Merge(const CSprite& source)
{
    if (m_numFrames < 1) {
        m_width = source.m_width;
        m_height = source.m_height;
    }
    if (m_bitmaps.empty()) {
        KKError("sprite_merge() requires the destination sprite to have been duplicated");
        return;
    }
    if (source.m_bitmaps.empty()) {
        KKError("sprite_merge() requires the source sprite to have been duplicated");
        return;
    }
    // Counted first: a sprite merged into itself appends each of its frames once.
    const size_t count = source.m_bitmaps.size();
    for (size_t i = 0; i < count; ++i) {
        // Looked up by index each time, because push_back below may move the list when source is
        // this same sprite. An iterator or range loop would then be left dangling.
        const CBitmap32* from = source.m_bitmaps[i];
        // A missing source frame becomes a blank bitmap of the sprite's size, so every source
        // frame still adds exactly one here.
        auto* copy = from != nullptr ? new CBitmap32(*from) : new CBitmap32(m_width, m_height, 0);
        copy->Stretch(m_width, m_height);
        m_bitmaps.push_back(copy);
    }
    m_numFrames = static_cast<int32_t>(m_bitmaps.size());
    FinishBitmapFrames();
}

// Makes this record an independent copy of a bitmap sprite. Name and index are not restored after
// Clear, so callers in the sprite table must set them again, as Identify does.
void CSprite::Assign(const CSprite& source)
{
    // Assigning a sprite to itself must stop here, since Clear would destroy the source before it
    // was read. The type needs no copying: Clear sets the bitmap type, the only one let through.
    if (source.m_type != SPRITE_TYPE_BITMAP || &source == this)
        return;
    Clear();
    m_width = source.m_width;
    m_height = source.m_height;
    m_bboxLeft = source.m_bboxLeft;
    m_bboxTop = source.m_bboxTop;
    m_bboxRight = source.m_bboxRight;
    m_bboxBottom = source.m_bboxBottom;
    m_transparent = source.m_transparent;
    m_smooth = source.m_smooth;
    m_preload = source.m_preload;
    m_bboxMode = source.m_bboxMode;
    m_precise = source.m_precise;
    m_xOrigin = source.m_xOrigin;
    m_yOrigin = source.m_yOrigin;
    m_numFrames = source.m_numFrames;
    m_boundingRadius = source.m_boundingRadius;
    // The masks of the game file go with the entries they belong to.
    m_fileMasks = source.m_fileMasks;
    m_fileMaskCount = source.m_fileMaskCount;
    m_separateMasks = source.m_separateMasks;
    // Only entries the source does not own can be shared. Owned ones are deleted with the source,
    // so this sprite gets new ones from InitTexturePageEntries instead.
    if (!source.m_ownsEntries)
        m_frameEntries = source.m_frameEntries;
    // Null frames are kept as null, so that frame numbers still match between bitmaps, textures
    // and entries.
    for (const CBitmap32* bitmap : source.m_bitmaps)
        m_bitmaps.push_back(bitmap != nullptr ? new CBitmap32(*bitmap) : nullptr);
    Sprite_CreateTextures(*this);
    if (!UsesGameDataEntries())
        InitTexturePageEntries();
    CreateMasks();
    // The settings are copied into a new object because Clear may delete each sprite's own; a
    // shared pointer could be deleted twice.
    if (const CNineSliceData* settings = source.m_nineSlice) {
        auto* copy = new CNineSliceData();
        copy->m_left = settings->m_left;
        copy->m_top = settings->m_top;
        copy->m_right = settings->m_right;
        copy->m_bottom = settings->m_bottom;
        copy->m_enabled = settings->m_enabled;
        std::copy(std::begin(settings->m_tileModes), std::end(settings->m_tileModes), copy->m_tileModes);
        SetNineSlice(copy);
    }
}

// Fills m_bitmaps from the pixels that the frame entries point at. On failure the frames read so
// far stay in the list, so the caller has to discard them, as DuplicateGameFrames does.
bool CSprite::ReadBackFrames()
{
    if (m_type == SPRITE_TYPE_VECTOR)
        return false;
    for (CBitmap32* bitmap : m_bitmaps)
        delete bitmap;
    m_bitmaps.clear();
    for (int32_t frame = 0; frame < m_numFrames; ++frame) {
        const TexturePageEntry* stored =
            static_cast<size_t>(frame) < m_frameEntries.size() ? m_frameEntries[static_cast<size_t>(frame)] : nullptr;
        if (stored == nullptr)
            return false;
        std::unique_ptr<CBitmap32> image = GR_Texture_ReadEntryImage(TexturePageEntry_Read(stored));
        if (image == nullptr)
            return false;
        // Ownership passes from the unique_ptr to m_bitmaps, whose contents Clear deletes.
        m_bitmaps.push_back(image.release());
    }
    return true;
}

// Changes the alpha of this sprite's own bitmaps, then remakes the textures and entries. The
// bounding box and masks are not recomputed here.
void CSprite::SetAlphaFromSprite(const CSprite& source)
{
    if (source.m_numFrames < 1)
        return;
    if (UsesGameDataEntries()) {
        KKError("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
        return;
    }
    if (source.UsesGameDataEntries()) {
        KKError("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
        return;
    }
    // An empty list would make the modulo below divide by zero.
    if (source.m_bitmaps.empty())
        return;
    // A shorter source repeats: five frames here against two there take source frames 0, 1, 0, 1,
    // 0.
    for (size_t i = 0; i < m_bitmaps.size(); ++i)
        if (m_bitmaps[i] != nullptr)
            m_bitmaps[i]->SetAlphaFromBitmap(source.m_bitmaps[i % source.m_bitmaps.size()]);
    Sprite_CreateTextures(*this);
    InitTexturePageEntries();
}

// Gives each bitmap an entry that covers its whole texture. It must run again whenever textures
// are remade, because an entry stores the texture id. Shared game-file entries are left alone,
// since this record may not delete them.
void CSprite::InitTexturePageEntries()
{
    if (UsesGameDataEntries())
        return;
    for (TexturePageEntry* entry : m_frameEntries)
        delete entry;
    m_frameEntries.assign(m_bitmaps.size(), nullptr);
    for (size_t i = 0; i < m_bitmaps.size(); ++i) {
        const CBitmap32* bitmap = m_bitmaps[i];
        const auto width = static_cast<int16_t>(bitmap != nullptr ? bitmap->GetWidth() : 0);
        const auto height = static_cast<int16_t>(bitmap != nullptr ? bitmap->GetHeight() : 0);
        // A frame with no texture gets -1, the same mark that Sprite_FreeTextures leaves behind.
        const int32_t texture = i < m_textureIds.size() ? m_textureIds[i] : -1;
        // Nothing is cropped or scaled, so the same size appears three times: a 64x32 bitmap gives
        // 0, 0, 64, 32, then 0, 0, 64, 32, then 64, 32 and the texture id.
        m_frameEntries[i] = new TexturePageEntry{
            0, 0, width, height, 0, 0, width, height, width, height, static_cast<int16_t>(texture)};
    }
    m_ownsEntries = true;
    m_ownedEntryCount = static_cast<int32_t>(m_frameEntries.size());
}

// The frame is not wrapped, unlike in GetTexture; out of range gives null. So does a sprite that
// draws only from game-file entries, whose frame count may exceed its empty bitmap list. The
// bitmap still belongs to the sprite.
const CBitmap32* CSprite::GetFrameBitmap(int32_t frame) const
{
    if (m_type != SPRITE_TYPE_BITMAP || frame < 0 || frame >= m_numFrames ||
        static_cast<size_t>(frame) >= m_bitmaps.size())
        return nullptr;
    return m_bitmaps[static_cast<size_t>(frame)];
}
