/*
 * Swaps in an error handler that appends to one static list shared by all instances, then restores
 * the previous handler and empties the list.
 */
#pragma once
// Collects the texts of the run-time errors raised while it lives.

#include "Files/Code/Code_Error.h"

#include <string>
#include <vector>

class ErrorLog {
public:
    ErrorLog() { m_previous = KKError_SetHandler(&ErrorLog::Capture); }
    ~ErrorLog()
    {
        KKError_SetHandler(m_previous);
        Texts().clear();
    }
    // A copy would restore the handler and clear the texts twice.
    ErrorLog(const ErrorLog&) = delete;
    ErrorLog& operator=(const ErrorLog&) = delete;
    static std::vector<std::string>& Texts()
    {
        static std::vector<std::string> texts;
        return texts;
    }

private:
    static void Capture(const char* text) { Texts().emplace_back(text); }
    KKErrorHandler m_previous;
};
