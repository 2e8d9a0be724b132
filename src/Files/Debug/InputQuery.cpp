#include "Files/Debug/InputQuery.h"

#include "Host/Window/Dialogs.h"
#include "Zorvane_CommandLine.h"

namespace {
constexpr size_t kTextBufferBytes = 8194;

std::string Text(const char* text)
{
    return text != nullptr ? std::string(text) : std::string();
}
} // namespace

bool Dialog_InputQuery(const char* caption, const char* prompt, const char* defaultText, std::string* answer)
{
    if (g_NoFileDialog)
        return false;
    std::string initial = Text(defaultText);
    if (initial.size() > kTextBufferBytes - 1)
        initial.resize(kTextBufferBytes - 1);
    std::string entered;
    if (!host::RunEntryDialog(Text(caption), Text(prompt), initial, &entered))
        return false;
    if (entered.size() > kTextBufferBytes - 1)
        entered.resize(kTextBufferBytes - 1);
    *answer = entered;
    return true;
}

int Dialog_Question(const char* caption, const char* text)
{
    if (g_NoFileDialog)
        return 0;
    return host::RunQuestionDialog(Text(caption), Text(text)) ? 1 : 0;
}
