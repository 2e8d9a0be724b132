#include "PlainGlQuads.h"

#include "Host/Gpu/GlContext.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {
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

GLuint Stage(GLenum kind, const char* text)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}
} // namespace

double PlainGlMillisecondsPerFrame(const std::vector<PlainQuadVertex>& vertices, uint32_t width, uint32_t height,
                                   int frames, int rounds, std::string* error)
{
    std::unique_ptr<host::GlContext> context = host::CreateHeadlessGlContext(*error);
    if (context == nullptr)
        return -1;
    GLuint target = 0, framebuffer = 0, page = 0, buffer = 0, vertexArray = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &target);
    glTextureStorage2D(target, 1, GL_RGBA8, GLsizei(width), GLsizei(height));
    glCreateFramebuffers(1, &framebuffer);
    glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, target, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, GLsizei(width), GLsizei(height));

    const std::vector<uint32_t> texels(64 * 64, 0xFF20C0FF);
    glCreateTextures(GL_TEXTURE_2D, 1, &page);
    glTextureStorage2D(page, 1, GL_RGBA8, 64, 64);
    glTextureSubImage2D(page, 0, 0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTextureParameteri(page, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(page, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTextureUnit(0, page);

    const GLuint program = glCreateProgram();
    const GLuint vertexStage = Stage(GL_VERTEX_SHADER, kVertexText);
    const GLuint fragmentStage = Stage(GL_FRAGMENT_SHADER, kFragmentText);
    glAttachShader(program, vertexStage);
    glAttachShader(program, fragmentStage);
    glLinkProgram(program);
    glUseProgram(program);
    glUniform2f(glGetUniformLocation(program, "scale"), 2.0f / float(width), -2.0f / float(height));
    glUniform1i(glGetUniformLocation(program, "page"), 0);

    const auto bytes = GLsizeiptr(vertices.size() * sizeof(PlainQuadVertex));
    glCreateBuffers(1, &buffer);
    glNamedBufferStorage(buffer, bytes, nullptr, GL_DYNAMIC_STORAGE_BIT);
    glCreateVertexArrays(1, &vertexArray);
    glVertexArrayVertexBuffer(vertexArray, 0, buffer, 0, sizeof(PlainQuadVertex));
    glEnableVertexArrayAttrib(vertexArray, 0);
    glEnableVertexArrayAttrib(vertexArray, 1);
    glEnableVertexArrayAttrib(vertexArray, 2);
    glVertexArrayAttribFormat(vertexArray, 0, 2, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribFormat(vertexArray, 1, 2, GL_FLOAT, GL_FALSE, 8);
    glVertexArrayAttribFormat(vertexArray, 2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 16);
    glVertexArrayAttribBinding(vertexArray, 0, 0);
    glVertexArrayAttribBinding(vertexArray, 1, 0);
    glVertexArrayAttribBinding(vertexArray, 2, 0);
    glBindVertexArray(vertexArray);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    auto frame = [&] {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glNamedBufferSubData(buffer, 0, bytes, vertices.data());
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
    };
    auto sync = [] {
        uint8_t pixel[4];
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    };
    double best = 1e300;
    for (int round = 0; round < rounds; round++) {
        frame();
        sync();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; i++)
            frame();
        sync();
        const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
        best = std::min(best, spent.count() / frames);
    }
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteBuffers(1, &buffer);
    glDeleteProgram(program);
    glDeleteShader(vertexStage);
    glDeleteShader(fragmentStage);
    glDeleteTextures(1, &page);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &target);
    return best;
}
