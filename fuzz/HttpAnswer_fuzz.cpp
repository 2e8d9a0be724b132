// Feeds arbitrary bytes as an HTTP answer to what the engine reads of one: the header lines (up to
// the first empty line) into the request's header map, and the body taken out as the text the
// game's event receives. A header line may hold NULs or no separator, and the text must hold the
// body's bytes up to its first NUL and end there.

#include "Files/IO/IO_AsyncRequest.h"
#include "Files/IO/IO_Http.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Platform/MemoryManager.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    const size_t headEnd = answer.find("\r\n\r\n");
    const std::string head(answer.substr(0, headEnd));
    const std::string_view body = headEnd == std::string_view::npos ? std::string_view{} : answer.substr(headEnd + 4);

    auto* request = new HTTP_REQ_CONTEXT_WIN32("http://127.0.0.1/", static_cast<int32_t>(body.size()), nullptr,
                                               nullptr, nullptr, false);
    if (!body.empty())
        std::memcpy(request->buffer, body.data(), body.size());
    request->received = static_cast<int32_t>(body.size());
    HTTP_ParseResponseHeaders(request, head.c_str());
    const CDS_Map* headers = GetDsMap(request->headerMap);
    if (headers == nullptr)
        __builtin_trap();
    char* text = HTTP_TakeBodyText(request);
    if (text == nullptr || std::strlen(text) != std::min(body.size(), body.find('\0')))
        __builtin_trap();
    MemoryManager::Free(text);
    Async_RemoveRequest(request);
    return 0;
}
