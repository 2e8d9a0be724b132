#pragma once
// The physics kit as a whole.

// Installs the kit's assertion handler (debug mode).
void Physics_InstallAssertHandler();
