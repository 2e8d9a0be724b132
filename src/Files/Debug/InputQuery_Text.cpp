/*
 * Prepares text on its way into and out of the dialogs, turning null into empty text and cutting
 * long text at whole UTF-8 characters.
 */
#include "Files/Debug/InputQuery_Text.h"

#include "Files/Base/Console.h"

#include <algorithm>

namespace {
constexpr size_t kTextBufferBytes = 8194;
constexpr size_t kEditUnits = 4097;

// Cuts at most `bytes` bytes, never inside a UTF-8 sequence.
std::string CutBytes(const std::string& text, size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    // text[end] is the first byte dropped. If it continues a sequence, end moves back to that
    // sequence's lead byte, so the whole character goes.
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}
} // namespace

std::string DialogText(const char* text)
{
    return text != nullptr ? std::string(text) : std::string();
}

std::string DialogBufferText(const char* text)
{
    return CutBytes(DialogText(text), kTextBufferBytes - 1);
}

std::string DialogEnteredText(const std::string& text)
{
    size_t units = 0;
    size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // Characters beyond the basic plane take two units.
        const size_t needed = length == 4 ? 2 : 1;
        if (units + needed > kEditUnits)
            break;
        units += needed;
        at = std::min(at + length, text.size());
    }
    // The unit limit alone is not enough: 4,097 three-byte characters take 12,291 bytes, and this
    // cut keeps 2,731 of them.
    return CutBytes(text.substr(0, at), kTextBufferBytes - 1);
}

void DialogReportQuestion(bool yes)
{
    DebugConsole.Output(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
}
