/*
 * Holds the shared graphics hooks; without them, no surface is reported as existing.
 */
#include "Files/Buffer/Buffer_GraphicsHooks.h"

BufferGraphicsHooks g_BufferGraphicsHooks;

bool Buffer_SurfaceExists(int32_t surface)
{
    return g_BufferGraphicsHooks.surfaceExists != nullptr && g_BufferGraphicsHooks.surfaceExists(surface);
}
