/*
 * Builds a scene of turned quads as plain vertices, draws it with direct OpenGL calls and times
 * the result off-screen. The index formulas give each sprite its place and angle, and from them
 * the quads are expanded into triangles on the CPU. The scene object sets up all pipeline state
 * once in its constructor and leaves it bound, so a frame is just a clear, an upload and a draw.
 * The timing function makes a context and a target first, then runs a scene inside them.
 */
#include "PlainGlQuads.h"

#include "Host/Gpu/GlContext.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

namespace {
// Positions arrive in pixels with y down. At a height of 768, y = 0 maps to 1 (top edge) and y =
// 768 to 768 * (-2 / 768) + 1 = -1 (bottom edge).
const char* kVertexText = R"(#version 450 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 colour;
uniform vec2 scale;
out vec2 vUv;
out vec4 vColour;
void main()
{
    gl_Position = vec4(position * scale + vec2(-1.0, 1.0), 0.0, 1.0);
    vUv = uv;
    vColour = colour;
}
)";
const char* kFragmentText = R"(#version 450 core
in vec2 vUv;
in vec4 vColour;
uniform sampler2D page;
out vec4 fragment;
void main()
{
    fragment = texture(page, vUv) * vColour;
}
)";

constexpr float kSize = 32.0f, kOrigin = 16.0f;

GLuint Stage(GLenum kind, const char* text)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}
} // namespace

// 37 shares no factor with 992, so x repeats only after 992 sprites; i = 27 gives 999 % 992 = 7.
// Paired with y, which has period 736, a position first recurs after 22,816 sprites.
float SceneSpriteX(int i)
{
    return static_cast<float>((i * 37) % 992);
}

float SceneSpriteY(int i)
{
    return static_cast<float>((i * 53) % 736);
}

float SceneSpriteAngle(int i)
{
    return static_cast<float>(i % 360);
}

// A negative count reserves nothing, skips the loop and returns an empty list.
std::vector<PlainQuadVertex> TurnedQuads(int count)
{
    std::vector<PlainQuadVertex> out;
    out.reserve(size_t(std::max(count, 0)) * 6);
    for (int i = 0; i < count; i++) {
        const float a = SceneSpriteAngle(i) * 3.1415927f / 180.0f, c = std::cos(a), s = std::sin(a);
        const float x = SceneSpriteX(i), y = SceneSpriteY(i);
        auto corner = [&](float lx, float ly, float u, float v) {
            // With y down, these signs turn a positive angle counter-clockwise on screen: at 90
            // degrees the corner (-16, -16) lands at (x - 16, y + 16).
            return PlainQuadVertex{x + c * lx + s * ly, y - s * lx + c * ly, u, v, 0xFFFFFFFF};
        };
        const float l = -kOrigin, t = -kOrigin, r = kSize - kOrigin, b = kSize - kOrigin;
        const PlainQuadVertex q[4] = {corner(l, t, 0, 0), corner(r, t, 0.5f, 0), corner(r, b, 0.5f, 0.5f),
                                      corner(l, b, 0, 0.5f)};
        out.insert(out.end(), {q[0], q[1], q[2], q[2], q[3], q[0]});
    }
    return out;
}

// Keeps a reference to the vertices, so the caller's vector must outlive the scene and must not
// grow, as the buffer is sized here once.
PlainGlScene::PlainGlScene(const std::vector<PlainQuadVertex>& vertices, uint32_t width, uint32_t height)
    : m_vertices(vertices)
{
    glViewport(0, 0, GLsizei(width), GLsizei(height));
    const std::vector<uint32_t> texels(64 * 64, 0xFF20C0FF);
    glCreateTextures(GL_TEXTURE_2D, 1, &m_page);
    glTextureStorage2D(m_page, 1, GL_RGBA8, 64, 64);
    glTextureSubImage2D(m_page, 0, 0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTextureParameteri(m_page, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(m_page, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTextureUnit(0, m_page);

    m_program = glCreateProgram();
    m_vertexStage = Stage(GL_VERTEX_SHADER, kVertexText);
    m_fragmentStage = Stage(GL_FRAGMENT_SHADER, kFragmentText);
    glAttachShader(m_program, m_vertexStage);
    glAttachShader(m_program, m_fragmentStage);
    glLinkProgram(m_program);
    glUseProgram(m_program);
    glUniform2f(glGetUniformLocation(m_program, "scale"), 2.0f / float(width), -2.0f / float(height));
    glUniform1i(glGetUniformLocation(m_program, "page"), 0);

    glCreateVertexArrays(1, &m_vertexArray);
    // OpenGL rejects storage of size zero, so an empty scene keeps buffer name 0.
    if (!vertices.empty()) {
        glCreateBuffers(1, &m_buffer);
        // Storage made this way is immutable in size; the dynamic flag is what permits the later
        // sub-data uploads.
        glNamedBufferStorage(m_buffer, GLsizeiptr(vertices.size() * sizeof(PlainQuadVertex)), nullptr,
                             GL_DYNAMIC_STORAGE_BIT);
        glVertexArrayVertexBuffer(m_vertexArray, 0, m_buffer, 0, sizeof(PlainQuadVertex));
    }
    for (GLuint attribute = 0; attribute < 3; attribute++) {
        glEnableVertexArrayAttrib(m_vertexArray, attribute);
        glVertexArrayAttribBinding(m_vertexArray, attribute, 0);
    }
    // Offsets 0, 8 and 16 follow the field order of PlainQuadVertex; the colour bytes are
    // normalised, so 255 reaches the shader as 1.0.
    glVertexArrayAttribFormat(m_vertexArray, 0, 2, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribFormat(m_vertexArray, 1, 2, GL_FLOAT, GL_FALSE, 8);
    glVertexArrayAttribFormat(m_vertexArray, 2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 16);
    glBindVertexArray(m_vertexArray);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(0, 0, 0, 1);
}

PlainGlScene::~PlainGlScene()
{
    // The context must still be current here; deleting the name 0 of an empty scene's buffer is
    // silently ignored.
    glDeleteVertexArrays(1, &m_vertexArray);
    glDeleteBuffers(1, &m_buffer);
    glDeleteProgram(m_program);
    glDeleteShader(m_vertexStage);
    glDeleteShader(m_fragmentStage);
    glDeleteTextures(1, &m_page);
}

// Relies on the program, vertex array, texture and blending the constructor left bound.
void PlainGlScene::DrawFrame()
{
    glClear(GL_COLOR_BUFFER_BIT);
    if (m_vertices.empty())
        return;
    glNamedBufferSubData(m_buffer, 0, GLsizeiptr(m_vertices.size() * sizeof(PlainQuadVertex)), m_vertices.data());
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(m_vertices.size()));
}

// Both frames and rounds must be at least 1: the time is divided by frames, and with no rounds the
// starting 1e300 is returned.
double PlainGlMillisecondsPerFrame(const std::vector<PlainQuadVertex>& vertices, uint32_t width, uint32_t height,
                                   int frames, int rounds, std::string* error)
{
    std::unique_ptr<host::GlContext> context = host::CreateHeadlessGlContext(*error);
    if (context == nullptr)
        return -1;
    GLuint target = 0, framebuffer = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &target);
    glTextureStorage2D(target, 1, GL_RGBA8, GLsizei(width), GLsizei(height));
    glCreateFramebuffers(1, &framebuffer);
    glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, target, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    double best = 1e300;
    {
        // The inner block destroys the scene before its target is deleted and the context goes.
        PlainGlScene scene(vertices, width, height);
        auto sync = [] {
            uint8_t pixel[4];
            // Reading into client memory waits until the drawing before it has finished.
            glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        };
        for (int round = 0; round < rounds; round++) {
            // One untimed frame and a read drain earlier work before the clock starts.
            scene.DrawFrame();
            sync();
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < frames; i++)
                scene.DrawFrame();
            sync();
            const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
            best = std::min(best, spent.count() / frames);
        }
    }
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &target);
    return best;
}
