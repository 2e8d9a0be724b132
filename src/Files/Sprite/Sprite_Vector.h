#pragma once
// Loading and drawing helpers of vector sprites beside their data model.

#include "Files/Sprite/Asset/Sprite_VectorData.h"

// The colour of a gradient at a position 0..255 (clamped), stops sorted by ratio.
uint32_t VectorGradient_ColourAt(const VectorFillStyle& style, int32_t position);
// The texture of a linear (256 x 1) or radial (64 x 64) gradient from its colours, with its page
// when made; any other gradient kind gets none (texture id -1).
void VectorGradient_CreateTexture(VectorFillStyle& style);

// Global switches of draw_enable_swf_aa and draw_set_swf_aa_level.
extern bool g_VectorAntiAlias;
extern float g_VectorAntiAliasLevel;
