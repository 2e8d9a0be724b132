#pragma once
// The buffer built-ins ("buffer_create", ...).

void InitBufferFunctions();
