#pragma once
// Sprites loaded from http:// and https:// addresses: the slot exists at once and is filled when the
// download completes (main thread), which raises the Image Loaded event (asynchronous subtype 60).

#include <cstdint>

class HTTP_REQ_CONTEXT;

// Bits of a request's flags word.
enum SpriteLoadFlag : uint32_t {
    SPRITE_LOAD_PRECISE = 1,
    SPRITE_LOAD_REMOVE_BACKGROUND = 2,
    SPRITE_LOAD_SMOOTH = 4,
    SPRITE_LOAD_PRELOAD = 8,
};

bool Sprite_IsUrl(const char* name);
uint32_t Sprite_LoadFlags(bool precise, bool removeBackground, bool smooth, bool preload);
// A request context for the slot (freed by Sprite_AddHttpCleanup).
void* Sprite_NewLoadContext(int32_t index, int32_t frames, int32_t xOrigin, int32_t yOrigin, uint32_t flags);
// Starts the download of the URL into the slot.
void Sprite_StartHttpLoad(const char* url, int32_t index, int32_t frames, int32_t xOrigin, int32_t yOrigin,
                          uint32_t flags);

// The HTTP completion: loads the body into the slot and builds the Image Loaded map ("filename",
// "id", "http_status", "status": 0 when the sprite loaded, else -1). Returns 60.
int32_t Sprite_AddHttpComplete(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);
void Sprite_AddHttpCleanup(HTTP_REQ_CONTEXT* request);

// Set by the runner: marks the instances that draw the sprite for a new bounding box.
extern void (*g_SpriteChangedHook)(int32_t sprite);
