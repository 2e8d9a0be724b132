/*
 * Turns the device's numbered descriptions into OpenGL enumerations, sampler and vertex-array
 * settings, and builds single-stage programs. The lookups are pure functions in which a number
 * without its own case falls to a default. The sampler, attribute and program functions call
 * OpenGL directly, so they need a current context.
 */
#include "Host/Gpu/GlTranslate.h"

#include <cstdio>
#include <vector>

namespace host {

// Factor 1 has no case of its own: it reaches GL_ZERO through the default, as does any number not
// listed.
GLenum GlBlendFactor(uint32_t factor)
{
    switch (factor) {
    case 2:
        return GL_ONE;
    case 3:
        return GL_SRC_COLOR;
    case 4:
        return GL_ONE_MINUS_SRC_COLOR;
    case 5:
        return GL_SRC_ALPHA;
    case 6:
        return GL_ONE_MINUS_SRC_ALPHA;
    case 7:
        return GL_DST_ALPHA;
    case 8:
        return GL_ONE_MINUS_DST_ALPHA;
    case 9:
        return GL_DST_COLOR;
    case 10:
        return GL_ONE_MINUS_DST_COLOR;
    case 11:
        return GL_SRC_ALPHA_SATURATE;
    case 14:
        return GL_CONSTANT_COLOR;
    case 15:
        return GL_ONE_MINUS_CONSTANT_COLOR;
    default:
        return GL_ZERO;
    }
}

GLenum GlComparison(uint32_t comparison)
{
    // Comparison 8 is served by the default, so an unknown number lets everything pass rather than
    // nothing.
    switch (comparison) {
    case 1:
        return GL_NEVER;
    case 2:
        return GL_LESS;
    case 3:
        return GL_EQUAL;
    case 4:
        return GL_LEQUAL;
    case 5:
        return GL_GREATER;
    case 6:
        return GL_NOTEQUAL;
    case 7:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
    }
}

GLenum GlStencilOp(uint32_t operation)
{
    switch (operation) {
    case 2:
        return GL_ZERO;
    case 3:
        return GL_REPLACE;
    case 4:
        // Operations 4 and 5 stop at the ends of the stencil range, while 7 and 8 wrap round: a
        // full 8-bit value of 255 stays 255 under GL_INCR but becomes 0 under GL_INCR_WRAP.
        return GL_INCR;
    case 5:
        return GL_DECR;
    case 6:
        return GL_INVERT;
    case 7:
        return GL_INCR_WRAP;
    case 8:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

GLenum GlTopology(GpuTopology topology)
{
    switch (topology) {
    case GpuTopology::LineList:
        return GL_LINES;
    case GpuTopology::LineStrip:
        return GL_LINE_STRIP;
    case GpuTopology::TriangleList:
        return GL_TRIANGLES;
    case GpuTopology::TriangleStrip:
        return GL_TRIANGLE_STRIP;
    default:
        return GL_POINTS;
    }
}

void GlSetSamplerParameters(GLuint sampler, const GpuSamplerDesc& desc)
{
    bool anisotropic = desc.filter == GPU_FILTER_ANISOTROPIC;
    // Each filter bit is tested on its own. The default filter 0x15 is 0x10 + 0x4 + 0x1, so all
    // three are linear and the minification filter becomes GL_LINEAR_MIPMAP_LINEAR; 0x14 would
    // drop only the blend between mip levels.
    bool minLinear = anisotropic || (desc.filter & 0x10) != 0;
    bool magLinear = anisotropic || (desc.filter & 0x4) != 0;
    bool mipLinear = anisotropic || (desc.filter & 0x1) != 0;
    GLenum minFilter = minLinear ? (mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                 : (mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    // Any address mode other than wrap clamps to the edge.
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, desc.addressU == GPU_ADDRESS_WRAP ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, desc.addressV == GPU_ADDRESS_WRAP ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, desc.mipBias);
    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, desc.minLod);
    glSamplerParameterf(sampler, GL_TEXTURE_MAX_LOD, desc.maxLod);
    if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic")) {
        // The extension takes no value below 1, so a maxAnisotropy of 0 is raised to 1. Other
        // filters set 1 explicitly, which turns anisotropy off.
        float anisotropy = anisotropic ? static_cast<float>(desc.maxAnisotropy < 1 ? 1 : desc.maxAnisotropy) : 1.0f;
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
    }
}

void GlSetAttributeFormat(GLuint vertexArray, GLuint location, GpuElementFormat format, uint32_t offset)
{
    switch (format) {
    case GpuElementFormat::Float1:
    case GpuElementFormat::Float2:
    case GpuElementFormat::Float3:
    case GpuElementFormat::Float4:
        // The float formats are numbered from 0 in order of size, so the value plus one is the
        // component count: Float3 is 2 and gives 3. Reordering the enumeration would break this.
        glVertexArrayAttribFormat(vertexArray, location, static_cast<GLint>(format) + 1, GL_FLOAT, GL_FALSE, offset);
        break;
    case GpuElementFormat::UNorm8x4:
        // Normalised: a byte of 255 reaches the program as 1.0.
        glVertexArrayAttribFormat(vertexArray, location, 4, GL_UNSIGNED_BYTE, GL_TRUE, offset);
        break;
    case GpuElementFormat::UInt8x4:
        // The integer form keeps 255 as 255, and the program's input must be declared as an
        // integer type to read it.
        glVertexArrayAttribIFormat(vertexArray, location, 4, GL_UNSIGNED_BYTE, offset);
        break;
    }
}

GLuint GlUniformBinding(GpuStage stage, uint32_t slot)
{
    // Pixel slot 2 gives 8 + 2 = 10. Only the low three bits of the slot count, so a stage cannot
    // reach the other's bindings.
    return GpuUniformBlockBinding(stage, slot);
}

GLuint GlCompileSeparable(GLenum stage, const char* text)
{
    // Compiles and links in one call, so the link status below also covers compile errors.
    GLuint program = glCreateShaderProgramv(stage, 1, &text);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE)
        return program;
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    // At least one zeroed byte, so that an empty log still prints as a terminated string.
    std::vector<char> log(static_cast<size_t>(length > 0 ? length : 1), '\0');
    glGetProgramInfoLog(program, static_cast<GLsizei>(log.size()), nullptr, log.data());
    std::fprintf(stderr, "GPU program failed to build: %s\n", log.data());
    glDeleteProgram(program);
    return 0;
}

bool GlRectInside(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t width, uint32_t height)
{
    // The sums are made in 64 bits because x + w could overflow 32. The far edge may touch the
    // image's: x 60 with w 4 fits a width of 64, x 61 does not.
    return x >= 0 && y >= 0 && w > 0 && h > 0 && static_cast<int64_t>(x) + w <= width &&
           static_cast<int64_t>(y) + h <= height;
}

} // namespace host
