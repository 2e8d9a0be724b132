/*
 * Runs the blocking text-entry and yes/no dialogs, passing their texts through conversion helpers
 * on the way to the host. With g_NoFileDialog set, both return false without opening one.
 */
#include "Files/Debug/InputQuery.h"

#include "Files/Base/StartFlags.h"
#include "Files/Debug/InputQuery_Text.h"
#include "Host/Window/Dialogs.h"

bool Dialog_InputQuery(const char* caption, const char* prompt, const char* defaultText, std::string* answer)
{
    if (g_NoFileDialog)
        return false;
    std::string entered;
    // The entry lands in a local first, so cancelling leaves the caller's string alone.
    if (!host::RunEntryDialog(DialogText(caption), DialogText(prompt), DialogBufferText(defaultText), &entered))
        return false;
    *answer = DialogEnteredText(entered);
    return true;
}

// Nothing to show answers no without a report: no dialog ended.
bool Dialog_ShowQuestion(const char* caption, const char* text)
{
    if (g_NoFileDialog || !host::FileDialogsAvailable())
        return false;
    const bool yes = host::RunQuestionDialog(DialogText(caption), DialogText(text));
    DialogReportQuestion(yes);
    return yes;
}
