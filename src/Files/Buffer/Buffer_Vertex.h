#pragma once
// The vertex-buffer built-ins ("vertex_create_buffer", ...).

void InitVertexBufferFunctions();
