#pragma once
// The file that the runner's -audiorender writes: interleaved 16-bit little-endian stereo at
// 48,000 Hz, 800 sample frames for each game step at room speed 60, so positions in it are game
// time, not wall time.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

// Sample frames the mixer renders for one game step.
constexpr size_t kRenderedStepFrames = 800;

// The samples of the file, both channels interleaved.
std::vector<int16_t> ReadRenderedSamples(const std::filesystem::path& file);

// The stretches of sound, as {first frame, frame count}, in whole steps: a step sounds when any
// of its samples is not 0 (a source starts and stops with the blocks that steps mix).
std::vector<std::pair<size_t, size_t>> SoundStretches(const std::vector<int16_t>& samples);
