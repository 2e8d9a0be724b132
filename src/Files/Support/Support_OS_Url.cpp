/*
 * Normalises, inspects, opens and percent-encodes web addresses. OS_OpenURL passes an address
 * through OS_NormaliseURL before handing it to the host, while trimming and finding the scheme are
 * separate steps left to the caller. A null address counts as empty text; URL_Encode instead
 * leaves its buffer as it was when given a null text.
 */
#include "Files/Support/Support_OS_Url.h"

#include "Files/Base/Console.h"
#include "Host/Os/System.h"

#include <cctype>
#include <cstring>
#include <string_view>

std::string OS_NormaliseURL(const char* address)
{
    std::string url = address == nullptr ? std::string() : std::string(address);
    for (char& c : url)
        if (c == '\\')
            c = '/';
    size_t i = 0;
    while (i + 1 < url.size()) {
        if (url[i] == '/' && url[i + 1] == '/' && (i == 0 || url[i - 1] != ':'))
            url.erase(i, 1);
        else
            ++i;
    }
    return url;
}

std::string OS_TrimURL(const char* address)
{
    std::string_view text = address == nullptr ? std::string_view() : std::string_view(address);
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '\x7F'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

std::string OS_URLScheme(const std::string& address)
{
    const size_t colon = address.find(':');
    // A colon at index 0 or 1 gives no scheme, which rules out "C:/x". These tests also make sure
    // address[0] exists before it is read.
    if (colon == std::string::npos || colon < 2 || std::isalpha(static_cast<unsigned char>(address[0])) == 0)
        return {};
    for (size_t i = 1; i < colon; ++i) {
        const char c = address[i];
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '+' && c != '-' && c != '.')
            return {};
    }
    return address.substr(0, colon);
}

double OS_OpenURL(const char* address)
{
    std::string url = OS_NormaliseURL(address);
    if (url.empty() || !host::OpenUrl(url.c_str())) {
        DebugConsole.Output("OpenURL: xdg-open failed.\n");
        return 1.0;
    }
    return 0.0;
}

void URL_Encode(char* buffer, size_t capacity, const char* text)
{
    static const char kKept[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789:/?#[]@!$&'()*+.;=-._~";
    static const char kDigits[] = "0123456789ABCDEF";
    if (buffer == nullptr || capacity == 0 || text == nullptr)
        return;
    size_t length = strnlen(buffer, capacity - 1);
    for (const char* p = text; *p != '\0'; ++p) {
        bool kept = std::strchr(kKept, *p) != nullptr;
        size_t need = kept ? 1 : 3;
        // One byte stays reserved for the terminator. With capacity 6 and an empty buffer, "ab cd"
        // gives "ab%20" and stops there, since 5 + 1 exceeds 5.
        if (length + need > capacity - 1)
            break;
        if (kept)
            buffer[length++] = *p;
        else {
            auto byte = static_cast<unsigned char>(*p);
            buffer[length++] = '%';
            buffer[length++] = kDigits[byte >> 4];
            buffer[length++] = kDigits[byte & 0x0F];
        }
    }
    buffer[length] = '\0';
}
