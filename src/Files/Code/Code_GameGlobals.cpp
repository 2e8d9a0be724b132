/*
 * Defines the process globals with the values they hold until set.
 */
#include "Files/Code/Code_GameGlobals.h"

uint8_t g_RunState = 0;
int32_t g_LocalsSlotCount = 0;
bool g_ArrayCopyOnWrite = true;
