#pragma once
// The editor's debugger link.

// Prepares the remote interface; there is none to prepare on this platform.
void Debug_InitRemoteInterface();
