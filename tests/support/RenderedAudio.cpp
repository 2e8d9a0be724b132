/*
 * Turns a rendered audio file into 16-bit samples and then finds the runs of steps that are not
 * silent. Both functions work on interleaved stereo, so a sample index is twice the frame index:
 * step 3 begins at frame 2400, which is sample 4800.
 */
#include "support/RenderedAudio.h"

#include <algorithm>
#include <fstream>
#include <iterator>

std::vector<int16_t> ReadRenderedSamples(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The division drops an odd last byte, and a file that cannot be opened gives no bytes and so
    // an empty list.
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                          (static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i + 1])) << 8));
    return samples;
}

std::vector<std::pair<size_t, size_t>> SoundStretches(const std::vector<int16_t>& samples)
{
    // Only whole steps count; samples after the last full step are ignored, which also keeps the
    // range read by sounding inside the vector.
    const size_t steps = samples.size() / 2 / kRenderedStepFrames;
    auto sounding = [&](size_t step) {
        const auto first = samples.begin() + static_cast<std::ptrdiff_t>(2 * step * kRenderedStepFrames);
        return std::any_of(first, first + 2 * kRenderedStepFrames, [](int16_t s) { return s != 0; });
    };
    std::vector<std::pair<size_t, size_t>> stretches;
    for (size_t step = 0; step < steps;) {
        if (!sounding(step)) {
            ++step;
            continue;
        }
        const size_t first = step;
        while (step < steps && sounding(step))
            ++step;
        stretches.emplace_back(first * kRenderedStepFrames, (step - first) * kRenderedStepFrames);
    }
    return stretches;
}
