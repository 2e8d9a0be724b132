#include "Files/Debug/Debug_NetworkInterface.h"

void Debug_InitRemoteInterface() {}
