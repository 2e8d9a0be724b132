#pragma once
// The run-time error entry point of built-ins and instructions.

// Receives the formatted text of a run-time error.
using KKErrorHandler = void (*)(const char* text);

// Formats the message into 1,024 bytes and hands it to the error handler.
void KKError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Installs the handler (null restores the default, which prints on the debug console); returns
// the previous one.
KKErrorHandler KKError_SetHandler(KKErrorHandler handler);
