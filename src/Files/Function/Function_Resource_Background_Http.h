#pragma once
// Backgrounds downloaded from http:// and https:// addresses: the background table keeps the slot
// and hands the address here (g_BackgroundDownload); the body is decoded into the slot when the
// download completes (main thread), which raises the Image Loaded event (asynchronous subtype 60).

#include <cstdint>

class HTTP_REQ_CONTEXT;

// The request record of a download into the slot (flags: BackgroundLoadFlag), which
// Background_HttpCleanup frees.
void* Background_NewLoadRequest(int32_t index, uint32_t flags);
// Starts the download of the address into the slot.
void Background_StartHttpLoad(const char* url, int32_t index, uint32_t flags);
// The HTTP completion: decodes a whole body of status 200 into the slot and builds the Image Loaded
// map ("filename", "id", "http_status", "status": -1 for an empty body, else 0). Returns 60.
int32_t Background_HttpLoaded(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);
void Background_HttpCleanup(HTTP_REQ_CONTEXT* request);
