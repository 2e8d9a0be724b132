#pragma once
// The plain OpenGL side of the sprite bench: one program, one vertex buffer and one draw call per
// frame, on a headless context of its own with a 1024 x 768 off-screen target.

#include <cstdint>
#include <string>
#include <vector>

struct PlainQuadVertex {
    float x, y, u, v;
    uint32_t colour; // 0xAABBGGRR
};

// Milliseconds per frame of clearing the target, refilling the buffer with the vertices and drawing
// them as triangles with a 64 x 64 texture; the best of rounds of frames frames, each run ending in
// a pixel read. Negative, with the reason in *error, when no context could be made.
double PlainGlMillisecondsPerFrame(const std::vector<PlainQuadVertex>& vertices, uint32_t width, uint32_t height,
                                   int frames, int rounds, std::string* error);
