/*
 * Holds the one shared display timing object, starting from its default values.
 */
#include "Files/Graphics_API/Graphics_DisplayTiming.h"

DisplayTiming g_DisplayTiming;
