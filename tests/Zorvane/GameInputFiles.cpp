/*
 * Builds in memory the two kinds of input file a game test can feed to a game, then writes each
 * into a folder under its own name. The raw playback file is a plain run of fixed-size records
 * made from mouse points. The finger recording is first filled from text words, one or more frames
 * per word, and then turned into a header and per-device button states that zlib packs. Both store
 * their numbers through the same little-endian helper.
 */
#include "GameInputFiles.h"

#include "support/ChildProcess.h"

#include <zlib.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace {
constexpr size_t kPlaybackFrameBytes = 5146;
constexpr size_t kPlaybackWindowMouse = kPlaybackFrameBytes - 8;
constexpr int32_t kDevices = 10;
constexpr int32_t kButtons = 5;
constexpr int32_t kRecordVersion = 20817;
constexpr int32_t kRecordAllMice = 2;
// The player ends a replay once fewer than this many bytes are left, so the last frame needs them.
constexpr size_t kPlayerEndMargin = 16;

void PutLittleEndian(std::string& bytes, uint32_t value)
{
    // Shifting puts the low byte first whatever the host's byte order: 300 (0x012C) becomes 2C 01
    // 00 00.
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>(value >> (8 * i));
}

bool ReadPoint(const std::string& text, std::pair<int32_t, int32_t>& point)
{
    // The extra %c is matched only when something follows the second number, so "10,20" gives 2
    // and passes while "10,20x" gives 3 and is refused.
    char rest = 0;
    return std::sscanf(text.c_str(), "%d,%d%c", &point.first, &point.second, &rest) == 2;
}
} // namespace

void PlaybackFile::Write(const std::filesystem::path& folder) const
{
    std::string bytes;
    for (const auto& [x, y] : mouse) {
        // 5138 zero bytes and two 4-byte coordinates make up the 5146 bytes of a record.
        std::string record(kPlaybackFrameBytes - 8, '\0');
        PutLittleEndian(record, static_cast<uint32_t>(x));
        PutLittleEndian(record, static_cast<uint32_t>(y));
        bytes += record;
    }
    WriteText(folder / name, bytes);
}

bool FingerRecording::AddFrames(const std::string& word, std::string& error)
{
    std::string fingers = word;
    int32_t count = 1;
    if (const size_t star = word.find('*'); star != std::string::npos) {
        fingers = word.substr(0, star);
        char rest = 0;
        if (std::sscanf(word.c_str() + star + 1, "%d%c", &count, &rest) != 1 || count < 1) {
            error = "\"" + word + "\": a frame count after '*' is a whole number of at least 1";
            return false;
        }
    }
    FingerFrame frame;
    std::istringstream parts(fingers);
    for (std::string part; std::getline(parts, part, '+');) {
        std::pair<int32_t, int32_t> point;
        if (part == "-")
            frame.emplace_back();
        else if (ReadPoint(part, point))
            frame.emplace_back(point);
        else {
            error = "\"" + word + "\": a finger is X,Y or -";
            return false;
        }
    }
    if (frame.empty() || frame.size() > kDevices) {
        error = "\"" + word + "\": a frame has 1 to 10 fingers";
        return false;
    }
    // Frames are added only once the whole word has passed, so a refused word leaves the recording
    // as it was.
    frames.insert(frames.end(), static_cast<size_t>(count), frame);
    return true;
}

void FingerRecording::Write(const std::filesystem::path& folder) const
{
    std::string bytes;
    PutLittleEndian(bytes, kRecordVersion);
    // The random generator's seed, index and state, which the replay restores.
    for (uint32_t word = 0; word < 18; ++word)
        PutLittleEndian(bytes, 0x9E3779B9u * (word + 1));
    PutLittleEndian(bytes, 0); // header word
    PutLittleEndian(bytes, static_cast<uint32_t>(frames.size()));
    PutLittleEndian(bytes, kRecordAllMice);
    bytes += '\0'; // no label

    // This state carries over between frames: a lifted finger keeps its last point, and wasDown
    // turns levels into edges. A finger down for two frames and then up gives held, released,
    // pressed as 1,0,1, then 1,0,0, then 0,1,0.
    std::array<std::pair<int32_t, int32_t>, kDevices> at{};
    std::array<bool, kDevices> wasDown{};
    std::array<int32_t, kDevices> lastButton{};
    for (const FingerFrame& frame : frames) {
        for (int32_t device = 0; device < kDevices; ++device) {
            const bool down = static_cast<size_t>(device) < frame.size() && frame[device].has_value();
            if (down)
                at[device] = *frame[device];
            if (down && !wasDown[device])
                lastButton[device] = 1;
            for (int32_t value : {at[device].first, at[device].second, lastButton[device], down ? 1 : 0})
                PutLittleEndian(bytes, static_cast<uint32_t>(value));
            for (int32_t button = 1; button <= kButtons; ++button) {
                const bool left = button == 1;
                PutLittleEndian(bytes, left && down);                     // held
                PutLittleEndian(bytes, left && !down && wasDown[device]); // released
                PutLittleEndian(bytes, left && down && !wasDown[device]); // pressed
            }
            PutLittleEndian(bytes, 0); // wheel up
            PutLittleEndian(bytes, 0); // wheel down
            wasDown[device] = down;
        }
    }
    bytes.append(kPlayerEndMargin, '\0');

    // compressBound gives the worst-case size for the buffer; compress then overwrites packedSize
    // with the real length, to which the string is cut before it is written.
    uLongf packedSize = compressBound(static_cast<uLong>(bytes.size()));
    std::string packed(packedSize, '\0');
    if (compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(bytes.data()),
                 static_cast<uLong>(bytes.size())) != Z_OK)
        throw std::runtime_error("zlib could not pack the recording " + name);
    packed.resize(packedSize);
    WriteText(folder / name, packed);
}
