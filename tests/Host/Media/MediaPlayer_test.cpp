// The GStreamer media player on clips made by gst-launch-1.0: the first picture and its colours,
// the sound, pausing, seeking, playing again after the end, files that cannot be played, and
// pictures larger than the player keeps.

#include "Host/Media/MediaPlayer.h"
#include "support/ChildProcess.h"
#include "support/TestVideo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {
namespace fs = std::filesystem;
using host::MediaEvent;

constexpr int32_t kWidth = 160, kHeight = 120;

class MediaPlayerTest : public ::testing::TestWithParam<TestVideoKind> {
protected:
    void SetUp() override
    {
        clip = scratch.Path() / "clip";
        std::string error;
        ASSERT_TRUE(MakeTestVideo(clip, GetParam(), error)) << error;
        player = host::CreateMediaPlayer(error);
        ASSERT_NE(player, nullptr) << error;
        ASSERT_TRUE(player->Open(clip.string(), error)) << error;
    }

    // Polls (draining the sound as the engine does) until the event arrives; false after a minute,
    // far past what a busy machine takes.
    bool WaitFor(MediaEvent wanted)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::vector<int16_t> samples(2048);
        while (std::chrono::steady_clock::now() < end) {
            host::MediaMessage message;
            while (player->Poll(message)) {
                EXPECT_NE(message.event, MediaEvent::Error) << message.text;
                if (message.event == wanted)
                    return true;
            }
            const size_t frames = player->ReadAudio(samples.data(), samples.size() / 2);
            for (size_t i = 0; i < frames * 2; ++i)
                loudest = std::max(loudest, std::abs(int32_t{samples[i]}));
            soundFrames += frames;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    std::vector<uint8_t> Frame()
    {
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        EXPECT_EQ(player->CopyFrame(pixels.data(), pixels.size()), pixels.size());
        return pixels;
    }

    // The second half of the clip is blue.
    void ExpectSecondHalf()
    {
        const std::vector<uint8_t> pixels = Frame();
        const uint8_t* centre = &pixels[(size_t(kHeight / 2) * kWidth + kWidth / 2) * 4];
        EXPECT_LT(centre[0], 30);
        EXPECT_LT(centre[1], 30);
        EXPECT_GT(centre[2], 200);
    }

    TempDir scratch{"zv_media"};
    fs::path clip;
    std::unique_ptr<host::MediaPlayer> player;
    int32_t loudest = 0;
    size_t soundFrames = 0;
};

TEST_P(MediaPlayerTest, OpensWithTheFirstPictureAndItsBars)
{
    int32_t width = 0, height = 0;
    ASSERT_TRUE(player->FrameSize(width, height));
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    int64_t duration = 0;
    ASSERT_TRUE(player->Duration(duration));
    EXPECT_NEAR(double(duration) / 1e9, 3.0, 0.05);

    // The top two thirds hold seven bars: white, yellow, cyan, green, magenta, red, blue. Each
    // channel is either lit or dark; how bright a lit one is depends on the converter's range.
    const bool bars[7][3] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}};
    const std::vector<uint8_t> pixels = Frame();
    for (int bar = 0; bar < 7; ++bar) {
        SCOPED_TRACE(bar);
        const int x = (2 * bar + 1) * kWidth / 14, y = 30;
        const uint8_t* pixel = &pixels[(size_t(y) * kWidth + x) * 4];
        for (int c = 0; c < 3; ++c)
            if (bars[bar][c])
                EXPECT_GT(pixel[c], 170) << "channel " << c;
            else
                EXPECT_LT(pixel[c], 30) << "channel " << c;
        EXPECT_EQ(pixel[3], 255);
    }
    // A copy stops at the size asked for.
    std::vector<uint8_t> small(10, 0xAB);
    EXPECT_EQ(player->CopyFrame(small.data(), 8), 8u);
    EXPECT_EQ(small[8], 0xAB);
}

TEST_P(MediaPlayerTest, PlaysToTheEndWithItsSound)
{
    player->Play();
    ASSERT_TRUE(WaitFor(MediaEvent::Started));
    ASSERT_TRUE(WaitFor(MediaEvent::Ended));
    // The tone at 0.8 of full scale. On the system's clock sound decoded while nobody read it for a
    // long while is let go, so how much arrives depends on the machine; paced by its reader, all of
    // it does (below).
    EXPECT_GT(soundFrames, 0u);
    EXPECT_GT(loudest, 20000);
    // After the end, a seek to the start plays it again.
    player->Seek(0, true);
    ASSERT_TRUE(WaitFor(MediaEvent::Started));
    int64_t position = -1;
    ASSERT_TRUE(player->Position(position));
    EXPECT_LT(position, 1000000000);
}

TEST_P(MediaPlayerTest, PausesAndSeeks)
{
    player->Play();
    ASSERT_TRUE(WaitFor(MediaEvent::Started));
    player->Pause();
    ASSERT_TRUE(WaitFor(MediaEvent::Paused));
    // A seek plays on from the new place.
    player->Seek(2000000000, true);
    ASSERT_TRUE(WaitFor(MediaEvent::Started));
    int64_t position = 0;
    ASSERT_TRUE(player->Position(position));
    EXPECT_GE(position, 2000000000);
    EXPECT_LT(position, 2900000000);
    ExpectSecondHalf();
    ASSERT_TRUE(WaitFor(MediaEvent::Ended));
}

// A pause asked for while the restart at the end is still settling leaves the pipeline paused
// without its ever leaving playing: the pause is reported all the same, and a play after it starts.
TEST_P(MediaPlayerTest, ReportsAPauseThatOvertakesARestart)
{
    player->Play();
    ASSERT_TRUE(WaitFor(MediaEvent::Started));
    player->Rewind();
    player->Pause();
    ASSERT_TRUE(WaitFor(MediaEvent::Paused));
    player->Play();
    ASSERT_TRUE(WaitFor(MediaEvent::Started));
}

TEST_P(MediaPlayerTest, SeeksWhilePlaying)
{
    player->Play();
    ASSERT_TRUE(WaitFor(MediaEvent::Started));
    player->Seek(2000000000, true);
    ASSERT_TRUE(WaitFor(MediaEvent::Started));
    int64_t position = 0;
    ASSERT_TRUE(player->Position(position));
    EXPECT_GE(position, 2000000000);
    ExpectSecondHalf();
}

// A seek that does not play waits paused at the new place: nothing starts and no sound comes until
// the next play, which goes on from there.
TEST_P(MediaPlayerTest, SeeksAndWaitsPausedWhenAsked)
{
    player->Play();
    ASSERT_TRUE(WaitFor(MediaEvent::Started));
    player->Seek(2000000000, false);
    soundFrames = 0;
    // Half a second at least, and until the player tells the new place (a minute at most: a busy
    // machine may take long to get there).
    int64_t position = 0;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        host::MediaMessage message;
        while (player->Poll(message))
            EXPECT_NE(message.event, MediaEvent::Started);
        std::vector<int16_t> samples(2048);
        soundFrames += player->ReadAudio(samples.data(), samples.size() / 2);
        const auto waited = std::chrono::steady_clock::now() - start;
        const bool there = player->Position(position) && position >= 2000000000;
        if ((there && waited >= std::chrono::milliseconds(500)) || waited >= std::chrono::seconds(60))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(soundFrames, 0u) << "no sound while it waits";
    ASSERT_TRUE(player->Position(position));
    EXPECT_GE(position, 2000000000);
    EXPECT_LT(position, 2100000000);
    player->Play();
    ASSERT_TRUE(WaitFor(MediaEvent::Started));
    ASSERT_TRUE(WaitFor(MediaEvent::Ended));
    EXPECT_GT(soundFrames, 48000u / 2) << "the last second played";
}

// Paced by its reader (the game's sound rendered in step with its frames), the player plays on a
// clock the reader moves and keeps what it decodes until it is read: every sample of the three
// seconds arrives, the same however slow the machine or the reader is.
TEST_P(MediaPlayerTest, PacedByItsReaderGivesEverySampleOfTheSound)
{
    player->Close();
    host::SetMediaPacedByReader(true);
    std::string error;
    const bool opened = player->Open(clip.string(), error);
    host::SetMediaPacedByReader(false);
    ASSERT_TRUE(opened) << error;
    player->Play();

    // A game step's share of the sound at 60 steps a second.
    constexpr size_t kStep = 800;
    std::vector<int16_t> samples(kStep * 2);
    bool ended = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!ended && std::chrono::steady_clock::now() < giveUp) {
        player->AdvanceClock(kStep);
        // The step's sound is waited for, as the renderer does, until the player waits for the
        // clock again or ends.
        for (size_t got = 0; got < kStep && !ended && std::chrono::steady_clock::now() < giveUp;) {
            host::MediaMessage message;
            while (player->Poll(message)) {
                EXPECT_NE(message.event, MediaEvent::Error) << message.text;
                ended = ended || message.event == MediaEvent::Ended;
            }
            const size_t frames = player->ReadAudio(samples.data(), kStep - got);
            for (size_t i = 0; i < frames * 2; ++i)
                loudest = std::max(loudest, std::abs(int32_t{samples[i]}));
            got += frames;
            soundFrames += frames;
            if (frames == 0 && player->AwaitsClock())
                break;
            if (frames == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_TRUE(ended);
    // The clip holds 144 buffers of 1,000 frames; Vorbis's decoder gives one frame more at the end.
    EXPECT_EQ(soundFrames, GetParam() == TestVideoKind::OggTheora ? 144001u : 144000u);
    EXPECT_GT(loudest, 20000);
}

INSTANTIATE_TEST_SUITE_P(, MediaPlayerTest, ::testing::Values(TestVideoKind::RawAvi, TestVideoKind::OggTheora),
                         [](const ::testing::TestParamInfo<TestVideoKind>& info) {
                             return info.param == TestVideoKind::RawAvi ? "RawAvi" : "OggTheora";
                         });

TEST(MediaPlayer, RefusesFilesItCannotPlay)
{
    TempDir scratch("zv_media_bad");
    std::string error;
    const fs::path corrupt = scratch.Path() / "corrupt.avi";
    ASSERT_TRUE(MakeTestVideo(corrupt, TestVideoKind::Corrupt, error));
    WriteText(scratch.Path() / "empty.ogv", "");
    for (const fs::path& file : {scratch.Path() / "missing.avi", corrupt, scratch.Path() / "empty.ogv"}) {
        SCOPED_TRACE(file.string());
        std::unique_ptr<host::MediaPlayer> player = host::CreateMediaPlayer(error);
        ASSERT_NE(player, nullptr) << error;
        error.clear();
        EXPECT_FALSE(player->Open(file.string(), error));
        EXPECT_FALSE(error.empty());
        int32_t width = 0, height = 0;
        EXPECT_FALSE(player->FrameSize(width, height));
        host::MediaMessage message;
        EXPECT_FALSE(player->Poll(message));
    }
}

// A stream that declares frames larger than a game shows is refused at once, from its caps, before
// a decoder allocates for them.
TEST(MediaPlayer, RefusesFramesLargerThanAGameShows)
{
    TempDir scratch("zv_media_large");
    std::string error;
    const fs::path large = scratch.Path() / "large.ogv";
    ASSERT_TRUE(MakeTestVideo(large, TestVideoKind::TooLarge, error)) << error;
    std::unique_ptr<host::MediaPlayer> player = host::CreateMediaPlayer(error);
    ASSERT_NE(player, nullptr) << error;
    error.clear();
    EXPECT_FALSE(player->Open(large.string(), error));
    EXPECT_EQ(error, "its frames of 16400 x 16 are larger than a game shows (at most 16384 on a side and 16777216 "
                     "pixels)");
    int32_t width = 0, height = 0;
    EXPECT_FALSE(player->FrameSize(width, height));

    // The same player opens a video that fits afterwards.
    const fs::path small = scratch.Path() / "small.ogv";
    ASSERT_TRUE(MakeTestVideo(small, TestVideoKind::OggTheora, error)) << error;
    ASSERT_TRUE(player->Open(small.string(), error)) << error;
    ASSERT_TRUE(player->FrameSize(width, height));
    EXPECT_EQ(width, 160);
}

TEST(MediaPlayer, FramesFitUpToTheSideAndPixelLimits)
{
    const struct {
        int64_t width, height;
        bool fits;
    } cases[] = {
        {160, 120, true},  {16384, 1024, true}, {4096, 4096, true},  {16385, 1, false},
        {1, 16385, false}, {4097, 4096, false}, {8192, 8192, false}, {16000, 16000, false},
        {0, 10, false},    {10, -1, false},     {3840, 2160, true},  {7680, 4320, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(host::MediaFrameFits(c.width, c.height), c.fits);
    }
}
} // namespace
