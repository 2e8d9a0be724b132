#pragma once
// The buffer built-ins ("buffer_create", "buffer_save_async", "buffer_copy_from_vertex_buffer", ...).

// Registers the buffer family in its order.
void InitBufferFunctions();
