#include "Files/Networking/Network_WebSocketClient.h"

#include <cstring>

bool WebSocketURL_Parse(const char* text, bool defaultSecure, WebSocketURL* out)
{
    if (text == nullptr)
        return false;
    const size_t length = std::strlen(text);
    WebSocketURL url;
    size_t at = 0;
    const char* scheme = length >= 3 ? std::strstr(text, "://") : nullptr;
    if (scheme != nullptr) {
        const size_t schemeLength = static_cast<size_t>(scheme - text);
        if (schemeLength == 2 && std::strncmp(text, "ws", 2) == 0)
            url.secure = false;
        else if (schemeLength == 3 && std::strncmp(text, "wss", 3) == 0)
            url.secure = true;
        else
            return false;
        at = schemeLength + 1;
        while (at < length && text[at] == '/')
            ++at;
    } else {
        url.secure = defaultSecure;
    }
    const size_t hostStart = at;
    while (at < length && text[at] != ':' && text[at] != '/')
        ++at;
    if (at == hostStart)
        return false;
    url.host.assign(text + hostStart, at - hostStart);
    url.port = url.secure ? 443 : 80;
    if (at < length && text[at] == ':') {
        ++at;
        uint32_t port = 0;
        const size_t digits = at;
        while (at < length && text[at] >= '0' && text[at] <= '9') {
            port = port * 10 + static_cast<uint32_t>(text[at] - '0');
            // Testing after each digit keeps port at 655359 or less, so the sum cannot wrap
            // however many digits follow.
            if (port > 65535)
                return false;
            ++at;
        }
        if (at == digits)
            return false;
        url.port = static_cast<uint16_t>(port);
    }
    if (at < length) {
        // After the port only a path may follow, so "host:80x" is refused; the path keeps its
        // leading slash.
        if (text[at] != '/')
            return false;
        url.path.assign(text + at);
    }
    *out = url;
    return true;
}
