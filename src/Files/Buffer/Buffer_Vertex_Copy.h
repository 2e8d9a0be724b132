#pragma once
// The buffer built-ins that copy the vertices of a vertex buffer into a buffer.

// Registers buffer_create_from_vertex_buffer(_ext) and buffer_copy_from_vertex_buffer.
void Buffer_AddVertexFunctions();
