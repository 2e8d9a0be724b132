#pragma once
// The OpenGL forms of the device descriptions, and program compilation.

#include "Host/Gpu/GpuTypes.h"

#include <epoxy/gl.h>

namespace host {

GLenum GlBlendFactor(uint32_t factor);
GLenum GlComparison(uint32_t comparison);
GLenum GlStencilOp(uint32_t operation);
GLenum GlTopology(GpuTopology topology);
void GlSetSamplerParameters(GLuint sampler, const GpuSamplerDesc& desc);
void GlSetAttributeFormat(GLuint vertexArray, GLuint location, GpuElementFormat format, uint32_t offset);
// Uniform-block binding of a constant-buffer slot: vertex slots 0..7, pixel slots 8..15.
GLuint GlUniformBinding(GpuStage stage, uint32_t slot);
// A separable program of one stage; 0 when it does not compile or link (the log goes to stderr).
GLuint GlCompileSeparable(GLenum stage, const char* text);
// True when the rectangle is non-empty and lies inside a width x height image.
bool GlRectInside(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t width, uint32_t height);

} // namespace host
