#pragma once
// What the modal and the asynchronous dialogs share: their text limits and the question's report.

#include <string>

// The text, or the empty text for null.
std::string DialogText(const char* text);
// A default text as the dialog's text buffer holds it: at most 8,193 bytes.
std::string DialogBufferText(const char* text);
// Entered text as the dialog keeps it: at most 4,097 UTF-16 units, then at most 8,193 bytes.
std::string DialogEnteredText(const std::string& text);
// The debug console's line for a question that ended with yes or no.
void DialogReportQuestion(bool yes);
