/*
 * Keeps a table from surface ids to render target textures, and the id and size of the application
 * surface beside it. Creating, resizing and freeing go through the same records, and a surface
 * whose texture cannot be made is dropped from the table. Before a texture is freed, pending
 * vertices are flushed and the surface is taken off, or must already be off, the target stack.
 * Reading pixels goes from id to texture id to texture page, and stops with null where there is no
 * page.
 */
#include "Files/Graphics_API/Graphics_Surface.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Files/Platform/TBitmap.h"

#include <cstring>
#include <map>

namespace {
// Surfaces by id; ids are handed out from the next-free counter onward.
std::map<int32_t, SurfaceRecord> s_surfaces;
// Only moves forward, even past ids whose creation failed or whose surface was freed, so old ids
// are not handed out again by it.
int32_t s_nextId = 0;

// The application surface's id and its size as last made.
struct ApplicationSurfaceRecord {
    int32_t id = GR_NO_APPLICATION_SURFACE;
    int32_t width = -1;
    int32_t height = -1;
};
ApplicationSurfaceRecord s_application;

bool IsApplicationSurface(int32_t id)
{
    return id == s_application.id;
}

// The size queries answer from s_application for this id, so its copy has to follow each new
// texture.
void RememberApplicationSize(int32_t id, int32_t width, int32_t height)
{
    if (IsApplicationSurface(id))
        GR_Surface_SetApplicationSurfaceSize(width, height);
}
} // namespace

int32_t GR_Surface_GetApplicationSurface()
{
    return s_application.id;
}

void GR_Surface_SetApplicationSurface(int32_t id)
{
    s_application.id = id;
}

void GR_Surface_GetApplicationSurfaceSize(int32_t* width, int32_t* height)
{
    *width = s_application.width;
    *height = s_application.height;
}

void GR_Surface_SetApplicationSurfaceSize(int32_t width, int32_t height)
{
    s_application.width = width;
    s_application.height = height;
}

// Clears the id and the size together, whereas GR_Surface_FreeAll clears the id and keeps the last
// size.
void GR_Surface_ResetApplicationSurface()
{
    s_application = ApplicationSurfaceRecord{};
}

// A negative id asks for a new surface; any other id must already be in the table and gets a new
// texture. The old texture is not freed here, so a caller that reuses an id has to free it first,
// as GR_Surface_Resize does. Returns the id, or -1 on failure.
int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id)
{
    if (id < 0) {
        id = s_nextId;
        // Steps over ids that are still in the table.
        while (s_surfaces.count(id) != 0)
            id++;
        s_surfaces[id] = SurfaceRecord{id, -1, 0, 0};
        s_nextId = id + 1;
    } else if (s_surfaces.count(id) == 0) {
        return -1;
    }
    // A width or height of zero or less counts as a failed creation and goes the same way as a
    // texture that could not be made.
    const int32_t texture = width > 0 && height > 0 ? GR_Texture_CreateRenderTarget(width, height, true) : -1;
    if (texture < 0) {
        if (IsApplicationSurface(id))
            GR_Surface_SetApplicationSurfaceSize(1, 1);
        // Removes the entry in both cases, so a failed resize also ends the surface.
        s_surfaces.erase(id);
        return -1;
    }
    s_surfaces[id] = SurfaceRecord{id, texture, width, height};
    RememberApplicationSize(id, width, height);
    return id;
}

void GR_Surface_Free(int32_t id, bool force)
{
    // The application surface stays unless the caller insists.
    if (IsApplicationSurface(id) && !force)
        return;
    // Batched vertices may still use this texture, so they are drawn before it goes.
    GR_D3D_Flush();
    if (GR_Surface_ReleaseTexture(id) == nullptr)
        return;
    s_surfaces.erase(id);
}

// Frees the texture but leaves the record in the table with texture -1; erasing it is up to the
// caller. The returned pointer is into the map and stays valid until that entry is erased. Null
// means an unknown id.
SurfaceRecord* GR_Surface_ReleaseTexture(int32_t id)
{
    auto it = s_surfaces.find(id);
    if (it == s_surfaces.end())
        return nullptr;
    // Popped until no level names it, so that no stack entry keeps its freed page.
    while (GR_Surface_IsInUse(id) && GR_Surface_StackDepth() > 0)
        GR_Surface_ResetTarget();
    GR_Texture_Free(it->second.texture);
    it->second.texture = -1;
    return &it->second;
}

void GR_Surface_FreeAll()
{
    GR_D3D_Flush();
    // The target stacks are emptied before the textures they may name are freed.
    GR_Surface_ResetStacks();
    for (auto& [id, surface] : s_surfaces)
        GR_Texture_Free(surface.texture);
    s_surfaces.clear();
    s_application.id = GR_NO_APPLICATION_SURFACE;
}

// Frees the old texture and has GR_Surface_Create make a new one under the same id; the old
// contents are not copied.
bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height)
{
    if (GR_Surface_IsInUse(id)) {
        KKError("Surface in use via surface_set_target(). It can not be resized until it has been removed from the "
                "surface stack.");
        return false;
    }
    auto it = s_surfaces.find(id);
    if (it == s_surfaces.end())
        return false;
    GR_D3D_Flush();
    GR_Texture_Free(it->second.texture);
    it->second.texture = -1;
    it->second.width = 0;
    // Stands in while there is no texture; a successful creation replaces it with the real size.
    if (IsApplicationSurface(id))
        GR_Surface_SetApplicationSurfaceSize(1, 1);
    return GR_Surface_Create(width, height, id) >= 0;
}

bool GR_Surface_Exists(int32_t id)
{
    return s_surfaces.count(id) != 0;
}

SurfaceRecord* GR_Surface_Get(int32_t id)
{
    auto it = s_surfaces.find(id);
    return it != s_surfaces.end() ? &it->second : nullptr;
}

int32_t GR_Surface_GetTexture(int32_t id)
{
    const SurfaceRecord* surface = GR_Surface_Get(id);
    return surface != nullptr ? surface->texture : -1;
}

// For the application surface the remembered size is returned without looking in the table, so it
// is known even when no record exists. It starts at -1, the same answer as for an unknown id.
int32_t GR_Surface_GetWidth(int32_t id)
{
    if (IsApplicationSurface(id))
        return s_application.width;
    const SurfaceRecord* surface = GR_Surface_Get(id);
    return surface != nullptr ? surface->width : -1;
}

int32_t GR_Surface_GetHeight(int32_t id)
{
    if (IsApplicationSurface(id))
        return s_application.height;
    const SurfaceRecord* surface = GR_Surface_Get(id);
    return surface != nullptr ? surface->height : -1;
}

int32_t GR_Surface_Count()
{
    return static_cast<int32_t>(s_surfaces.size());
}

// The caller owns the returned array; GR_Surface_CopyToBitmap puts the result of the same read
// into a unique_ptr.
uint8_t* GR_Surface_ReadPixels(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (GR_D3D_GetDevice() == nullptr || width <= 0 || height <= 0)
        return nullptr;
    // Drawing still in the batch has to reach the surface before it is read.
    GR_D3D_Flush();
    TexturePage* page = GR_Texture_GetTexture(GR_Surface_GetTexture(id));
    if (page == nullptr)
        return nullptr;
    return GR_D3D_ReadTexturePixels(page, x, y, width, height);
}

std::unique_ptr<TBitmap> GR_Surface_CopyToBitmap(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (GR_D3D_GetDevice() == nullptr || width <= 0 || height <= 0)
        return nullptr;
    TexturePage* page = GR_Texture_GetTexture(GR_Surface_GetTexture(id));
    if (page == nullptr)
        return nullptr;
    // Only reported: the read goes ahead with the rectangle unchanged.
    if (x < 0 || y < 0 || x + width > page->width || y + height > page->height)
        DebugConsole.Output("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x, y,
                            width, height);
    constexpr int32_t kLargestBitmap = 16384;
    if (width > kLargestBitmap || height > kLargestBitmap)
        return nullptr;
    std::unique_ptr<uint8_t[]> pixels(GR_D3D_ReadTexturePixels(page, x, y, width, height));
    // A failed read gives a bitmap of zero bytes instead of null; the trailing () is what clears
    // the array.
    if (pixels == nullptr)
        pixels.reset(new uint8_t[static_cast<size_t>(width) * height * 4]());
    std::unique_ptr<TBitmap> bitmap = TBitmap::Create();
    bitmap->SetFormat(BITMAP_FORMAT_32BIT);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    for (int32_t row = 0; row < height; row++) {
        uint8_t* start = nullptr;
        int32_t pitch = 0;
        if (bitmap->Lock(row, &start, &pitch) == nullptr || start == nullptr)
            return nullptr;
        // The source rows are packed without gaps, so with width 100 row 3 starts at byte 1200.
        // The bitmap is locked row by row, so its own row spacing does not matter here.
        std::memcpy(start, pixels.get() + static_cast<size_t>(row) * width * 4, static_cast<size_t>(width) * 4);
        bitmap->Unlock(0);
    }
    return bitmap;
}
