#pragma once
// The texture and texture-group built-ins.

// Registers texture_get_width ... texture_global_scale.
void InitTextureFunctions();
