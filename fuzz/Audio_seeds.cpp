// Writes a seed corpus for audio_fuzz, each file its mode byte and then the input: game files with
// WAV and Ogg Vorbis sounds (stored, decoded while playing and decoded whole) and audio groups, an
// audio group's side file, Ogg Vorbis streams in mono and stereo, and WAV images of 8 and 16 bits:
// audio_fuzz_seeds <directory>.

#include "support/GameFileBuilder.h"
#include "support/GameFileBuilder_Sound.h"
#include "Seed_File.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
std::vector<uint8_t> WithMode(uint8_t mode, const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> seed{mode};
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    return seed;
}

SoundEntry Sound(const char* name, uint32_t flags, uint32_t group, uint32_t index)
{
    SoundEntry sound;
    sound.name = name;
    sound.flags = flags;
    sound.fileName = std::string(name) + ".snd";
    sound.group = group;
    sound.audoIndex = index;
    return sound;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string directory = SeedDirectoryArgument(argc, argv);
    if (directory.empty())
        return 2;
    const std::vector<int16_t> mono = SineSamples(440, 8000, 8000, 400, 1);
    const std::vector<int16_t> stereo = SineSamples(660, 8000, 8000, 400, 2);
    const std::vector<uint8_t> wav = WavImage(mono, 1, 8000);
    const std::vector<uint8_t> ogg = OggVorbisImage(mono, 1, 8000);

    GameFileBuilder game;
    WriteSounds(game, {Sound("snd_wav", 0, 0, 0), Sound("snd_ogg", 102, 0, 1), Sound("snd_decoded", 103, 0, 2),
                       Sound("snd_grouped", 0, 1, 0), std::nullopt});
    WriteAudioGroups(game, {"audiogroup_default", "grp_level"});
    WriteAudioData(game, {wav, ogg, ogg});
    GameFileBuilder group;
    WriteAudioData(group, {WavImage(stereo, 2, 8000, 8)});

    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } seeds[] = {
        {"game", WithMode(0, game.Finish().bytes)},
        {"group", WithMode(1, group.Finish().bytes)},
        {"ogg_mono", WithMode(2, ogg)},
        {"ogg_stereo", WithMode(2, OggVorbisImage(stereo, 2, 8000))},
        {"wav_16", WithMode(3, wav)},
        {"wav_8_stereo", WithMode(3, WavImage(stereo, 2, 8000, 8))},
    };
    for (const auto& seed : seeds) {
        if (!SaveSeed(directory, seed.name, seed.bytes)) {
            std::fprintf(stderr, "audio_fuzz_seeds: cannot write %s/%s\n", directory.c_str(), seed.name);
            return 1;
        }
    }
    return 0;
}
