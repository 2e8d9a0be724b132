// The media command interpreter on music files written by the tests: every command of the subset
// and its errors, the sound reaching the mixer (at the volume set, silent while paused or
// stopped), a file that ends on its own, one played with "repeat", and names the resolver refuses.

#include "ALTestContext.h"
#include "Files/Sound/Audio_MediaSound.h"
#include "Host/Audio/MediaCommands.h"
#include "Host/Media/MediaPlayer.h"
#include "support/TestMusic.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One block of the mix: 10 ms at 48,000 Hz.
constexpr uint32_t kBlock = 480;

// The sound is read at the mix's pace: before each block the files' decoders are waited for, so
// what each block holds depends on the blocks mixed alone, never on how fast the machine runs.
class MediaCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::SetMediaSoundOutputMaker(MediaSound_Create);
        host::SetMediaPacedByReader(true);
    }
    void TearDown() override
    {
        host::MediaCloseAll();
        host::SetMediaSoundOutputMaker(nullptr);
        host::SetMediaPacedByReader(false);
    }

    static uint32_t Send(const std::string& command) { return host::MediaSendString(command.c_str(), nullptr, 0); }

    static std::string Mode(const std::string& alias)
    {
        char answer[64] = "unset";
        const uint32_t error = host::MediaSendString(("status " + alias + " mode").c_str(), answer, sizeof answer);
        return error == 0 ? answer : "error " + std::to_string(error);
    }

    std::string Music(const char* name, double seconds, TestMusicKind kind = TestMusicKind::Wav)
    {
        const fs::path file = folder.Path() / name;
        WriteTestMusic(file, seconds, kind);
        return file.string();
    }

    // The loudest sample of the next block, its sound fed first.
    int32_t MixBlock()
    {
        host::MediaRenderFeed(kBlock);
        int32_t loudest = 0;
        for (int16_t sample : al.Mix16(kBlock))
            loudest = std::max(loudest, std::abs(int32_t{sample}));
        return loudest;
    }

    // The loudest sample of the first five blocks: a file that plays sounds from the first block on.
    int32_t LoudestOfFiveBlocks()
    {
        int32_t loudest = 0;
        for (int i = 0; i < 5; ++i)
            loudest = std::max(loudest, MixBlock());
        return loudest;
    }

    // Mixes until the mode reads wanted (a minute at most, far past what a busy machine takes); the
    // blocks mixed with sound, or -1 when it never came. A quiet block leaves the decoder a moment:
    // it may be what is waited for.
    int WaitForMode(const std::string& alias, const std::string& wanted)
    {
        int sounding = 0;
        for (const auto end = Clock::now() + std::chrono::seconds(60); Clock::now() < end;) {
            if (Mode(alias) == wanted)
                return sounding;
            if (MixBlock() > 0)
                ++sounding;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return -1;
    }

    ALTestContext al;
    TempDir folder{"zv_media_commands"};
};

TEST_F(MediaCommandsTest, CommandsAndTheirErrors)
{
    const std::string song = Music("song.wav", 2.0);
    const std::string notMusic = (folder.Path() / "notes.mp3").string();
    WriteText(notMusic, "not really music");
    const struct {
        std::string command;
        uint32_t error;
        const char* mode; // the mode of "song" after the command, null when not asked
    } cases[] = {
        {"", 267, nullptr},
        {"frobnicate song", 261, nullptr},
        {"play", 292, nullptr},
        {"play song", 263, nullptr},
        {"open \"" + (folder.Path() / "missing.mp3").string() + "\" type mpegvideo alias song", 275, nullptr},
        {"open \"" + folder.Path().string() + "\" type mpegvideo alias song", 275, nullptr},
        {"open \"" + notMusic + "\" type mpegvideo alias song", 304, nullptr},
        {"open \"" + song + "\" type mpegvideo", 273, nullptr},
        {"open \"" + song + "\" type mpegvideo alias", 273, nullptr},
        {"open \"" + song + "\" type cdaudio alias song", 263, nullptr},
        {"open \"" + song + "\" alias song shareable", 259, nullptr},
        {"open", 273, nullptr},
        {"open \"" + song + "\" type mpegvideo alias Song", 0, "stopped"},
        {"open \"" + song + "\" type mpegvideo alias SONG", 289, "stopped"},
        {"status song", 273, "stopped"},
        {"status song length", 259, "stopped"},
        {"set song time format milliseconds", 0, "stopped"},
        {"set song seek exactly on", 0, "stopped"},
        {"set song speed 2000", 259, "stopped"},
        {"set song", 273, "stopped"},
        {"resume song", 0, "stopped"},
        {"pause song", 0, "stopped"},
        {"play song twice", 259, "stopped"},
        {"PLAY Song", 0, "playing"},
        {"pause song", 0, "paused"},
        {"pause song", 0, "paused"},
        {"pause song now", 259, "paused"},
        {"resume song", 0, "playing"},
        {"stop song", 0, "stopped"},
        {"play song repeat", 0, "playing"},
        {"seek song to end", 259, "playing"},
        {"seek song", 273, "playing"},
        {"seek song to start", 0, "stopped"},
        {"setaudio song volume to 500", 0, "stopped"},
        {"setaudio song volume to 1000", 0, "stopped"},
        {"setaudio song volume to 0", 0, "stopped"},
        {"setaudio song volume to 1001", 282, "stopped"},
        {"setaudio song volume to -1", 282, "stopped"},
        {"setaudio song volume to loud", 270, "stopped"},
        {"setaudio song volume to 5x", 270, "stopped"},
        {"setaudio song volume", 273, "stopped"},
        {"setaudio song bass to 5", 259, "stopped"},
        {"close song now", 259, "stopped"},
        {"close song", 0, nullptr},
        {"status song mode", 263, nullptr},
        {"close song", 263, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(Send(c.command), c.error);
        if (c.mode != nullptr) {
            EXPECT_EQ(Mode("song"), c.mode);
        }
    }
    // Every error has its text; an unknown code says so.
    char text[256];
    for (const auto& c : cases) {
        if (c.error != 0) {
            EXPECT_TRUE(host::MediaGetErrorString(c.error, text, sizeof text)) << c.error;
        }
    }
    EXPECT_TRUE(host::MediaGetErrorString(513, text, sizeof text));
    EXPECT_FALSE(host::MediaGetErrorString(1, text, sizeof text));
    EXPECT_STREQ(text, "Unknown media error.");
    // A status answer is cut to the room given, never written past it.
    ASSERT_EQ(Send("open \"" + song + "\" alias cut"), 0u);
    char small[5] = {'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(host::MediaSendString("status cut mode", small, 4), 0u);
    EXPECT_STREQ(small, "sto");
    EXPECT_EQ(small[4], 'x');
}

TEST_F(MediaCommandsTest, TheSoundReachesTheMixAtItsVolumeWhilePlaying)
{
    ASSERT_EQ(Send("open \"" + Music("song.wav", 3.0) + "\" type mpegvideo alias m"), 0u);
    EXPECT_EQ(MixBlock(), 0) << "opened, not playing";
    ASSERT_EQ(Send("play m"), 0u);
    // Half of full scale, centred on two speakers: 1/sqrt(2) of it in each.
    const double full = kTestMusicAmplitude * M_SQRT1_2;
    EXPECT_NEAR(LoudestOfFiveBlocks(), full, full * 0.03);
    ASSERT_EQ(Send("setaudio m volume to 250"), 0u);
    MixBlock();
    int32_t quarter = 0;
    for (int i = 0; i < 5; ++i)
        quarter = std::max(quarter, MixBlock());
    EXPECT_NEAR(quarter, full / 4, full * 0.03);

    ASSERT_EQ(Send("pause m"), 0u);
    MixBlock(); // the block that fades out
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(MixBlock(), 0) << "paused, block " << i;
    ASSERT_EQ(Send("resume m"), 0u);
    EXPECT_GT(LoudestOfFiveBlocks(), full / 8);
    ASSERT_EQ(Send("stop m"), 0u);
    MixBlock();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(MixBlock(), 0) << "stopped, block " << i;
    ASSERT_EQ(Send("play m"), 0u);
    EXPECT_GT(LoudestOfFiveBlocks(), full / 8) << "playing again after the stop";
    ASSERT_EQ(Send("close m"), 0u);
    MixBlock();
    EXPECT_EQ(MixBlock(), 0) << "closed";
}

class MediaCommandsFileTest : public MediaCommandsTest, public ::testing::WithParamInterface<TestMusicKind> {};

// A file that ends on its own reads "stopped" and keeps its alias: playing it again starts over.
TEST_P(MediaCommandsFileTest, AFileThatEndsReadsStoppedAndStaysOpen)
{
    ASSERT_EQ(Send("open \"" + Music("short", 0.4, GetParam()) + "\" type mpegvideo alias once"), 0u);
    ASSERT_EQ(Send("play once"), 0u);
    // 0.4 s: 40 blocks of sound from the first block mixed after the play.
    EXPECT_GT(MixBlock(), 1000);
    EXPECT_EQ(WaitForMode("once", "stopped"), 39) << "it played its length";
    EXPECT_EQ(Send("play once"), 0u);
    EXPECT_EQ(Mode("once"), "playing");
    EXPECT_EQ(WaitForMode("once", "stopped"), 40) << "the second play ends too";
    EXPECT_EQ(Send("close once"), 0u);
}

// "repeat" plays on past the end; a play without it ends.
TEST_P(MediaCommandsFileTest, RepeatPlaysOnPastTheEnd)
{
    ASSERT_EQ(Send("open \"" + Music("loop", 0.3, GetParam()) + "\" type mpegvideo alias loop"), 0u);
    ASSERT_EQ(Send("play loop repeat"), 0u);
    int32_t quietBlocks = 0;
    for (int i = 0; i < 100; ++i) // a second: more than three times the file
        quietBlocks += MixBlock() == 0 ? 1 : 0;
    EXPECT_EQ(Mode("loop"), "playing");
    EXPECT_EQ(quietBlocks, 0) << "the mix has the sound while it loops";
    ASSERT_EQ(Send("play loop"), 0u);
    EXPECT_GE(WaitForMode("loop", "stopped"), 0);
}

INSTANTIATE_TEST_SUITE_P(, MediaCommandsFileTest, ::testing::Values(TestMusicKind::Wav, TestMusicKind::OggVorbis),
                         [](const ::testing::TestParamInfo<TestMusicKind>& info) {
                             return info.param == TestMusicKind::Wav ? "Wav" : "OggVorbis";
                         });

// With a resolver, "open" plays the file it gives and a name it refuses is not opened.
TEST_F(MediaCommandsTest, TheResolverPlacesAndRefusesNames)
{
    static fs::path s_folder;
    s_folder = folder.Path();
    Music("inside.wav", 0.5);
    const auto resolve = [](const char* name, std::string& path) {
        if (std::string(name).find("..") != std::string::npos)
            return false;
        path = (s_folder / name).string();
        return true;
    };
    EXPECT_EQ(host::MediaSendString("open inside.wav alias in", nullptr, 0, resolve), 0u);
    EXPECT_EQ(Mode("in"), "stopped");
    EXPECT_EQ(host::MediaSendString("open \"../inside.wav\" alias out", nullptr, 0, resolve), 513u);
    EXPECT_EQ(Mode("out"), "error 263");
    EXPECT_EQ(host::MediaSendString("open absent.wav alias gone", nullptr, 0, resolve), 275u);
}

// Without an output (no audio system) a file plays all the same, silently.
TEST_F(MediaCommandsTest, PlaysWithoutAnOutput)
{
    host::SetMediaSoundOutputMaker(nullptr);
    ASSERT_EQ(Send("open \"" + Music("quiet.wav", 0.3) + "\" alias q"), 0u);
    ASSERT_EQ(Send("play q"), 0u);
    EXPECT_EQ(Mode("q"), "playing");
    EXPECT_EQ(WaitForMode("q", "stopped"), 0);
    EXPECT_EQ(MixBlock(), 0);
}
} // namespace
