#include "Host/Window/Clipboard.h"

#include <SDL2/SDL.h>

#include <mutex>

namespace {
std::mutex g_memoryLock;
std::string g_memoryText;

bool VideoUp()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}
} // namespace

bool host::ClipboardHasText()
{
    if (VideoUp())
        return SDL_HasClipboardText() == SDL_TRUE;
    std::lock_guard<std::mutex> guard(g_memoryLock);
    return !g_memoryText.empty();
}

std::string host::ClipboardText()
{
    if (VideoUp()) {
        char* text = SDL_GetClipboardText();
        std::string result = text == nullptr ? std::string() : std::string(text);
        SDL_free(text);
        return result;
    }
    std::lock_guard<std::mutex> guard(g_memoryLock);
    return g_memoryText;
}

bool host::SetClipboardText(const char* text)
{
    if (text == nullptr)
        text = "";
    if (VideoUp())
        return SDL_SetClipboardText(text) == 0;
    std::lock_guard<std::mutex> guard(g_memoryLock);
    g_memoryText = text;
    return true;
}
