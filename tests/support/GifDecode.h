#pragma once
// Reads a GIF back with giflib for tests of what the engine writes: every frame's indices, the
// colours they stand for, its delay and whether it carries the looping application block.

#include <cstdint>
#include <string>
#include <vector>

namespace zvtest {

struct DecodedGifFrame {
    int width = 0, height = 0;
    std::vector<uint8_t> indices;
    std::vector<uint8_t> palette; // RGB triples: the frame's own table, else the global one
    int delay = -1;               // hundredths of a second; -1 without a graphics-control block
    bool loopsForever = false;    // a "NETSCAPE2.0" block with loop count 0
    // The colour of pixel (x, y) as 0xRRGGBB.
    uint32_t Rgb(int x, int y) const;
};

struct DecodedGif {
    int width = 0, height = 0, background = 0;
    std::vector<DecodedGifFrame> frames;
};

bool DecodeGif(const std::vector<uint8_t>& bytes, DecodedGif& out, std::string& error);

} // namespace zvtest
