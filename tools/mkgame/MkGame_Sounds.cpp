// The "sounds" section: SOND records with their WAV images in the AUDO chunk, read from a file of
// the folder or made as a sine.

#include "MkGame.h"

#include <json-c/json.h>

#include <algorithm>
#include <cmath>

namespace {
// Bounds both kinds of made sound. At the highest rate accepted, 192000, it comes to 11520000
// frames, which fits the uint32_t frame counts below.
constexpr double kMaxSeconds = 60.0;

// {"frequency", "amplitude" (16384), "rate" (48000), "seconds" (1), "channels" (1), "bits" (16),
//  "ogg" (false: a WAV image; true: an Ogg Vorbis stream), "decay" (0: a steady tone; else the
//  amplitude falls by e every decay seconds), "glide" (0; else the frequency at the end)}
bool ReadSine(MkGameContext& c, json_object* sine, const std::string& at, std::vector<uint8_t>& image)
{
    if (!JsonCheckObject(c, sine, at,
                         {"frequency", "amplitude", "rate", "seconds", "channels", "bits", "ogg", "decay", "glide"}))
        return false;
    double frequency = 440.0, amplitude = 16384.0, seconds = 1.0;
    int64_t rate = 48000, channels = 1, bits = 16;
    // Each call stands before "&& ok", so it runs even after an earlier member has failed, and one
    // run can report several bad members.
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
    bool ogg = false;
    // json_object_get_boolean converts instead of checking the type: a non-zero number or a
    // non-empty string counts as true as well.
    if (json_object* v = JsonGet(sine, "ogg"))
        ogg = json_object_get_boolean(v) != 0;
    double decay = 0.0, glide = 0.0;
    if (json_object* v = JsonGet(sine, "decay"))
        ok = JsonNumber(c, v, at + ".decay", decay) && ok;
    if (json_object* v = JsonGet(sine, "glide"))
        ok = JsonNumber(c, v, at + ".glide", glide) && ok;
    // The range above lets 9 to 15 through, so the two widths are checked again here.
    if (bits != 8 && bits != 16) {
        c.Error(at + ".bits", "the samples are 8 or 16 bits");
        return false;
    }
    // Written as negated ranges so that a NaN, for which every comparison is false, is refused
    // too. The amplitude's upper bound keeps each rounded sample within int16_t.
    if (!(seconds > 0.0 && seconds <= kMaxSeconds) || !(amplitude >= 0.0 && amplitude <= 32767.0)) {
        c.Error(at, "a sine lasts more than 0 and at most 60 seconds, with an amplitude of 0 to 32767");
        return false;
    }
    if (!ok)
        return false;
    // Frames count per channel: 0.5 seconds at 48000 give 24000 frames, which is 48000 samples in
    // stereo.
    const auto frames = static_cast<uint32_t>(std::lround(seconds * static_cast<double>(rate)));
    // This is the finished steady tone. For a shaped one it only provides a buffer of the right
    // size, as the loop below writes each sample anew.
    std::vector<int16_t> samples =
        SineSamples(frequency, amplitude, static_cast<uint32_t>(rate), frames, static_cast<uint16_t>(channels));
    // Zero and negative values both mean "off", and either effect works without the other.
    if (decay > 0.0 || glide > 0.0) {
        // A shaped tone: the phase follows a frequency that moves linearly to the glide's, the
        // amplitude falls away exponentially.
        double phase = 0.0;
        for (uint32_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / static_cast<double>(rate);
            // A glide from 440 to 880 over 1 second passes 660 at t = 0.5.
            const double f = glide > 0.0 ? frequency + (glide - frequency) * t / seconds : frequency;
            // With an amplitude of 16384 and a decay of 0.5, the amplitude at t = 0.5 is 16384 /
            // e, about 6027.
            const double a = decay > 0.0 ? amplitude * std::exp(-t / decay) : amplitude;
            const auto v = static_cast<int16_t>(std::lround(a * std::sin(phase)));
            // The phase is summed step by step because the frequency moves. Taking the sine of 2
            // pi f t with the moving f would overshoot: a glide from 440 to 880 would sound at
            // 1320 by its end. Adding after the sample is taken makes the tone start at phase 0.
            phase += 2.0 * 3.14159265358979323846 * f / static_cast<double>(rate);
            // Channels are interleaved and carry the same value: frame 10 of a stereo sound fills
            // samples 20 and 21.
            for (int64_t ch = 0; ch < channels; ++ch)
                samples[static_cast<size_t>(i * channels + ch)] = v;
        }
    }
    // "bits" matters to the WAV image only; the Ogg stream is made from the 16-bit samples
    // whatever it says.
    if (ogg)
        image = OggVorbisImage(samples, static_cast<uint16_t>(channels), static_cast<uint32_t>(rate));
    else
        image = WavImage(samples, static_cast<uint16_t>(channels), static_cast<uint32_t>(rate),
                         static_cast<uint16_t>(bits));
    return true;
}
// {"notes": [[frequency (0 a rest), beats], ...], "beat" (0.25 seconds), "amplitude" (12000),
//  "rate" (44100), "ogg" (false)}: each note a tone that dies away over its length, the notes one
//  after another, so that a loop of them makes a short tune.
bool ReadTune(MkGameContext& c, json_object* tune, const std::string& at, std::vector<uint8_t>& image)
{
    if (!JsonCheckObject(c, tune, at, {"notes", "beat", "amplitude", "rate", "ogg"}))
        return false;
    double beat = 0.25, amplitude = 12000.0;
    int64_t rate = 44100;
    bool ok = true;
    if (json_object* v = JsonGet(tune, "beat"))
        ok = JsonNumber(c, v, at + ".beat", beat) && ok;
    if (json_object* v = JsonGet(tune, "amplitude"))
        ok = JsonNumber(c, v, at + ".amplitude", amplitude) && ok;
    if (json_object* v = JsonGet(tune, "rate"))
        ok = JsonInteger(c, v, at + ".rate", 1000, 192000, rate) && ok;
    const bool ogg = JsonGet(tune, "ogg") != nullptr && json_object_get_boolean(JsonGet(tune, "ogg")) != 0;
    json_object* notes = JsonGet(tune, "notes");
    // The list's type is checked before its length is asked for below. An empty list passes and
    // yields no samples.
    if (!ok || notes == nullptr || !json_object_is_type(notes, json_type_array) || !(beat > 0.0 && beat <= 4.0) ||
        !(amplitude >= 0.0 && amplitude <= 32767.0)) {
        c.Error(at, "a tune has \"notes\" ([[frequency, beats], ...]), a beat of at most 4 seconds and an "
                    "amplitude of 0 to 32767");
        return false;
    }
    std::vector<int16_t> samples;
    for (size_t i = 0; i < json_object_array_length(notes); ++i) {
        json_object* note = json_object_array_get_idx(notes, i);
        double frequency = 0.0, beats = 0.0;
        // The tests run left to right and stop at the first failure, so the two elements are
        // fetched only once the note is known to be an array of two. A rest needs a positive
        // length like any other note.
        if (!json_object_is_type(note, json_type_array) || json_object_array_length(note) != 2 ||
            !JsonNumber(c, json_object_array_get_idx(note, 0), JsonElement(at + ".notes", i), frequency) ||
            !JsonNumber(c, json_object_array_get_idx(note, 1), JsonElement(at + ".notes", i), beats) ||
            !(beats > 0.0 && beats <= 16.0)) {
            c.Error(JsonElement(at + ".notes", i), "a note is [frequency, beats], at most 16 beats");
            return false;
        }
        // Two beats of 0.25 seconds at 44100 give 22050 frames.
        const auto frames = static_cast<uint32_t>(std::lround(beats * beat * static_cast<double>(rate)));
        const double length = beats * beat;
        for (uint32_t k = 0; k < frames; ++k) {
            // Time restarts at 0 with each note, and the frequency is constant within it, so the
            // sine can be taken from t directly with no running phase. Halfway through a note of
            // 0.5 seconds the envelope is 1 * exp(-1.5) * 0.5, about 0.11, which brings an
            // amplitude of 12000 down to about 1339.
            const double t = static_cast<double>(k) / static_cast<double>(rate);
            // A soft attack and a fall to silence at the note's end keep the joins free of clicks.
            const double envelope = std::min(1.0, t / 0.005) * std::exp(-3.0 * t / length) * (1.0 - t / length);
            // A rest still appends its zero samples, since they are what makes it take up time.
            const double v = frequency > 0.0 ? amplitude * envelope * std::sin(2.0 * 3.14159265358979323846 *
                                                                                 frequency * t)
                                             : 0.0;
            samples.push_back(static_cast<int16_t>(std::lround(v)));
        }
        // Checked after each note, so a long list stops early. One note lasts at most 16 * 4 = 64
        // seconds, which bounds how far the samples can run past the limit before this refuses
        // them. At 44100 the limit is 2646000 samples, and a tune of exactly that many passes.
        if (samples.size() > static_cast<size_t>(kMaxSeconds * static_cast<double>(rate))) {
            c.Error(at, "a tune lasts at most 60 seconds");
            return false;
        }
    }
    image = ogg ? OggVorbisImage(samples, 1, static_cast<uint32_t>(rate))
                : WavImage(samples, 1, static_cast<uint32_t>(rate));
    return true;
}
} // namespace

void MkGameReadSounds(MkGameContext& c, json_object* value, const std::string& path)
{
    // Each early return leaves the sound out of c.sounds, as it is added only on the last line,
    // after its data.
    NamedItems(c, value, path, c.sounds, [&](json_object* item, const std::string& at) {
        if (!JsonCheckObject(c, item, at, {"name", "file", "sine", "tune", "volume", "flags", "group"}))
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
        json_object* tune = JsonGet(item, "tune");
        // The comparisons add up as 0 or 1 each, so both no source and more than one are refused.
        if ((file != nullptr) + (sine != nullptr) + (tune != nullptr) != 1) {
            c.Error(at, "a sound has one of a \"file\" (a WAV file of the folder), a \"sine\" or a \"tune\"");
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
        } else if (sine != nullptr ? !ReadSine(c, sine, at + ".sine", image)
                                   : !ReadTune(c, tune, at + ".tune", image)) {
            return;
        } else {
            // The readers hand back only the image, not the "ogg" choice, so the extension is
            // taken from the bytes: an Ogg stream begins with "OggS". The size test has to come
            // first, for std::equal reads four bytes.
            const bool ogg = image.size() >= 4 && std::equal(image.begin(), image.begin() + 4, "OggS");
            entry.fileName = entry.name + (ogg ? ".ogg" : ".wav");
        }
        double volume = 1.0;
        // A volume that is absent or does not read leaves the entry's default, and the sound is
        // still added; the flags below work the same way.
        if (json_object* v = JsonGet(item, "volume"); v != nullptr && JsonNumber(c, v, at + ".volume", volume))
            entry.volume = static_cast<float>(volume);
        int64_t flags = 0;
        if (json_object* v = JsonGet(item, "flags"); v != nullptr && JsonInteger(c, v, at + ".flags", 0, 200, flags))
            entry.flags = static_cast<uint32_t>(flags);
        int64_t group = 0;
        if (json_object* v = JsonGet(item, "group"); v != nullptr && JsonInteger(c, v, at + ".group", 0, 63, group))
            entry.group = static_cast<uint32_t>(group);
        // Group 0's data is in the game file; every other group's in its own side file.
        std::vector<std::vector<uint8_t>>* data = &c.audioData;
        if (group > 0) {
            // The list is indexed by group number, so group 3 as the first one used makes four
            // slots, with 0 to 2 empty. Slot 0 stays empty, as group 0 uses c.audioData.
            if (c.groupAudioData.size() <= static_cast<size_t>(group))
                c.groupAudioData.resize(static_cast<size_t>(group) + 1);
            data = &c.groupAudioData[static_cast<size_t>(group)];
        }
        // The index counts within the sound's own group: the first sound of group 3 gets 0 however
        // many group 0 holds. It must be taken before the data is appended.
        entry.audoIndex = static_cast<uint32_t>(data->size());
        // A streamed sound (flags 1 to 100) plays from its own file beside the game file; its data
        // entry stays empty.
        if (entry.flags >= 1 && entry.flags <= 100) {
            // A made sound's file name comes from its "name", so a slash there is refused here as
            // well. Returning before the data is appended keeps the indices of later sounds in
            // step.
            if (entry.fileName.find('/') != std::string::npos) {
                c.Error(at + ".file", "a streamed sound's file is written beside the game file: no folders");
                return;
            }
            c.streamedFiles.emplace_back(entry.fileName, std::move(image));
            // A moved-from vector has no guaranteed content; clearing it makes sure that the entry
            // appended below is empty.
            image.clear();
        }
        // Appended for a streamed sound too, so that its audoIndex refers to an entry of its own
        // and not to the next sound's.
        data->push_back(std::move(image));
        c.sounds.push_back(std::move(entry));
    });
}

void MkGameReadAudioGroups(MkGameContext& c, json_object* value, const std::string& path)
{
    if (!json_object_is_type(value, json_type_array)) {
        c.Error(path, "the audio groups are a list of names, the default group first");
        return;
    }
    // Names are kept in the order of the list, duplicates included.
    for (size_t i = 0; i < json_object_array_length(value); ++i) {
        std::string name;
        if (JsonText(c, json_object_array_get_idx(value, i), JsonElement(path, i), name))
            c.audioGroups.push_back(name);
    }
}
