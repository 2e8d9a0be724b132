/*
 * Recycles surfaces of exactly matching size through one pool that all the functions share.
 * Acquiring marks an entry as in use, releasing stamps it with the frame counter, and pruning
 * judges by that stamp. A caller has to give its surface back, since pruning keeps an entry in use
 * for as long as its surface exists.
 */
#include "Files/Shader/EffectsManager_TempSurfaces.h"

#include "Files/Base/Console.h"
#include "Files/Graphics_API/Graphics_Surface.h"
#include "Files/Shader/EffectsManager_Layers.h"

#include <vector>

namespace {
struct TempSurface {
    int32_t width, height;
    int32_t surface;
    int32_t lastRelease; // frame counter at the last release; -1 until then
    bool inUse;
};

struct TempSurfacePool {
    std::vector<TempSurface> entries;

    // Removal moves the last entry into the freed place.
    void RemoveAt(size_t index)
    {
        entries[index] = entries.back();
        entries.pop_back();
    }
};

TempSurfacePool s_pool;
} // namespace

int32_t FX_AcquireTempSurface(int32_t width, int32_t height)
{
    for (TempSurface& entry : s_pool.entries) {
        // A pooled surface may have been freed elsewhere, so its existence is checked before it is
        // handed out.
        if (!entry.inUse && entry.width == width && entry.height == height && GR_Surface_Exists(entry.surface)) {
            entry.inUse = true;
            return entry.surface;
        }
    }
    const int32_t surface = GR_Surface_Create(width, height, -1);
    if (surface < 0)
        return -1;
    s_pool.entries.push_back({width, height, surface, -1, true});
    return surface;
}

void FX_ReleaseTempSurface(int32_t surface)
{
    for (TempSurface& entry : s_pool.entries) {
        if (entry.surface != surface)
            continue;
        if (entry.inUse) {
            entry.inUse = false;
            entry.lastRelease = FX_FrameCounter();
        } else {
            DebugConsole.Output("Temporary effect surface %d was released twice\n", surface);
        }
    }
}

void FX_PruneTempSurfaces(int32_t frame)
{
    for (size_t i = 0; i < s_pool.entries.size();) {
        const TempSurface& entry = s_pool.entries[i];
        // Released in frame 10, a surface survives the prunes of frames 10 and 11 and goes in
        // frame 12.
        const bool idle = !entry.inUse && frame - entry.lastRelease > 1;
        if (idle || !GR_Surface_Exists(entry.surface)) {
            // Must precede RemoveAt, after which the reference names another entry.
            GR_Surface_Free(entry.surface, false);
            // The index stays, because the entry moved here has not been examined yet.
            s_pool.RemoveAt(i);
        } else {
            ++i;
        }
    }
}

void FX_FreeTempSurfaces()
{
    for (const TempSurface& entry : s_pool.entries)
        GR_Surface_Free(entry.surface, false);
    s_pool.entries.clear();
}

int32_t FX_TempSurfaceCount()
{
    return static_cast<int32_t>(s_pool.entries.size());
}
