/*
 * Handles window events and dialogs on the main thread, then turns a posted quit flag into the end
 * of the run.
 */
#include "Files/Runner/Runner_Messages.h"

#include "Files/Code/Code_GameGlobals.h"
#include "Files/Debug/InputQuery.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Runner/Runner_Globals.h"
#include "Platform/Thread.h"

namespace {
bool s_quitPosted = false;
} // namespace

void ProcessMessages()
{
    if (!TLS_IsMainThread())
        return;
    GR_Window_ProcessEvents();
    Dialog_PumpAsync();
    if (s_quitPosted) {
        // Cleared as it is taken, so one post ends one run.
        s_quitPosted = false;
        g_RunState = 0;
        g_QuitRequested = true;
    }
}

void PostQuitMessage_Main()
{
    s_quitPosted = true;
}

void ForgetQuitMessage()
{
    s_quitPosted = false;
}
