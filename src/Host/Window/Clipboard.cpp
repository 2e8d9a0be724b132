/*
 * Reads and writes clipboard text through SDL while its video subsystem is up, and otherwise
 * through a string held in this process under a lock. Each call chooses anew, and text is not
 * carried from one store to the other.
 */
#include "Host/Window/Clipboard.h"

#include "Host/Os/SdlLibrary.h"

#include <mutex>

namespace {
std::mutex g_memoryLock;
std::string g_memoryText;

bool VideoUp()
{
    return host::SdlSubsystemUp(SDL_INIT_VIDEO);
}
} // namespace

bool host::ClipboardHasText()
{
    if (VideoUp())
        return host::Sdl().HasClipboardText() == SDL_TRUE;
    std::lock_guard<std::mutex> guard(g_memoryLock);
    return !g_memoryText.empty();
}

std::string host::ClipboardText()
{
    if (VideoUp()) {
        char* text = host::Sdl().GetClipboardText();
        std::string result = text == nullptr ? std::string() : std::string(text);
        // SDL hands this buffer to the caller, so it is freed once copied.
        host::Sdl().free(text);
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
        return host::Sdl().SetClipboardText(text) == 0;
    std::lock_guard<std::mutex> guard(g_memoryLock);
    g_memoryText = text;
    return true;
}
