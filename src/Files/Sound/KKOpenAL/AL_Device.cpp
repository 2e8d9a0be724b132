/*
 * Opens the output device and works out how loud each speaker plays for a sound from each
 * direction. alcOpenDevice tries the WASAPI device and falls back to the null device when a step
 * reports an error. SetupSpeakers picks a layout by channel count, lets a layout text move its
 * speakers, and has AL_FillPanningTable turn the sorted angles into 512 rows of gains stored in
 * the device.
 */
#include "Files/Sound/KKOpenAL/AL_Device.h"

#include "Files/Base/Console.h"
#include "Files/Sound/KKOpenAL/AL_Api.h"
#include "Files/Sound/KKOpenAL/AL_DeviceNull.h"
#include "Files/Sound/KKOpenAL/AL_DeviceWasapi.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// The angles used in kLayouts come from constants; others are computed, so 60 gives about 1.0472.
float Radians(int32_t degrees)
{
    switch (degrees < 0 ? -degrees : degrees) {
    case 0:
        return 0.0f;
    case 30:
        return degrees < 0 ? -0.5235988f : 0.5235988f;
    case 45:
        return degrees < 0 ? -0.7853982f : 0.7853982f;
    case 90:
        return degrees < 0 ? -1.5707964f : 1.5707964f;
    case 110:
        return degrees < 0 ? -1.9198622f : 1.9198622f;
    case 135:
        return degrees < 0 ? -2.3561945f : 2.3561945f;
    case 150:
        return degrees < 0 ? -2.6179941f : 2.6179941f;
    case 180:
        return degrees < 0 ? -3.1415927f : 3.1415927f;
    default:
        return static_cast<float>(degrees) * kPi / 180.0f;
    }
}

// speakers and degrees are parallel, and degrees must ascend, because AL_FillPanningTable looks
// for the neighbours around an angle. The low-frequency channel counts in channels but not in
// panning: the 6-channel group pans over 5.
struct Layout {
    uint32_t channels;
    uint32_t panning;                      // speakers taking part in panning
    int32_t speakers[kSpeakerCodes];       // in angle order
    int32_t degrees[kSpeakerCodes];        // their angles
    bool lowFrequency;                     // the group has a low-frequency channel
    int32_t output[kSpeakerCodes];         // the final output order
};

// A channel count without a row, such as 3 or 5, makes SetupSpeakers return without changing the
// device.
constexpr Layout kLayouts[] = {
    {1, 1, {SPEAKER_FRONT_CENTRE}, {0}, false, {SPEAKER_FRONT_CENTRE}},
    {2, 2, {SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT}, {-90, 90}, false, {SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT}},
    {4,
     4,
     {SPEAKER_BACK_LEFT, SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT, SPEAKER_BACK_RIGHT},
     {-135, -45, 45, 135},
     false,
     {SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT, SPEAKER_BACK_LEFT, SPEAKER_BACK_RIGHT}},
    {6,
     5,
     {SPEAKER_BACK_LEFT, SPEAKER_FRONT_LEFT, SPEAKER_FRONT_CENTRE, SPEAKER_FRONT_RIGHT, SPEAKER_BACK_RIGHT},
     {-110, -30, 0, 30, 110},
     true,
     {SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT, SPEAKER_FRONT_CENTRE, SPEAKER_LOW_FREQUENCY, SPEAKER_BACK_LEFT,
      SPEAKER_BACK_RIGHT}},
    {7,
     6,
     {SPEAKER_SIDE_LEFT, SPEAKER_FRONT_LEFT, SPEAKER_FRONT_CENTRE, SPEAKER_FRONT_RIGHT, SPEAKER_SIDE_RIGHT,
      SPEAKER_BACK_CENTRE},
     {-90, -30, 0, 30, 90, 180},
     true,
     {SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT, SPEAKER_FRONT_CENTRE, SPEAKER_LOW_FREQUENCY, SPEAKER_SIDE_LEFT,
      SPEAKER_SIDE_RIGHT, SPEAKER_BACK_CENTRE}},
    {8,
     7,
     {SPEAKER_BACK_LEFT, SPEAKER_SIDE_LEFT, SPEAKER_FRONT_LEFT, SPEAKER_FRONT_CENTRE, SPEAKER_FRONT_RIGHT,
      SPEAKER_SIDE_RIGHT, SPEAKER_BACK_RIGHT},
     {-150, -90, -30, 0, 30, 90, 150},
     true,
     {SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT, SPEAKER_FRONT_CENTRE, SPEAKER_LOW_FREQUENCY, SPEAKER_SIDE_LEFT,
      SPEAKER_SIDE_RIGHT, SPEAKER_BACK_LEFT, SPEAKER_BACK_RIGHT}},
};

struct SpeakerName {
    const char* shortName;
    const char* longName;
    int32_t speaker;
};

// The low-frequency speaker has no entry, so a layout text that names it is reported as unknown.
constexpr SpeakerName kSpeakerNames[] = {
    {"fl", "front-left", SPEAKER_FRONT_LEFT},   {"fr", "front-right", SPEAKER_FRONT_RIGHT},
    {"fc", "front-center", SPEAKER_FRONT_CENTRE}, {"bl", "back-left", SPEAKER_BACK_LEFT},
    {"br", "back-right", SPEAKER_BACK_RIGHT},   {"bc", "back-center", SPEAKER_BACK_CENTRE},
    {"sl", "side-left", SPEAKER_SIDE_LEFT},     {"sr", "side-right", SPEAKER_SIDE_RIGHT},
};

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    // Text of blanks alone has no first character to cut from, and substr would throw on npos.
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Turns a table row into radians, 128 rows to a quarter turn: row 0 is 0, 64 is pi/4, 128 is pi/2,
// 256 is -pi and 384 is -pi/2. The rows are not evenly spaced: row 32 gives atan(32 / 96), about
// 0.32, where even steps would give 0.39.
float RowAngle(uint32_t row)
{
    const float r = static_cast<float>(row);
    if (row < 128)
        return std::atan(r / (128.0f - r));
    if (row < 256)
        return std::atan((r - 128.0f) / (256.0f - r)) + kHalfPi;
    if (row < 384)
        return std::atan((r - 256.0f) / (384.0f - r)) - kPi;
    return std::atan((r - 384.0f) / (512.0f - r)) - kHalfPi;
}

// Speakers are set up here, before Reset and Start, while the WASAPI path leaves that until its
// output format is known.
ALCdevice_struct* OpenNullDevice()
{
    auto* device = new ALCdevice_null;
    device->Open("null");
    SetupSpeakers(device);
    device->Reset();
    device->Start();
    return device;
}
} // namespace

// Like the three variants below, it ignores its first two arguments and hands the caller's default
// back.
const char* GetConfigValue(const char*, const char*, const char* defaultText)
{
    return defaultText;
}

int32_t GetConfigValueInt(const char*, const char*, int32_t defaultValue)
{
    return defaultValue;
}

float GetConfigValueFloat(const char*, const char*, float defaultValue)
{
    return defaultValue;
}

bool GetConfigValueBool(const char*, const char*, bool defaultValue)
{
    return defaultValue;
}

// Reads entries such as "fl=-45, fr=45", in whole degrees from -180 to 180, and replaces the
// angles of matching speakers. A bad entry is reported or skipped and the rest still count; a
// known speaker outside the group changes nothing. Both arrays are then sorted together, so each
// speaker keeps its angle and the order suits AL_FillPanningTable.
void ParseSpeakerLayoutText(const char* key, const char* text, float* angles, int32_t* speakers, uint32_t count)
{
    if (text == nullptr || *text == '\0')
        return;
    const std::string list(text);
    size_t start = 0;
    // With <=, a trailing comma yields one last empty entry, which has no '=' and is skipped.
    // After the final entry start is size + 1, which ends the loop.
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string entry = list.substr(start, end - start);
        start = end + 1;
        const size_t equals = entry.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string name = Trimmed(entry.substr(0, equals));
        const std::string value = Trimmed(entry.substr(equals + 1));
        int32_t speaker = -1;
        for (const SpeakerName& known : kSpeakerNames)
            if (name == known.shortName || name == known.longName)
                speaker = known.speaker;
        if (speaker < 0) {
            DebugConsole.Output("Unknown speaker for %s: \"%s\"\n", key, name.c_str());
            continue;
        }
        // strtol sets errno on failure but doesn't clear it on success, so an old value would
        // reject a good angle.
        errno = 0;
        char* after = nullptr;
        const long degrees = std::strtol(value.c_str(), &after, 10);
        if (after == value.c_str() || errno != 0 || degrees < -180 || degrees > 180) {
            DebugConsole.Output("Invalid angle for speaker \"%s\": %ld\n", name.c_str(), degrees);
            continue;
        }
        for (uint32_t i = 0; i < count; ++i)
            if (speakers[i] == speaker)
                angles[i] = Radians(static_cast<int32_t>(degrees));
    }
    // Sort both lists together by ascending angle (a stable insertion sort: the lists are short).
    for (uint32_t i = 1; i < count; ++i)
        for (uint32_t j = i; j > 0 && angles[j] < angles[j - 1]; --j) {
            std::swap(angles[j], angles[j - 1]);
            std::swap(speakers[j], speakers[j - 1]);
        }
}

void ParseSpeakerLayout(const char* key, float* angles, int32_t* speakers, uint32_t count)
{
    ParseSpeakerLayoutText(key, GetConfigValue(nullptr, key, ""), angles, speakers, count);
}

// Fills each row with gains for the two speakers on either side of its angle. Cosine and sine keep
// the sum of the squared gains at 1, so loudness holds steady as a sound moves. For stereo at -90
// and 90 degrees, row 0 lies halfway and both get about 0.707. The angles must ascend and count
// must be at least 1.
void AL_FillPanningTable(ALCdevice_struct* device, const float* angles, const int32_t* speakers, uint32_t count)
{
    for (uint32_t row = 0; row < 512; ++row) {
        float* gains = device->panningTable[row];
        std::fill(gains, gains + kSpeakerCodes, 0.0f);
        // A single speaker has no neighbour to share with and takes full gain from every
        // direction.
        if (count == 1) {
            gains[speakers[0]] = 1.0f;
            continue;
        }
        float angle = RowAngle(row);
        bool placed = false;
        for (uint32_t s = 0; s + 1 < count; ++s)
            if (angles[s] <= angle && angle < angles[s + 1]) {
                // The divisor is above zero, because the test just passed requires angles[s] to be
                // less than angles[s + 1].
                const float a = (angle - angles[s]) * kHalfPi / (angles[s + 1] - angles[s]);
                gains[speakers[s]] = std::cos(a);
                gains[speakers[s + 1]] = std::sin(a);
                placed = true;
                break;
            }
        if (placed)
            continue;
        // What remains is the gap behind the listener, from the last speaker round to the first.
        // An angle below the first speaker is raised by a full turn to lie past the last: with
        // four speakers, -180 degrees becomes 180, halfway between 135 and 225, and both back
        // speakers get about 0.707.
        const uint32_t last = count - 1;
        if (angle < angles[0])
            angle += kTwoPi;
        const float a = (angle - angles[last]) * kHalfPi / (angles[0] + kTwoPi - angles[last]);
        gains[speakers[last]] = std::cos(a);
        gains[speakers[0]] = std::sin(a);
    }
}

void SetupSpeakers(ALCdevice_struct* device)
{
    const uint32_t channels = FormatChannels(device->format);
    const Layout* layout = nullptr;
    for (const Layout& candidate : kLayouts)
        if (candidate.channels == channels)
            layout = &candidate;
    if (layout == nullptr)
        return;
    device->channelCount = layout->channels;
    float angles[kSpeakerCodes] = {};
    int32_t speakers[kSpeakerCodes] = {};
    for (uint32_t i = 0; i < layout->panning; ++i) {
        angles[i] = Radians(layout->degrees[i]);
        speakers[i] = layout->speakers[i];
    }
    if (channels > 1) {
        // The layout text works on the panning speakers followed by the low-frequency one; that
        // one keeps its place at the end (its angle stays above every real one).
        uint32_t listed = layout->panning;
        if (layout->lowFrequency) {
            speakers[listed] = SPEAKER_LOW_FREQUENCY;
            angles[listed] = 4.0f;
            ++listed;
        }
        ParseSpeakerLayout("layout", angles, speakers, listed);
    }
    // Passing the panning count leaves out the low-frequency entry added above, so that speaker's
    // gain stays 0 in every row.
    AL_FillPanningTable(device, angles, speakers, layout->panning);
    // Output order differs from angle order: for 6 channels, output channel 3 is the low-frequency
    // one, which the panning list doesn't hold.
    std::copy(layout->output, layout->output + layout->channels, device->channelSpeaker);
}

ALCdevice_struct* alcOpenDevice()
{
    // A render file selects the null device without trying WASAPI.
    if (AL_GetNullRenderFile() != nullptr)
        return OpenNullDevice();
    auto* device = new ALCdevice_wasapi;
    // Open, Reset and Start are judged by the shared error code, so an older error is dropped
    // first. Each later alGetError also clears the code for the next step.
    alGetError();
    device->Open("null");
    if (alGetError() == AL_NO_ERROR) {
        // The speakers are set up for the format of the output, which opens with the first sound.
        device->Reset();
        if (alGetError() == AL_NO_ERROR) {
            device->Start();
            if (alGetError() == AL_NO_ERROR)
                return device;
        }
    }
    delete device;
    OutputConsole.Output("Could not initialize audio output device.  Falling back to use dummy output.\n");
    return OpenNullDevice();
}
