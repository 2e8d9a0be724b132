// The legacy sound interface: WAV images into AL buffers, the four-source rotation, music through
// the media commands and the music fade.

#include "ALTestContext.h"
#include "Files/Sound/Audio_MCI.h"
#include "Files/Sound/SoundHardware.h"
#include "Host/Audio/MediaCommands.h"
#include "support/TestMusic.h"
#include "support/ChildProcess.h"
#include "support/GameFileBuilder_Sound.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A WAV image with a chunk of the given odd size before "fmt ".
std::vector<uint8_t> WithOddChunkFirst(const std::vector<uint8_t>& wav)
{
    // The chunk declares 3 bytes but takes 4, as RIFF pads odd chunks to an even length. A loader
    // that steps 8 + 3 bytes lands on the pad byte and misses "fmt "; it has to step 12.
    const uint8_t odd[] = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    std::vector<uint8_t> out;
    for (size_t i = 0; i < wav.size(); ++i) {
        // Offset 12 is the first chunk's place, after "RIFF", the size and "WAVE". The size field
        // is copied as it was.
        if (i == 12)
            for (uint8_t b : odd)
                out.push_back(b);
        out.push_back(wav[i]);
    }
    return out;
}

TEST(SoundHardware, WavImagesBecomeBuffersOverTheirSamples)
{
    ALTestContext al;
    const std::vector<int16_t> samples = {1, 2, 3, 4};
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        bool loads;
        ALint channels, bits, frequency;
    };
    std::vector<uint8_t> floatFormat = WavImage(samples, 1, 8000);
    // 12 bytes of RIFF header and 8 of chunk header put the low byte of the format code at offset
    // 20.
    floatFormat[20] = 3; // format code 3: float
    std::vector<uint8_t> truncated = WavImage(samples, 1, 8000);
    // The data chunk still declares 8 bytes, and only 6 are left.
    truncated.resize(truncated.size() - 2);
    std::vector<uint8_t> notWave = WavImage(samples, 1, 8000);
    std::memcpy(notWave.data() + 8, "AVI ", 4);
    // Three samples make one whole frame, so the channel count is the only thing to refuse.
    std::vector<uint8_t> threeChannels = WavImage({1, 2, 3}, 3, 8000);
    const Case cases[] = {
        {"mono 16", WavImage(samples, 1, 8000), true, 1, 16, 8000},
        {"stereo 8", WavImage(samples, 2, 11025, 8), true, 2, 8, 11025},
        {"odd chunk first", WithOddChunkFirst(WavImage(samples, 1, 22050)), true, 1, 16, 22050},
        {"float", floatFormat, false, 0, 0, 0},
        {"data past the end", truncated, false, 0, 0, 0},
        {"not WAVE", notWave, false, 0, 0, 0},
        {"three channels", threeChannels, false, 0, 0, 0},
        {"three bytes", {'R', 'I', 'F'}, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t buffer =
            SoundHardware_CreateBufferFromWAV(c.image.data(), static_cast<uint32_t>(c.image.size()));
        EXPECT_EQ(buffer != 0, c.loads);
        if (buffer == 0)
            continue;
        ALint value = 0;
        alGetBufferi(buffer, AL_CHANNELS, &value);
        EXPECT_EQ(value, c.channels);
        alGetBufferi(buffer, AL_BITS, &value);
        EXPECT_EQ(value, c.bits);
        alGetBufferi(buffer, AL_FREQUENCY, &value);
        EXPECT_EQ(value, c.frequency);
        // The sample count already covers all channels: 4 samples take 8 bytes at 16 bits and 4
        // bytes at 8 bits, mono or stereo. The data chunk comes last, so its samples start that
        // far before the image's end.
        const size_t dataBytes = samples.size() * static_cast<size_t>(c.bits / 8);
        // Comparing addresses shows that the samples are not copied, so an image has to outlive
        // the use of its buffer.
        EXPECT_EQ(AL_FindBuffer(al.context, buffer)->data, c.image.data() + c.image.size() - dataBytes)
            << "the buffer points into the image";
    }
    // AL keeps an error until it is asked for, so this one check covers every case, the refused
    // images included.
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST(SoundHardware, PlaysRotateThroughFourSources)
{
    ALTestContext al;
    SoundHardware hardware;
    const std::vector<uint8_t> image = WavImage(std::vector<int16_t>(100, 5), 1, 8000);
    SoundHardwareSound* sound = hardware.Load(image.data(), static_cast<uint32_t>(image.size()));
    ASSERT_NE(sound, nullptr);
    EXPECT_FALSE(hardware.Playing(sound));
    for (int i = 0; i < 5; ++i) {
        // Before the plays the index reads 0, 1, 2, 3 and 0 again; the fifth play wraps round and
        // leaves it at 1.
        EXPECT_EQ(sound->nextSource, static_cast<uint32_t>(i % 4));
        hardware.Play(sound, false);
    }
    EXPECT_EQ(sound->nextSource, 1u) << "the fifth play restarted the first source";
    EXPECT_TRUE(hardware.Playing(sound));
    EXPECT_TRUE(hardware.Pause(sound));
    EXPECT_FALSE(hardware.Playing(sound));
    hardware.Stop(sound);
    // The caller owns what Load returned; it is deleted after the stop, while the AL context still
    // exists.
    delete sound;

    const std::string printed = PrintedBy([&] { EXPECT_EQ(hardware.Load("nope", 4), nullptr); });
    EXPECT_EQ(printed, "error on loading sfx\n");
}

TEST(SoundHardware, MusicFadeCountsFramesOfTheGameSpeed)
{
    SoundHardware hardware;
    g_SoundHardwareFrameRate = [] { return 30.0f; };
    g_MusicVolume = 1.0f;
    // A frame at 30 a second is 33 whole milliseconds, and 1000 / 33 gives 30 whole frames.
    hardware.SetVolume(kSoundHardwareMusic, 0.0f, 1000);
    EXPECT_EQ(g_MusicFadeTicks, 30) << "1000 ms at 33 ms a frame";
    // One tick is expected to use up the whole count and bring the volume from 1 to its target,
    // give or take float rounding.
    hardware.Tick();
    EXPECT_EQ(g_MusicFadeTicks, 0);
    EXPECT_NEAR(g_MusicVolume, 0.0f, 1e-5f);
    // The frame rate hook and the volume are globals, so they are put back for the tests that
    // follow.
    g_SoundHardwareFrameRate = nullptr;
    g_MusicVolume = 1.0f;
}

TEST(MediaCommands, MusicFileAliasesFollowTheCommands)
{
    TempDir folder("zv_music");
    // The file holds WAV data under an .mp3 name, so opening it cannot depend on the extension.
    WriteTestMusic(folder.Path() / "song.mp3", 1.0, TestMusicKind::Wav);
    const std::string path = (folder.Path() / "song.mp3").string();
    // The alias number is global and goes up with a play; starting from 0 makes the first file
    // number 1.
    g_MCIAlias = 0;
    const std::string printed = PrintedBy([&] {
        MCI_Pause(); // no music yet: alias 0 is not open
        MCI_PlayFile(path.c_str(), true);
        EXPECT_EQ(g_MCIAlias, 1);
        EXPECT_TRUE(MCI_IsPlaying());
        MCI_Pause();
        EXPECT_FALSE(MCI_IsPlaying());
        EXPECT_TRUE(MCI_IsPlayingOrPaused());
        MCI_Resume();
        MCI_Stop();
        EXPECT_EQ(g_MCIAlias, 0);
        MCI_PlayFile((folder.Path() / "missing.mp3").string().c_str(), false);
        MCI_Stop();
    });
    // The text is searched, not compared whole, because both failures print into the same capture.
    EXPECT_NE(printed.find("error pausing mp3 file - The specified device is not open or is not recognized by MCI.\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("error opening mp3 file " + (folder.Path() / "missing.mp3").string() +
                           " - Cannot find the specified file."),
              std::string::npos)
        << printed;
    g_MCIAlias = 0;
}

TEST(MediaCommands, LoopedPlayAndStatusAnswers)
{
    TempDir folder("zv_music");
    WriteTestMusic(folder.Path() / "a.mp3", 1.0, TestMusicKind::Wav);
    const std::string open = "open \"" + (folder.Path() / "a.mp3").string() + "\" type mpegvideo alias T1";
    char answer[64] = {};
    EXPECT_EQ(host::MediaSendString(open.c_str(), nullptr, 0), 0u);
    // The command is the same as the one that just succeeded, so only the alias still being open
    // can make it fail.
    EXPECT_NE(host::MediaSendString(open.c_str(), nullptr, 0), 0u) << "the alias is taken";
    EXPECT_EQ(host::MediaSendString("play T1 repeat", nullptr, 0), 0u);
    EXPECT_EQ(host::MediaSendString("status T1 mode", answer, sizeof(answer)), 0u);
    EXPECT_STREQ(answer, "playing");
    EXPECT_EQ(host::MediaSendString("setaudio T1 volume to 500", nullptr, 0), 0u);
    // No fixture closes the files here, so the test has to release T1 itself; the status that
    // answered before then fails.
    EXPECT_EQ(host::MediaSendString("close T1", nullptr, 0), 0u);
    EXPECT_NE(host::MediaSendString("status T1 mode", answer, sizeof(answer)), 0u);
    EXPECT_NE(host::MediaSendString("frobnicate T1", nullptr, 0), 0u);
}

// The front end's pause-all and resume-all of the music (while the newer audio system is not
// initialised) reach the playing file through SoundHardware; a MIDI name plays its MP3 namesake.
TEST(MediaCommands, MusicPausesAndResumesThroughSoundHardware)
{
    TempDir folder("zv_music");
    WriteTestMusic(folder.Path() / "theme.mp3", 2.0, TestMusicKind::Wav);
    SoundHardware hardware;
    g_MCIAlias = 0;
    const std::string printed = PrintedBy([&] {
        // Only theme.mp3 was written, so music can play only if the .mid name is exchanged for it.
        hardware.PlayMIDI((folder.Path() / "theme.mid").string().c_str(), true);
        EXPECT_EQ(g_MCIAlias, 1);
        EXPECT_TRUE(hardware.PlayingMP3());
        hardware.PauseMusic();
        EXPECT_FALSE(hardware.PlayingMP3());
        // Pausing keeps the file open under its alias, which is what lets the resume carry on with
        // it.
        EXPECT_TRUE(MCI_IsPlayingOrPaused());
        hardware.ResumeMusic();
        EXPECT_TRUE(hardware.PlayingMP3());
        hardware.StopMusic();
        EXPECT_EQ(g_MCIAlias, 0);
    });
    EXPECT_EQ(printed, "") << "every command succeeded";
    char answer[16];
    // A file merely stopped would still answer "stopped"; an error means that its alias, numbered
    // 1 by the play above, is gone.
    EXPECT_NE(host::MediaSendString("status MediaFile1 mode", answer, sizeof answer), 0u) << "stopping closed it";
}

} // namespace
