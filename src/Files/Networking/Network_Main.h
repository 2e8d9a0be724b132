#pragma once
// The network socket table as a whole.

// Closes and frees every network socket (shutdown).
void Socket_FreeAll();
