#pragma once
// The main thread's message pump: the window's events, the dialogs waiting for an answer, and the
// quit message that ends the main loop.

// Takes every waiting window message on the main thread; elsewhere does nothing. A quit message
// clears the run state and sets the quit request.
void ProcessMessages();
// Posts a quit message to the main window.
void PostQuitMessage_Main();
// Drops a quit message not yet taken (its window is gone).
void ForgetQuitMessage();
