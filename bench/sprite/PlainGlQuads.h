#pragma once
// The plain OpenGL side of the sprite benches: one program, one vertex buffer and one draw call per
// frame, drawn off-screen on a headless context of its own or into a window by the caller.

#include <cstdint>
#include <string>
#include <vector>

struct PlainQuadVertex {
    float x, y, u, v;
    uint32_t colour; // 0xAABBGGRR
};

// Where sprite i of the sprite scenes stands and how it is turned: the same formula the bench games'
// scripts use.
float SceneSpriteX(int i);
float SceneSpriteY(int i);
float SceneSpriteAngle(int i);

// The first count sprites of the scene as turned 32 x 32 quads with their origin at (16, 16), six
// vertices each, as the sprite draw makes them.
std::vector<PlainQuadVertex> TurnedQuads(int count);

// The scene's objects on the current context, drawn into whatever framebuffer is bound, of
// width x height pixels: a 64 x 64 texture, the program and the buffer of the vertices.
class PlainGlScene {
public:
    PlainGlScene(const std::vector<PlainQuadVertex>& vertices, uint32_t width, uint32_t height);
    ~PlainGlScene();
    PlainGlScene(const PlainGlScene&) = delete;
    PlainGlScene& operator=(const PlainGlScene&) = delete;
    // Clears, refills the buffer with the vertices and draws them as triangles (the clear alone when
    // there are none).
    void DrawFrame();

private:
    const std::vector<PlainQuadVertex>& m_vertices;
    uint32_t m_page = 0, m_buffer = 0, m_vertexArray = 0;
    uint32_t m_program = 0, m_vertexStage = 0, m_fragmentStage = 0;
};

// Milliseconds per frame of the scene's frames drawn into a width x height off-screen target; the
// best of rounds of frames frames, each run ending in a pixel read. Negative, with the reason in
// *error, when no context could be made.
double PlainGlMillisecondsPerFrame(const std::vector<PlainQuadVertex>& vertices, uint32_t width, uint32_t height,
                                   int frames, int rounds, std::string* error);
