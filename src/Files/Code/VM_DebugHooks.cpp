/*
 * Defines the shared hook table and watch flags, all initially unset.
 */
#include "Files/Code/VM_DebugHooks.h"

VMDebugHooks g_VMDebugHooks;
VMCallWatch g_VMCallWatch = {};
