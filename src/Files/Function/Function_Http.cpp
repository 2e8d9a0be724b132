// The HTTP built-ins and the builders of their final events: the body as text, written to a file
// of the save area, or copied into a buffer.
#include "Files/Function/Function_Http.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/VM_Routines.h"
#include "Files/Code/Code_Value.h"
#include "Files/IO/IO_Http.h"
#include "Files/Support/LoadSave.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Platform/FilePaths.h"
#include "Platform/MemoryManager.h"

#include <string>

namespace {
// The value the three body handlers return to their caller, next to the map they hand over through
// asyncLoad.
constexpr int32_t kHttpEvent = 62;
constexpr size_t kPathSize = 1024;

// The keys every final event carries; the body's own keys follow.
int32_t FinalMap(const HTTP_REQ_CONTEXT* request, const char* result)
{
    // Entries are groups of key, number and string: a null string means the number is the value.
    // The leading 4 counts the groups, so it must grow with any added key. A null url is written
    // as empty text.
    return CreateDsMap(4, "id", static_cast<double>(request->id), nullptr, "url", 0.0,
                       request->url != nullptr ? request->url : "", "result", 0.0, result, "http_status",
                       static_cast<double>(request->status), nullptr);
}

void AddTail(int32_t map, const HTTP_REQ_CONTEXT* request, bool succeeded)
{
    DsMapAddDouble(map, "response_headers", static_cast<double>(request->headerMap));
    // Separate from "http_status": this is 0 or -1 according to the flag from the handler, which
    // for a file also depends on the write.
    DsMapAddDouble(map, "status", succeeded ? 0.0 : -1.0);
}

// The body becomes the "result" string without a copy: the string takes over the record's block.
int32_t ProcessText(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad)
{
    // Asked before HTTP_TakeBodyText moves the body out, while the request still holds it.
    const bool complete = HTTP_BodyComplete(request);
    RValue body{};
    body.kind = KIND_STRING;
    // Created without text, because RefString_Adopt gives it the body block afterwards.
    body.pRefString = new RefString(nullptr);
    RefString_Adopt(body.pRefString, HTTP_TakeBodyText(request));
    *asyncLoad = CreateDsMap(2, "id", static_cast<double>(request->id), nullptr, "url", 0.0,
                             request->url != nullptr ? request->url : "");
    DsMapAddRValue(*asyncLoad, "result", &body);
    // Releases the local hold on the string, after the map has been given the value.
    RValue_Free(&body);
    DsMapAddDouble(*asyncLoad, "http_status", static_cast<double>(request->status));
    AddTail(*asyncLoad, request, complete);
    // The requests started here with this handler pass null userData. The field is cleared after
    // the free so the request keeps no stale pointer.
    MemoryManager::Free(userData);
    request->userData = nullptr;
    return kHttpEvent;
}

// userData: the resolved save-area path (empty when the name was refused).
int32_t ProcessFile(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad)
{
    const char* path = static_cast<const char*>(userData);
    // The checks stop at the first failure, so an incomplete body or an empty path never reaches
    // the write. A false result becomes status -1, while "result" still names the path.
    const bool written = HTTP_BodyComplete(request) && path != nullptr && *path != '\0' &&
                         LoadSave_WriteSaveFile(path, request->buffer, static_cast<uint32_t>(request->received));
    *asyncLoad = FinalMap(request, path != nullptr ? path : "");
    AddTail(*asyncLoad, request, written);
    MemoryManager::Free(userData);
    request->userData = nullptr;
    return kHttpEvent;
}

// userData: the buffer the body goes into, held in use while the request runs.
int32_t ProcessBuffer(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad)
{
    auto* buffer = static_cast<IBuffer*>(userData);
    // Reported as "result": the position after the copied body, or the old one if nothing arrived
    // or the copy failed.
    int32_t position = buffer->m_Position;
    if (request->received > 0) {
        // A negative return means failure and leaves the buffer's position alone. Growing and
        // wrapping are allowed according to the buffer's kind.
        const int32_t end = CopyMemoryToBuffer(buffer, reinterpret_cast<const uint8_t*>(request->buffer),
                                               request->received, 0, request->received, buffer->m_Position,
                                               buffer->m_Kind == BUFFER_GROW, buffer->m_Kind == BUFFER_WRAP, false);
        if (end >= 0)
            position = buffer->m_Position = end;
    }
    *asyncLoad = CreateDsMap(4, "id", static_cast<double>(request->id), nullptr, "url", 0.0,
                             request->url != nullptr ? request->url : "", "result", static_cast<double>(position),
                             nullptr, "http_status", static_cast<double>(request->status), nullptr);
    DsMapAddDouble(*asyncLoad, "contentLength", static_cast<double>(request->received));
    DsMapAddDouble(*asyncLoad, "sizeDownloaded", static_cast<double>(request->received));
    AddTail(*asyncLoad, request, HTTP_BodyComplete(request));
    // Gives back the hold F_HttpRequest took before starting the request. The buffer itself is not
    // freed, unlike the userData of the other two handlers. A count below zero is logged and reset
    // to 0.
    if (--buffer->m_InUseCount < 0) {
        DebugConsole.Output("Decrementing buffer ref count to less than zero\n");
        buffer->m_InUseCount = 0;
    }
    request->userData = nullptr;
    return kHttpEvent;
}

// Marks the call as an HTTP call and answers -1 until a request is made.
bool BeginRequest(RValue* result, const char* url)
{
    HTTP_ErrorLogging = true;
    // Set first, so an address that is turned down leaves -1 as the answer, and no request or
    // event follows.
    RValue_SetNumber(result, -1.0);
    if (!IsHttpAddress(url))
        return false;
    // The id is read before the request exists, so the caller must start its request next, with no
    // other in between, for this number to match the event's "id".
    RValue_SetNumber(result, AsyncRequest_CurrentId());
    return true;
}

void F_HttpGet(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* url = KKGetString(args, 0);
    if (BeginRequest(result, url))
        HTTP_Get(url, 0, ProcessText, nullptr, nullptr);
}

void F_HttpGetFile(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* url = KKGetString(args, 0);
    const char* name = KKGetString(args, 1);
    if (!BeginRequest(result, url))
        return;
    char path[kPathSize] = {};
    LoadSave_ResolveSavePath(path, sizeof path, name);
    // An empty path means the name was refused. The request still runs, and ProcessFile then
    // reports status -1 without writing.
    if (path[0] != '\0')
        LoadSave_CreateParentDirectories(path);
    // The path is a local array and the handler runs with it later, so a heap copy goes along;
    // ProcessFile frees it.
    HTTP_Get(url, 0, ProcessFile, nullptr, KKStrDup(path));
}

void F_HttpPostString(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* url = KKGetString(args, 0);
    const char* body = KKGetString(args, 1);
    if (BeginRequest(result, url))
        HTTP_Post(url, body, ProcessText, nullptr, nullptr);
}

void F_HttpRequest(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* url = KKGetString(args, 0);
    const char* method = KKGetString(args, 1);
    if (!BeginRequest(result, url))
        return;
    // Stays -1 unless HTTP_BuildHeaders finds a body size, which keeps "no size given" apart from
    // a size of 0.
    int32_t bodySize = -1;
    bool noCookies = false;
    bool lineBreak = false;
    const std::string headers = HTTP_BuildHeaders(KKGetInt32(args, 2), &bodySize, &noCookies, &lineBreak);
    // A line break in the method or a header would let the game's text write headers of its own.
    if (lineBreak || HTTP_HasLineBreak(method)) {
        DebugConsole.Output("http_request: refused, the method or a header holds a carriage return or line feed\n");
        // Takes back the id BeginRequest stored, because no request will be made for it.
        RValue_SetNumber(result, -1.0);
        return;
    }
    // The kind of argument 3 decides its meaning: a string is the body itself, anything else is
    // read as a buffer index.
    if (RValue_Kind(args[3]) == KIND_STRING) {
        const char* body = KKGetString(args, 3);
        HTTP_Request(url, method, headers.c_str(), body, ProcessText, nullptr, nullptr, -1, noCookies);
        return;
    }
    IBuffer* buffer = GetIBuffer(KKGetInt32(args, 3));
    // A buffer holding data is sent as the body and the reply comes back as text. An empty one is
    // used the other way round, as the place the reply goes.
    if (buffer != nullptr && buffer->m_UsedSize > 0) {
        // A given size can only shorten the body: with 64 bytes used, 10 sends 10, while 100 or -1
        // sends 64.
        const int32_t size = bodySize >= 0 && bodySize < buffer->m_UsedSize ? bodySize : buffer->m_UsedSize;
        HTTP_Request(url, method, headers.c_str(), reinterpret_cast<const char*>(buffer->m_pData), ProcessText, nullptr,
                     nullptr, size, noCookies);
    } else if (buffer != nullptr) {
        // Held before the request starts, so the count is already up whenever ProcessBuffer runs
        // and lowers it.
        ++buffer->m_InUseCount;
        HTTP_Request(url, method, headers.c_str(), nullptr, ProcessBuffer, nullptr, buffer, 0, noCookies);
    } else {
        // An index without a buffer is no error: the request goes out with no body and the reply
        // comes back as text.
        HTTP_Request(url, method, headers.c_str(), nullptr, ProcessText, nullptr, nullptr, 0, noCookies);
    }
}

void F_HttpGetRequestCrossorigin(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // A fixed answer; the setter below ignores its argument, so calling it changes nothing here.
    KKSetString(result, "");
}

void F_HttpSetRequestCrossorigin(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}
} // namespace

// The counts match the highest index each handler reads, such as 4 for http_request. The
// crossorigin setter takes one argument although it reads none.
void InitHttpFunctions()
{
    Function_Add("http_get", F_HttpGet, 1);
    Function_Add("http_get_file", F_HttpGetFile, 2);
    Function_Add("http_post_string", F_HttpPostString, 2);
    Function_Add("http_request", F_HttpRequest, 4);
    Function_Add("http_get_request_crossorigin", F_HttpGetRequestCrossorigin, 0);
    Function_Add("http_set_request_crossorigin", F_HttpSetRequestCrossorigin, 1);
}
