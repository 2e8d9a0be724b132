#pragma once
// The NeuQuant neural-net colour quantiser (floating-point form) that reduces a recorded GIF frame
// to 256 colours: entries 0 and 1 are kept black and white, entry 2 takes the first sampled
// colour, and the other 253 learn from a prime-stride sample of the pixels.

#include <cstdint>

class NeuQuant {
public:
    static constexpr int32_t kEntries = 256;

    // Learns the palette of the pixels (32-bit words, red in the low byte), then sorts it by green
    // and builds the search index. At least one pixel.
    void Quantise(const uint32_t* pixels, int32_t count);
    // The palette entry nearest the colour, after Quantise.
    int32_t Search(int32_t blue, int32_t green, int32_t red) const;
    // Entry i as red, green and blue, after Quantise.
    void Colour(int32_t index, uint8_t* red, uint8_t* green, uint8_t* blue) const;

private:
    struct Entry {
        double blue, green, red;
    };
    void Initialise();
    void Learn(const uint32_t* pixels, int32_t count);
    int32_t Contest(double blue, double green, double red);
    void MoveNeighbours(double alpha, int32_t radius, int32_t winner, double blue, double green, double red);
    void Finish();
    void BuildIndex();

    Entry m_network[kEntries] = {};
    double m_bias[kEntries] = {};
    double m_frequency[kEntries] = {};
    int32_t m_colour[kEntries][3] = {}; // blue, green, red once learnt, sorted by green
    int32_t m_greenIndex[kEntries] = {};
};
