// The video player's states and events over a fake media player: opening and its failures, the
// start, pause, seek and position, looping, the two frames from closing to "video_end", errors,
// and the frame copy.

#include "Files/IO/IO_AsyncRequest.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Files/Video/Video_Player.h"
#include "Host/Media/MediaPlayer.h"

#include "support/BuiltinHarness.h"
#include "support/FakeMediaPlayer.h"
#include "support/FileAreas.h"
#include "support/QueuedMaps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The "type" of every queued event map, which are then dropped.
std::vector<std::string> TakeQueuedTypes()
{
    // The types are read before the queue is dropped, as nothing would be left to read after it.
    // Since each call empties the queue, a later call in the same test sees only what was queued
    // in between.
    std::vector<std::string> types = QueuedMapTexts("type");
    Async_DropQueuedEvents();
    return types;
}

// The tests play the part of the media backend: they push messages into the fake behind
// g_fakePlayer, and Video_Update reads them and turns them into states and queued events.
class VideoPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The maker has to be in place before the first Video_Open. The two globals outlive a
        // test, so they are reset here: g_fakeOpenFails stays true after the last case of the
        // failed openings and would make the next test's opening fail too.
        host::SetMediaPlayerMaker(MakeFakeMediaPlayer);
        g_fakePlayersMade = 0;
        g_fakeOpenFails = false;
        FileAreas::Write(files.game / "clip.avi");
    }
    void TearDown() override
    {
        // The queue is emptied after the shutdown, so that nothing queued up to that point reaches
        // the next test.
        Video_Shutdown();
        Async_DropQueuedEvents();
        host::SetMediaPlayerMaker(nullptr);
    }

    // Opens the clip and lets the fake report the start.
    void OpenAndStart()
    {
        Video_Open("clip.avi");
        ASSERT_NE(g_fakePlayer, nullptr);
        g_fakePlayer->messages.push_back({host::MediaEvent::Started, {}});
        Video_Update();
        ASSERT_EQ(TakeQueuedTypes(), std::vector<std::string>{"video_start"});
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the clip's folder is
    // there for as long as a player can use it.
    FileAreas files;
};

TEST_F(VideoPlayerTest, NoPlayerAnswersItsDefaults)
{
    // -1 tells "no player" apart from the 0 that an opened video answers. Volume is the other
    // answer here that is not zero.
    EXPECT_EQ(Video_GetDrawStatus(), -1);
    EXPECT_EQ(Video_GetStatus(), 0.0);
    EXPECT_EQ(Video_GetVolume(), 1.0);
    EXPECT_EQ(Video_GetDuration(), 0.0);
    EXPECT_EQ(Video_GetPosition(), 0.0);
    EXPECT_EQ(Video_GetWidth(), 0.0);
    EXPECT_EQ(Video_GetFormat(), 0.0);
    uint8_t pixel[4] = {};
    EXPECT_FALSE(Video_CopyFrame(pixel, 1, 1));
}

TEST_F(VideoPlayerTest, OpensStartsPausesAndSeeks)
{
    Video_Open("clip.avi");
    ASSERT_NE(g_fakePlayer, nullptr);
    EXPECT_EQ(g_fakePlayer->path, (files.game / "clip.avi").string());
    // Opening already starts playback, without a call to Video_Resume. The status stays 1.0 until
    // a Started message has been read, and is 2.0 from then on.
    EXPECT_EQ(g_fakePlayer->plays, 1);
    EXPECT_EQ(Video_GetStatus(), 1.0);
    EXPECT_EQ(Video_GetDrawStatus(), 0);
    // 1280 x 720 until the stream reports its size.
    EXPECT_EQ(Video_GetWidth(), 1280.0);
    EXPECT_EQ(Video_GetHeight(), 720.0);
    EXPECT_EQ(Video_GetDuration(), 12500.0);

    g_fakePlayer->messages.push_back({host::MediaEvent::Started, {}});
    g_fakePlayer->width = 640;
    g_fakePlayer->height = 360;
    g_fakePlayer->frame.assign(size_t(640) * 360 * 4, 7);
    Video_Update();
    EXPECT_EQ(Video_GetStatus(), 2.0);
    EXPECT_EQ(Video_GetWidth(), 640.0);
    EXPECT_EQ(Video_GetHeight(), 360.0);
    EXPECT_EQ(TakeQueuedTypes(), std::vector<std::string>{"video_start"});

    // Pausing only asks the player. The test then reports the pause itself, and 3.0 is read after
    // Video_Update has handled that message.
    Video_Pause();
    EXPECT_EQ(g_fakePlayer->pauses, 1);
    g_fakePlayer->messages.push_back({host::MediaEvent::Paused, {}});
    Video_Update();
    EXPECT_EQ(Video_GetStatus(), 3.0);
    Video_Resume();
    // The first play came from the opening, the second from resuming.
    EXPECT_EQ(g_fakePlayer->plays, 2);

    // Positions are milliseconds on this side and nanoseconds in the player: 2000 becomes 2000 *
    // 1000000 = 2000000000, and the same factor is divided out again when the position is read.
    Video_SeekTo(2000);
    EXPECT_EQ(g_fakePlayer->seeks, std::vector<int64_t>{2000000000});
    g_fakePlayer->position = 2000000000;
    EXPECT_EQ(Video_GetPosition(), 2000.0);
}

TEST_F(VideoPlayerTest, ASecondOpenIsRefusedWhileOneIsLoaded)
{
    OpenAndStart();
    const std::vector<std::string> console = ConsoleOf([] { Video_Open("clip.avi"); });
    EXPECT_TRUE(Mentions(console, "Please close video player before attempting to play a new one")) << console[0];
    // The count shows that the second opening was refused before another player was made, and the
    // status that the running video was left alone.
    EXPECT_EQ(g_fakePlayersMade, 1);
    EXPECT_EQ(Video_GetStatus(), 2.0);
}

TEST_F(VideoPlayerTest, ClosingTakesTwoFramesThenQueuesTheEndAndAllowsANewVideo)
{
    OpenAndStart();
    Video_Close();
    EXPECT_EQ(Video_GetState(), VIDEO_ENDED);
    EXPECT_EQ(Video_GetStatus(), 0.0);
    Video_Update();
    EXPECT_EQ(Video_GetState(), VIDEO_CLOSED);
    // This must be read between the two updates, because the second one destroys the fake and sets
    // g_fakePlayer to null.
    EXPECT_EQ(g_fakePlayer->closes, 1);
    EXPECT_TRUE(TakeQueuedTypes().empty());
    Video_Update();
    EXPECT_EQ(Video_GetState(), VIDEO_RELEASED);
    EXPECT_EQ(g_fakePlayer, nullptr);
    EXPECT_EQ(TakeQueuedTypes(), std::vector<std::string>{"video_end"});
    EXPECT_EQ(Video_GetDrawStatus(), -1);
    // Controls of a released player do nothing; a new video opens.
    Video_Pause();
    Video_SeekTo(10);
    Video_Open("clip.avi");
    ASSERT_NE(g_fakePlayer, nullptr);
    EXPECT_EQ(g_fakePlayersMade, 2);
    EXPECT_EQ(Video_GetStatus(), 1.0);
}

TEST_F(VideoPlayerTest, ALoopingVideoStartsAgainInsteadOfEnding)
{
    OpenAndStart();
    Video_EnableLoop(1);
    EXPECT_EQ(Video_IsLooping(), 1.0);
    g_fakePlayer->messages.push_back({host::MediaEvent::Ended, {}});
    Video_Update();
    Video_Update();
    // Looping is a seek back to 0 on the same player. The second update is there because an ending
    // needs two of them to queue "video_end", so a wrongly ended video would show up below.
    EXPECT_EQ(g_fakePlayer->seeks, std::vector<int64_t>{0});
    EXPECT_EQ(Video_GetStatus(), 2.0);
    EXPECT_TRUE(TakeQueuedTypes().empty());

    // Not every value above zero switches looping on: 0.4 counts as off, while 1 counts as on.
    Video_EnableLoop(0.4);
    EXPECT_EQ(Video_IsLooping(), 0.0);
    g_fakePlayer->messages.push_back({host::MediaEvent::Ended, {}});
    Video_Update();
    Video_Update();
    EXPECT_EQ(TakeQueuedTypes(), std::vector<std::string>{"video_end"});
}

TEST_F(VideoPlayerTest, AnErrorEndsTheVideoWithItsReason)
{
    OpenAndStart();
    // The update runs inside the capture because it is the call that reads the message and prints
    // the reason.
    const std::vector<std::string> console = ConsoleOf([] {
        g_fakePlayer->messages.push_back({host::MediaEvent::Error, "Internal data stream error."});
        Video_Update();
    });
    EXPECT_TRUE(Mentions(console, "Video error: Internal data stream error."));
    EXPECT_EQ(Video_GetStatus(), 0.0);
    // One more update is enough, since the one that read the error already counts as the first of
    // the two closing frames.
    Video_Update();
    EXPECT_EQ(TakeQueuedTypes(), std::vector<std::string>{"video_end"});
}

TEST_F(VideoPlayerTest, AFailedOpeningFreesThePlayerWithoutEvents)
{
    struct Case {
        std::string name;
        bool openFails;
        std::string says;
    };
    // A file beside the two areas is outside them: refused as if missing, and so is a URL.
    const std::string outside = (files.root / "outside.avi").string();
    // The file really exists, so the refusal comes from where it lies and not from its absence.
    FileAreas::Write(outside);
    const Case cases[] = {
        {"missing.avi", false, "Video file not found: missing.avi"},
        {outside, false, "Video file not found: " + outside},
        {"https://example.com/clip.mp4", false, "Video file not found: https://example.com/clip.mp4"},
        {"clip.avi", true, "Video file clip.avi cannot be played: no decoder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_fakeOpenFails = c.openFails;
        const std::vector<std::string> console = ConsoleOf([&] { Video_Open(c.name.c_str()); });
        EXPECT_TRUE(Mentions(console, c.says));
        EXPECT_TRUE(Mentions(console, "Video player being freed"));
        EXPECT_EQ(g_fakePlayer, nullptr);
        EXPECT_EQ(Video_GetDrawStatus(), -1);
        EXPECT_EQ(Video_GetStatus(), 0.0);
        // A video that never opened must not report an end either, so an update after the failure
        // queues nothing.
        Video_Update();
        EXPECT_TRUE(TakeQueuedTypes().empty());
    }
}

TEST_F(VideoPlayerTest, TheFrameCopyStopsAtTheSmallerSize)
{
    OpenAndStart();
    g_fakePlayer->width = 2;
    g_fakePlayer->height = 1;
    g_fakePlayer->frame = {1, 2, 3, 4, 5, 6, 7, 8};
    // The source is one row of two pixels, 8 bytes, and the target has two rows, 16 bytes. The
    // 0xEE filling shows that the second row is not written.
    std::vector<uint8_t> larger(16, 0xEE);
    EXPECT_TRUE(Video_CopyFrame(larger.data(), 2, 2));
    EXPECT_EQ(larger, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
    std::vector<uint8_t> smaller(4, 0);
    EXPECT_TRUE(Video_CopyFrame(smaller.data(), 1, 1));
    EXPECT_EQ(smaller, (std::vector<uint8_t>{1, 2, 3, 4}));
    // The size is still 2 x 1 here, so it is the missing pixel data alone that makes the copy
    // answer false.
    g_fakePlayer->frame.clear();
    EXPECT_FALSE(Video_CopyFrame(smaller.data(), 1, 1));
}

TEST_F(VideoPlayerTest, WithoutSoundTheVolumeReadsOne)
{
    OpenAndStart();
    Video_SetVolume(0.25);
    Video_Update();
    // The 0.25 is not read back even with a running player and after an update; the answer is the
    // same as with no player.
    EXPECT_EQ(Video_GetVolume(), 1.0);
}
} // namespace
