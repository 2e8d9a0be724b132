#pragma once
// Graphics' side of what buffers need of it: surface pixels and the contents of vertex buffers.

// Fills every entry of the buffers' graphics hooks (start-up).
void Graphics_InstallBufferHooks();
// True when every entry is graphics' own.
bool Graphics_BufferHooksInstalled();
