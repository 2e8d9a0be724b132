#pragma once
// The vertex-buffer and vertex-format built-ins ("vertex_create_buffer", "vertex_position",
// "vertex_format_begin", ...).

// The vertex_* family of the vertex builder.
void InitVertexBufferFunctions();
// The vertex_format_* family.
void InitVertexFormatFunctions();
// Binds the validating (true) or the fast element writers, vertex_submit and vertex_freeze under
// their names.
void VertexBuilder_SetChecked(bool checked);
