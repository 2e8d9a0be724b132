/*
 * Reduces a frame's colours to a small palette with a self-organising network and then maps
 * colours onto it. Quantise runs the stages in a fixed order: a starting ramp of greys, learning
 * from a sample of the pixels, rounding to whole numbers, and sorting by green with an index over
 * the result. Learning works on m_network in floating point; lookups use m_colour and m_greenIndex
 * alone. Search and Colour therefore need a completed Quantise, and they agree on entry numbers
 * because both read the sorted table.
 */
#include "Files/Function/Function_Misc_GifQuantise.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
// The first three entries are black, white and the first sampled colour. Learning leaves them
// alone, so these colours stay exact.
constexpr int32_t kReserved = 3;
constexpr int32_t kLastPosition = NeuQuant::kEntries - 1;
constexpr int32_t kCycles = 100;
constexpr int32_t kSamplingFactor = 30;
constexpr int32_t kRadiusBiasShift = 6;
// The radius is kept times 64 so that it can shrink by fractions: 2048 stands for 32 entries.
constexpr int32_t kInitialBiasedRadius = 32 << kRadiusBiasShift;
constexpr int32_t kRadiusDecrement = 30;
constexpr int32_t kInitialAlpha = 1 << 10;
constexpr double kAlphaScale = 1024.0;
// Works out as 30 + 29 / 3 = 39, so each cycle takes about a thirty-ninth off alpha: 1024, then
// 998.
constexpr int32_t kAlphaDecrement = 30 + (kSamplingFactor - 1) / 3;
constexpr double kBeta = 1.0 / 1024.0;
constexpr double kBetaGamma = 1.0;
constexpr int32_t kPrimes[4] = {499, 491, 487, 503};

// Drops the fraction bits. 2048 gives 32 and 128 gives 2, while 127 gives 1 and so 0: at radius 1
// no neighbour would be moved anyway.
int32_t RadiusOf(int32_t biasedRadius)
{
    const int32_t radius = biasedRadius >> kRadiusBiasShift;
    return radius <= 1 ? 0 : radius;
}

// Picks a prime that does not divide the pixel count, so the walk in Learn visits each position
// before repeating one. A count of 998 is 2 * 499, so the step is 491. If the first three all
// divide the count, 503 can't, since the product of the four exceeds 32 bits.
int32_t Step(int32_t count)
{
    for (int32_t i = 0; i < 3; ++i)
        if (count % kPrimes[i] != 0)
            return kPrimes[i];
    return kPrimes[3];
}
} // namespace

void NeuQuant::Quantise(const uint32_t* pixels, int32_t count)
{
    Initialise();
    Learn(pixels, count);
    Finish();
    BuildIndex();
}

void NeuQuant::Initialise()
{
    m_network[0] = {0, 0, 0};
    m_network[1] = {255, 255, 255};
    m_network[2] = {0, 0, 0};
    for (int32_t i = kReserved; i < kEntries; ++i) {
        // The free entries start spread evenly along the grey line from 0 to just under 255.
        const double grey = 255.0 * (i - kReserved) / (kEntries - kReserved);
        m_network[i] = {grey, grey, grey};
    }
    for (int32_t i = 0; i < kEntries; ++i) {
        m_frequency[i] = 1.0 / kEntries;
        m_bias[i] = 0.0;
    }
}

void NeuQuant::Learn(const uint32_t* pixels, int32_t count)
{
    // One pixel in thirty is sampled. 640 x 480 gives 10240 samples, 102 to a cycle; 503 pixels
    // give 16 samples, each its own cycle.
    const int32_t samples = count / kSamplingFactor;
    // Small frames give fewer samples than cycles: every sample then ends a cycle.
    const int32_t samplesPerCycle = std::max(samples / kCycles, 1);
    const int32_t step = Step(count);
    int32_t alpha = kInitialAlpha;
    int32_t biasedRadius = kInitialBiasedRadius;
    int32_t radius = RadiusOf(biasedRadius);
    int32_t position = 0;
    for (int32_t i = 0; i < samples;) {
        const uint32_t pixel = pixels[position];
        const double red = pixel & 0xFF, green = (pixel >> 8) & 0xFF, blue = (pixel >> 16) & 0xFF;
        // The first sample becomes the third reserved colour, so the test below finds it and it
        // trains nothing.
        if (i == 0)
            m_network[2] = {blue, green, red};
        bool reserved = false;
        // Exact comparison of doubles works here because the reserved entries hold whole numbers
        // up to 255.
        for (int32_t j = 0; j < kReserved; ++j)
            reserved =
                reserved || (m_network[j].blue == blue && m_network[j].green == green && m_network[j].red == red);
        if (!reserved) {
            const int32_t winner = Contest(blue, green, red);
            if (winner >= kReserved) {
                // Starts at 1.0, so in the first cycle a winner lands exactly on the sampled
                // colour; later cycles move it by less.
                const double a = alpha / kAlphaScale;
                Entry& entry = m_network[winner];
                entry.blue -= (entry.blue - blue) * a;
                entry.green -= (entry.green - green) * a;
                entry.red -= (entry.red - red) * a;
                if (radius > 0)
                    MoveNeighbours(a, radius, winner, blue, green, red);
            }
        }
        position += step;
        // Wraps round the frame. With 1000 pixels and a step of 499 the positions run 0, 499, 998,
        // 497.
        while (position >= count)
            position -= count;
        // Reserved samples count too, so the cycles shorten on schedule even in a mostly black
        // frame.
        if (++i % samplesPerCycle == 0) {
            alpha -= alpha / kAlphaDecrement;
            biasedRadius -= biasedRadius / kRadiusDecrement;
            radius = RadiusOf(biasedRadius);
        }
    }
}

// Finds two entries: the nearest one, whose statistics are updated, and the nearest after bias,
// which is answered and trained. An entry that seldom wins gathers bias until it beats closer
// ones, which keeps the whole palette in use.
int32_t NeuQuant::Contest(double blue, double green, double red)
{
    double bestDistance = 1e30, bestBiasedDistance = 1e30;
    int32_t best = -1, bestBiased = -1;
    for (int32_t i = kReserved; i < kEntries; ++i) {
        const Entry& entry = m_network[i];
        const double distance =
            std::fabs(entry.blue - blue) + std::fabs(entry.green - green) + std::fabs(entry.red - red);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
        const double biased = distance - m_bias[i];
        if (biased < bestBiasedDistance) {
            bestBiasedDistance = biased;
            bestBiased = i;
        }
        // Each entry's frequency decays a little and feeds its bias, after its distance has been
        // judged with the old bias.
        m_frequency[i] -= m_frequency[i] * kBeta;
        m_bias[i] += m_frequency[i] * kBetaGamma;
    }
    m_frequency[best] += kBeta;
    // The frequent winner is held back by this penalty in later contests.
    m_bias[best] -= kBetaGamma;
    return bestBiased;
}

void NeuQuant::MoveNeighbours(double alpha, int32_t radius, int32_t winner, double blue, double green, double red)
{
    // Both limits are exclusive, and the lower one stops at entry 2 to protect the reserved
    // colours. Winner 10 with radius 4 moves 7 to 9 and 11 to 13.
    const int32_t low = std::max(winner - radius, kReserved - 1);
    const int32_t high = std::min(winner + radius, kEntries);
    const double radiusSquared = static_cast<double>(radius) * radius;
    auto move = [&](Entry& entry, double a) {
        entry.blue -= (entry.blue - blue) * a;
        entry.green -= (entry.green - green) * a;
        entry.red -= (entry.red - red) * a;
    };
    for (int32_t m = 1, above = winner + 1, below = winner - 1; above < high || below > low; ++m) {
        // The pull weakens with distance m: at radius 4 the factors are 15/16, 12/16 and 7/16. m
        // stays below the radius, so the factor stays positive.
        const double a = alpha * (radiusSquared - static_cast<double>(m) * m) / radiusSquared;
        if (above < high)
            move(m_network[above++], a);
        if (below > low)
            move(m_network[below--], a);
    }
}

void NeuQuant::Finish()
{
    for (int32_t i = 0; i < kEntries; ++i) {
        const double values[3] = {m_network[i].blue, m_network[i].green, m_network[i].red};
        // Rounds to the nearest whole number. The channel order is blue, green, red, and the rest
        // of the code indexes it that way.
        for (int32_t c = 0; c < 3; ++c)
            m_colour[i][c] = std::clamp(static_cast<int32_t>(values[c] + 0.5), 0, 255);
    }
}

// Selection-sorts the colours by green and records, for each green value, where Search should
// begin. Greens 0, 0, 5 give start (0 + 2) >> 1 = 1 for green 0 and position 2 for greens 1 to 4.
void NeuQuant::BuildIndex()
{
    int32_t previousGreen = 0, runStart = 0;
    for (int32_t i = 0; i < kEntries; ++i) {
        int32_t smallest = i;
        for (int32_t j = i + 1; j < kEntries; ++j)
            if (m_colour[j][1] < m_colour[smallest][1])
                smallest = j;
        // Only m_colour is reordered, so from here its positions no longer match those of
        // m_network.
        if (smallest != i)
            std::swap(m_colour[i], m_colour[smallest]);
        const int32_t green = m_colour[i][1];
        if (green != previousGreen) {
            m_greenIndex[previousGreen] = (runStart + i) >> 1;
            for (int32_t g = previousGreen + 1; g < green; ++g)
                m_greenIndex[g] = i;
            previousGreen = green;
            runStart = i;
        }
    }
    // The loop closes a run when the next green appears, so the last run is closed here. Greens
    // above it start at the last entry.
    m_greenIndex[previousGreen] = (runStart + kLastPosition) >> 1;
    for (int32_t g = previousGreen + 1; g < kEntries; ++g)
        m_greenIndex[g] = kLastPosition;
}

int32_t NeuQuant::Search(int32_t blue, int32_t green, int32_t red) const
{
    // Above the largest possible distance, 3 * 255 = 765, so the first entry considered is always
    // taken.
    int32_t bestDistance = 1000, best = -1;
    auto consider = [&](int32_t i) {
        const int32_t distance =
            std::abs(m_colour[i][1] - green) + std::abs(m_colour[i][0] - blue) + std::abs(m_colour[i][2] - red);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    };
    // Walks outwards in both directions from the entry nearest in green.
    int32_t up = m_greenIndex[std::clamp(green, 0, 255)], down = up - 1;
    while (up < kEntries || down >= 0) {
        if (up < kEntries) {
            // The table is sorted by green, so once the green difference alone reaches the best
            // distance, nothing further on this side can be closer. Moving the cursor past the end
            // closes the side.
            if (m_colour[up][1] - green >= bestDistance)
                up = kEntries;
            else
                consider(up++);
        }
        if (down >= 0) {
            if (green - m_colour[down][1] >= bestDistance)
                down = -1;
            else
                consider(down--);
        }
    }
    return best;
}

void NeuQuant::Colour(int32_t index, uint8_t* red, uint8_t* green, uint8_t* blue) const
{
    *blue = static_cast<uint8_t>(m_colour[index][0]);
    *green = static_cast<uint8_t>(m_colour[index][1]);
    *red = static_cast<uint8_t>(m_colour[index][2]);
}
