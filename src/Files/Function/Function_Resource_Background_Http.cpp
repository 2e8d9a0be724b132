/*
 * Fetches a background's image over HTTP, hands a complete download to Background_LoadDownloaded
 * and describes the outcome in a map for the async event. The index and flags travel in a heap
 * block passed as the request's user data: Background_StartHttpLoad has it made,
 * Background_HttpLoaded reads it and Background_HttpCleanup frees it, so the cleanup has to come
 * last.
 */
#include "Files/Function/Function_Resource_Background_Http.h"

#include "Files/Background/Background_Main.h"
#include "Files/IO/IO_Http.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Platform/MemoryManager.h"

namespace {
constexpr int32_t kImageLoadedEvent = 60;

struct BackgroundLoadRequest {
    int32_t index;
    uint32_t flags;
};
} // namespace

void* Background_NewLoadRequest(int32_t index, uint32_t flags)
{
    auto* request = static_cast<BackgroundLoadRequest*>(
        MemoryManager::Alloc(sizeof(BackgroundLoadRequest), __FILE__, __LINE__, true));
    *request = {index, flags};
    return request;
}

void Background_StartHttpLoad(const char* url, int32_t index, uint32_t flags)
{
    HTTP_ErrorLogging = true;
    HTTP_Get(url, 0, Background_HttpLoaded, Background_HttpCleanup, Background_NewLoadRequest(index, flags));
}

int32_t Background_HttpLoaded(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad)
{
    const auto* load = static_cast<const BackgroundLoadRequest*>(userData);
    const int32_t index = load != nullptr ? load->index : -1;
    const char* url = request->url != nullptr ? request->url : "";
    const bool empty = request->received <= 0;
    // Only a complete, non-empty body with status 200 is loaded. The map is built either way, so
    // an empty reply still reports, with "status" -1.
    if (load != nullptr && request->status == 200 && !empty && HTTP_BodyComplete(request))
        Background_LoadDownloaded(index, url, reinterpret_cast<const uint8_t*>(request->buffer),
                                  static_cast<size_t>(request->received), load->flags);
    *asyncLoad = CreateDsMap(4, "filename", 0.0, url, "id", static_cast<double>(index), nullptr, "http_status",
                             static_cast<double>(request->status), nullptr, "status", empty ? -1.0 : 0.0, nullptr);
    return kImageLoadedEvent;
}

void Background_HttpCleanup(HTTP_REQ_CONTEXT* request)
{
    MemoryManager::Free(request->userData);
    // Cleared so that the request keeps no pointer to the freed block.
    request->userData = nullptr;
}
