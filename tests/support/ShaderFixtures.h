#pragma once
// Compiled shader fixtures made with the project's own DXBC toolkit: a vertex stage that transforms
// by the engine's matrices and passes colour and texture coordinates on, and a pixel stage that
// samples zv_BaseTexture and shapes the colour with a vector, a float, an int and a matrix uniform.

#include "support/Dxbc.h"

#include <cstdint>
#include <vector>

// The vertex stage: zv_Matrices (five 4x4 matrices) in cb0; world-view-projection read as rows
// (transposedMatrices false) or as columns (true, for shaders whose matrices arrive transposed).
DxbcShaderDesc ShaderFixtureVertex(bool transposedMatrices = false);
// The pixel stage, cb0 "PSConstants":
//   u_vTint (float4, offset 0), u_fScale (float, 16), u_iAdd (int, 20),
//   u_mColour (float4x4, 32, applied to the colour as a row vector), sampler zv_BaseTexture at 0.
// colour = ((texel * vertex colour * u_vTint) x u_mColour) with rgb * u_fScale, then + u_iAdd / 4.
DxbcShaderDesc ShaderFixturePixel();
// The engine's reflection blob of a stage, its container built by the toolkit.
std::vector<uint8_t> ShaderFixtureBlob(const DxbcShaderDesc& desc);
