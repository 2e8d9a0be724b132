/*
 * Fills sprite slots from HTTP downloads. A start function packs slot, frame count, origin and
 * flags into a heap context and hands it to HTTP_Get together with a completion and a cleanup. The
 * completion reads the context, decodes the body into the slot, tells the runner through
 * g_SpriteChangedHook and describes the outcome in a map; the cleanup then releases the context.
 * Since a script can act between start and completion, the slot is looked up again when the bytes
 * arrive.
 */
#include "Files/Function/Function_Resource_Sprite_Http.h"

#include "Files/Base/Console.h"
#include "Files/IO/IO_Http.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Platform/MemoryManager.h"

// Null until the runner sets it, so it is tested before each call.
void (*g_SpriteChangedHook)(int32_t sprite) = nullptr;

namespace {
constexpr int32_t kImageLoadedEvent = 60;

// Must stay plain data: it is released as raw memory by Sprite_AddHttpCleanup, and no destructor
// would run.
struct SpriteLoadContext {
    int32_t index;
    int32_t frames;
    int32_t xOrigin;
    int32_t yOrigin;
    uint32_t flags;
};

// Loads the body into the slot; false, the sprite as it was, for a failed transfer or no image.
bool LoadBody(const HTTP_REQ_CONTEXT* request, const SpriteLoadContext& context)
{
    // The sprite may have been deleted while the transfer ran, so the slot is checked here and not
    // only at the start. A body cut short is refused even with status 200.
    if (request->status != 200 || !HTTP_BodyComplete(request) || Sprite_Data(context.index) == nullptr)
        return false;
    const uint32_t flags = context.flags;
    if (Sprite_LoadData(context.index, reinterpret_cast<const uint8_t*>(request->buffer),
                        static_cast<size_t>(request->received), context.frames, (flags & SPRITE_LOAD_PRECISE) != 0,
                        (flags & SPRITE_LOAD_REMOVE_BACKGROUND) != 0, (flags & SPRITE_LOAD_SMOOTH) != 0,
                        (flags & SPRITE_LOAD_PRELOAD) != 0, context.xOrigin, context.yOrigin))
        return true;
    DebugConsole.Output("Failed to decode data in Sprite_Add %s\n", request->url != nullptr ? request->url : "");
    return false;
}
} // namespace

// Packs the four switches into one word that LoadBody takes apart again. Precise and smooth alone
// give 1 | 4 = 5.
uint32_t Sprite_LoadFlags(bool precise, bool removeBackground, bool smooth, bool preload)
{
    return (precise ? SPRITE_LOAD_PRECISE : 0u) | (removeBackground ? SPRITE_LOAD_REMOVE_BACKGROUND : 0u) |
           (smooth ? SPRITE_LOAD_SMOOTH : 0u) | (preload ? SPRITE_LOAD_PRELOAD : 0u);
}

void* Sprite_NewLoadContext(int32_t index, int32_t frames, int32_t xOrigin, int32_t yOrigin, uint32_t flags)
{
    // Taken from MemoryManager because the cleanup returns it with MemoryManager::Free; the two
    // have to match.
    auto* context =
        static_cast<SpriteLoadContext*>(MemoryManager::Alloc(sizeof(SpriteLoadContext), __FILE__, __LINE__, true));
    *context = {index, frames, xOrigin, yOrigin, flags};
    return context;
}

// Returns the index without waiting for the transfer. The outcome is known only in the completion,
// so a failed download does not change what the caller was given.
int32_t Sprite_AddFromUrl(const char* url, int32_t frames, bool precise, bool removeBackground, bool smooth,
                          bool preload, int32_t xOrigin, int32_t yOrigin)
{
    const int32_t index = Sprite_AddEmpty();
    Sprite_StartHttpLoad(url, index, frames, xOrigin, yOrigin,
                         Sprite_LoadFlags(precise, removeBackground, smooth, preload));
    return index;
}

// Does not check the index. F_SpriteReplace does so before calling, and LoadBody does so again on
// arrival.
void Sprite_ReplaceFromUrl(int32_t index, const char* url, int32_t frames, bool precise, bool removeBackground,
                           bool smooth, bool preload, int32_t xOrigin, int32_t yOrigin)
{
    Sprite_StartHttpLoad(url, index, frames, xOrigin, yOrigin,
                         Sprite_LoadFlags(precise, removeBackground, smooth, preload));
}

// Here the origin comes before the frame count, while Sprite_NewLoadContext takes frames first.
// All are int32_t, so a mix-up would compile. A null index pointer is allowed when the caller has
// no use for the slot number.
void* Sprite_AddAsyncSlot(int32_t* index, int32_t xOrigin, int32_t yOrigin, int32_t frames, uint32_t flags)
{
    const int32_t slot = Sprite_AddEmpty();
    if (index != nullptr)
        *index = slot;
    return Sprite_NewLoadContext(slot, frames, xOrigin, yOrigin, flags);
}

void Sprite_StartHttpLoad(const char* url, int32_t index, int32_t frames, int32_t xOrigin, int32_t yOrigin,
                          uint32_t flags, bool placeholderOnFailure)
{
    // A global switch that is turned on here and not put back, so it stays on for later requests
    // too.
    HTTP_ErrorLogging = true;
    HTTP_Get(url, 0, placeholderOnFailure ? Sprite_AddHttpCompleteOrPlaceholder : Sprite_AddHttpComplete,
             Sprite_AddHttpCleanup, Sprite_NewLoadContext(index, frames, xOrigin, yOrigin, flags));
}

int32_t Sprite_AddHttpComplete(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad)
{
    const auto* context = static_cast<const SpriteLoadContext*>(userData);
    // Without a context the load counts as failed and the map carries -1 as "id"; the event is
    // still raised.
    const int32_t index = context != nullptr ? context->index : -1;
    const bool loaded = context != nullptr && LoadBody(request, *context);
    // Called only after a successful load, since otherwise the sprite has not changed and its
    // boxes still hold.
    if (loaded && g_SpriteChangedHook != nullptr)
        g_SpriteChangedHook(index);
    *asyncLoad = CreateDsMap(4, "filename", 0.0, request->url != nullptr ? request->url : "", "id",
                             static_cast<double>(index), nullptr, "http_status", static_cast<double>(request->status),
                             nullptr, "status", loaded ? 0.0 : -1.0, nullptr);
    return kImageLoadedEvent;
}

int32_t Sprite_AddHttpCompleteOrPlaceholder(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad)
{
    // Only the status decides: a 200 whose body fails to decode goes the ordinary way and gets no
    // placeholder.
    if (request->status == 200)
        return Sprite_AddHttpComplete(request, userData, asyncLoad);
    const auto* context = static_cast<const SpriteLoadContext*>(userData);
    // The hook runs only if the placeholder was really made. The asyncLoad value is left as the
    // caller set it.
    if (context != nullptr && Sprite_CreatePlaceholder(context->index) >= 0 && g_SpriteChangedHook != nullptr)
        g_SpriteChangedHook(context->index);
    return kImageLoadedEvent;
}

void Sprite_AddHttpCleanup(HTTP_REQ_CONTEXT* request)
{
    // The completions only read the context, so this is the one place that frees it. Clearing the
    // pointer keeps the request from referring to released memory.
    MemoryManager::Free(request->userData);
    request->userData = nullptr;
}
