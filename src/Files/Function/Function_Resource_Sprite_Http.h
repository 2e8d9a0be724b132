#pragma once
// Sprites loaded from http:// and https:// addresses: the slot exists at once and is filled when the
// download completes (main thread), which raises the Image Loaded event (asynchronous subtype 60).
// The sprite table knows nothing of the transfer: it only takes the bytes into the slot.

#include <cstdint>

class HTTP_REQ_CONTEXT;

// Bits of a request's flags word.
enum SpriteLoadFlag : uint32_t {
    SPRITE_LOAD_PRECISE = 1,
    SPRITE_LOAD_REMOVE_BACKGROUND = 2,
    SPRITE_LOAD_SMOOTH = 4,
    SPRITE_LOAD_PRELOAD = 8,
};

// sprite_add of an address: a new named slot, whose download starts now.
int32_t Sprite_AddFromUrl(const char* url, int32_t frames, bool precise, bool removeBackground, bool smooth,
                          bool preload, int32_t xOrigin, int32_t yOrigin);
// sprite_replace of an address: the download into the existing slot starts now.
void Sprite_ReplaceFromUrl(int32_t index, const char* url, int32_t frames, bool precise, bool removeBackground,
                           bool smooth, bool preload, int32_t xOrigin, int32_t yOrigin);
// A new named slot for a library's own download and its request context (flags word as above),
// for Sprite_AddHttpComplete.
void* Sprite_AddAsyncSlot(int32_t* index, int32_t xOrigin, int32_t yOrigin, int32_t frames, uint32_t flags);
uint32_t Sprite_LoadFlags(bool precise, bool removeBackground, bool smooth, bool preload);
// A request context for the slot (freed by Sprite_AddHttpCleanup).
void* Sprite_NewLoadContext(int32_t index, int32_t frames, int32_t xOrigin, int32_t yOrigin, uint32_t flags);
// Starts the download of the URL into the slot; with placeholderOnFailure an answer other than 200
// leaves the placeholder disc there.
void Sprite_StartHttpLoad(const char* url, int32_t index, int32_t frames, int32_t xOrigin, int32_t yOrigin,
                          uint32_t flags, bool placeholderOnFailure = false);

// The HTTP completion: loads the body into the slot and builds the Image Loaded map ("filename",
// "id", "http_status", "status": 0 when the sprite loaded, else -1). Returns 60.
int32_t Sprite_AddHttpComplete(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);
// The completion that stands the placeholder disc in the slot for any answer but 200 (and builds no
// map then); a 200 goes as Sprite_AddHttpComplete does. Returns 60.
int32_t Sprite_AddHttpCompleteOrPlaceholder(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);
void Sprite_AddHttpCleanup(HTTP_REQ_CONTEXT* request);

// Set by the runner: marks the instances that draw the sprite for a new bounding box.
extern void (*g_SpriteChangedHook)(int32_t sprite);
