#include "Host/Window/WindowCaption.h"

#include <mutex>

namespace {
constexpr const char* kDefaultCaption = "Made with Zorvane";

// Set on the main thread, read by whichever thread shows a message box.
std::mutex& CaptionLock()
{
    static std::mutex lock;
    return lock;
}

std::string& Caption()
{
    static std::string caption = kDefaultCaption;
    return caption;
}
} // namespace

std::string host::GetWindowCaption()
{
    std::lock_guard<std::mutex> guard(CaptionLock());
    return Caption();
}

void host::SetWindowCaption(const char* utf8Caption)
{
    std::lock_guard<std::mutex> guard(CaptionLock());
    Caption() = utf8Caption != nullptr ? utf8Caption : kDefaultCaption;
}
