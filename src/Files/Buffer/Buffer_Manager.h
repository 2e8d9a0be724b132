#pragma once
// The buffer table and its built-ins ("buffer_create", ...).

// Registers the buffer built-ins.
void InitBufferFunctions();
// Frees every buffer (shutdown).
void Buffer_FreeAll();
