#include "Files/Code/VM_DebugHooks.h"

VMDebugHooks g_VMDebugHooks;
bool g_ProfilerActive = false;
