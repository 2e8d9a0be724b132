#include "Files/Networking/Network_Main.h"

// Sockets are not in the runner yet, so there is nothing to close.
void Socket_FreeAll() {}
