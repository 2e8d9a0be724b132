// The "sounds" section: SOND records with their WAV images in the AUDO chunk, read from a file of
// the folder or made as a sine.

#include "MkGame.h"

#include <json-c/json.h>

#include <cmath>

namespace {
constexpr double kMaxSeconds = 60.0;

// {"frequency", "amplitude" (16384), "rate" (48000), "seconds" (1), "channels" (1), "bits" (16)}
bool ReadSine(MkGameContext& c, json_object* sine, const std::string& at, std::vector<uint8_t>& image)
{
    if (!JsonCheckObject(c, sine, at, {"frequency", "amplitude", "rate", "seconds", "channels", "bits"}))
        return false;
    double frequency = 440.0, amplitude = 16384.0, seconds = 1.0;
    int64_t rate = 48000, channels = 1, bits = 16;
    bool ok = true;
    if (json_object* v = JsonGet(sine, "frequency"))
        ok = JsonNumber(c, v, at + ".frequency", frequency) && ok;
    if (json_object* v = JsonGet(sine, "amplitude"))
        ok = JsonNumber(c, v, at + ".amplitude", amplitude) && ok;
    if (json_object* v = JsonGet(sine, "seconds"))
        ok = JsonNumber(c, v, at + ".seconds", seconds) && ok;
    if (json_object* v = JsonGet(sine, "rate"))
        ok = JsonInteger(c, v, at + ".rate", 1000, 192000, rate) && ok;
    if (json_object* v = JsonGet(sine, "channels"))
        ok = JsonInteger(c, v, at + ".channels", 1, 2, channels) && ok;
    if (json_object* v = JsonGet(sine, "bits"))
        ok = JsonInteger(c, v, at + ".bits", 8, 16, bits) && ok;
    if (bits != 8 && bits != 16) {
        c.Error(at + ".bits", "the samples are 8 or 16 bits");
        return false;
    }
    if (!(seconds > 0.0 && seconds <= kMaxSeconds) || !(amplitude >= 0.0 && amplitude <= 32767.0)) {
        c.Error(at, "a sine lasts more than 0 and at most 60 seconds, with an amplitude of 0 to 32767");
        return false;
    }
    if (!ok)
        return false;
    const auto frames = static_cast<uint32_t>(std::lround(seconds * static_cast<double>(rate)));
    image = WavImage(SineSamples(frequency, amplitude, static_cast<uint32_t>(rate), frames,
                                 static_cast<uint16_t>(channels)),
                     static_cast<uint16_t>(channels), static_cast<uint32_t>(rate), static_cast<uint16_t>(bits));
    return true;
}
} // namespace

void MkGameReadSounds(MkGameContext& c, json_object* value, const std::string& path)
{
    NamedItems(c, value, path, c.sounds, [&](json_object* item, const std::string& at) {
        if (!JsonCheckObject(c, item, at, {"name", "file", "sine", "volume", "flags"}))
            return;
        SoundEntry entry;
        json_object* name = JsonGet(item, "name");
        if (name == nullptr) {
            c.Error(at, "a sound needs a name");
            return;
        }
        if (!JsonText(c, name, at + ".name", entry.name))
            return;
        std::vector<uint8_t> image;
        json_object* file = JsonGet(item, "file");
        json_object* sine = JsonGet(item, "sine");
        if ((file == nullptr) == (sine == nullptr)) {
            c.Error(at, "a sound has either a \"file\" (a WAV file of the folder) or a \"sine\"");
            return;
        }
        if (file != nullptr) {
            std::string fileName, bytes;
            if (!JsonText(c, file, at + ".file", fileName))
                return;
            if (!MkGameReadFile(c.folder + "/" + fileName, bytes)) {
                c.Error(at + ".file", "cannot read " + fileName);
                return;
            }
            image.assign(bytes.begin(), bytes.end());
            entry.fileName = fileName;
        } else if (!ReadSine(c, sine, at + ".sine", image)) {
            return;
        } else {
            entry.fileName = entry.name + ".wav";
        }
        double volume = 1.0;
        if (json_object* v = JsonGet(item, "volume"); v != nullptr && JsonNumber(c, v, at + ".volume", volume))
            entry.volume = static_cast<float>(volume);
        int64_t flags = 0;
        if (json_object* v = JsonGet(item, "flags"); v != nullptr && JsonInteger(c, v, at + ".flags", 0, 200, flags))
            entry.flags = static_cast<uint32_t>(flags);
        entry.audoIndex = static_cast<uint32_t>(c.audioData.size());
        c.audioData.push_back(std::move(image));
        c.sounds.push_back(std::move(entry));
    });
}
