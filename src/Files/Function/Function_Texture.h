#pragma once
// The texture and texture-group built-ins.

// Registers the texture prefetch, flush and readiness built-ins, the texture-group lists and the
// texture log switch; the resource family calls it for games of major version 2 or more.
void InitTextureFunctions();
// The graphics family's texture queries: sizes, UVs, preload, priority, the global scale and the
// sprite textures.
void InitTextureQueryFunctions();
