// The debug overlay's audio panels draw through the drawing entries the runner fills: their lines
// and boxes arrive there, and nothing is drawn while an entry is empty.

#include "ALTestContext.h"
#include "Files/Sound/Audio_Debug.h"
#include "Files/Sound/Audio_SyncGroup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One recorded drawText call. The text is copied into a string, so it stays valid if the caller
// reuses its buffer. The third argument of the call is not kept.
struct PanelLine {
    int32_t x;
    int32_t y;
    uint32_t colour;
    std::string text;
};

struct PanelBox {
    float x1;
    float y1;
    float x2;
    float y2;
    uint32_t colour;
};

// The drawing lambdas capture nothing, so what they record has to live in globals. SetUp clears
// both lists, otherwise one test would see the lines of the one before.
std::vector<PanelLine> g_panelLines;
std::vector<PanelBox> g_panelBoxes;

// Replaces the drawing entries with recorders for each test and empties them afterwards, so no
// later test draws into these lists.
class AudioPanels : public testing::Test {
protected:
    void SetUp() override
    {
        g_panelLines.clear();
        g_panelBoxes.clear();
        g_AudioDebugDrawing = {
            .textWidth = [](const char*, int32_t n) { return 8 * n; },
            .drawText =
                [](int32_t x, int32_t y, uint32_t, uint32_t colour, const char* text) {
                    g_panelLines.push_back({x, y, colour, text});
                },
            .fillRect =
                [](float x1, float y1, float x2, float y2, uint32_t colour) {
                    g_panelBoxes.push_back({x1, y1, x2, y2, colour});
                },
        };
    }
    void TearDown() override { g_AudioDebugDrawing = AudioDebugDrawing{}; }

    static bool Drew(const std::string& text)
    {
        for (const PanelLine& line : g_panelLines)
            if (line.text == text)
                return true;
        return false;
    }
};

// Group -1 selects none, and the panel then writes just the count. The 0 requires that no sync
// group is left over from elsewhere.
TEST_F(AudioPanels, TheSyncPanelWithoutAGroupWritesTheCount)
{
    Audio_SetSyncDebugGroup(-1);
    Audio_DrawOverlays(AUDIO_OVERLAY_SYNC_GROUP);
    ASSERT_EQ(g_panelLines.size(), 1u);
    EXPECT_EQ(g_panelLines[0].text, "Audio Sync Count 0");
    EXPECT_EQ(g_panelLines[0].x, 10);
    EXPECT_EQ(g_panelLines[0].y, 100);
    EXPECT_TRUE(g_panelBoxes.empty());
}

// Nothing is mixed before drawing, so the source is still playing with its only buffer queued when
// the panel reads it.
TEST_F(AudioPanels, TheSourcesPanelListsAPlayingSourceWithItsQueuedBuffer)
{
    ALTestContext al;
    const std::vector<int16_t> samples(4800, 1000);
    ALuint buffer = 0;
    ALuint source = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), static_cast<ALsizei>(samples.size() * sizeof(int16_t)),
                 48000);
    alGenSources(1, &source);
    alSourceQueueBuffers(source, 1, &buffer);
    alSourcePlay(source);
    Audio_DrawOverlays(AUDIO_OVERLAY_SOURCES);

    EXPECT_TRUE(Drew("Audio Debug!"));
    EXPECT_TRUE(Drew("Active Sources"));
    // The source's line, below the two headings, starts with its name in white (playing).
    const PanelLine* nameLine = nullptr;
    // The line is found by its position, not its text, so a wrong name fails the comparison below
    // and not the search.
    for (const PanelLine& line : g_panelLines)
        if (line.x == 10 && line.y == 128)
            nameLine = &line;
    ASSERT_NE(nameLine, nullptr);
    EXPECT_EQ(nameLine->text, std::to_string(source));
    EXPECT_EQ(nameLine->colour, 0xFFFFFFFFu);
    // One box for the one queued buffer, 100 wide, on that line.
    ASSERT_FALSE(g_panelBoxes.empty());
    EXPECT_FLOAT_EQ(g_panelBoxes[0].y1, 128.0f);
    EXPECT_FLOAT_EQ(g_panelBoxes[0].x2 - g_panelBoxes[0].x1, 100.0f);
    EXPECT_FALSE(Drew("Audio Sync Count 0")); // the sync panel's bit is clear
}

// One empty entry turns off all panels. The sync panel draws only text, so it could still write
// its line without fillRect; the empty list shows that readiness is checked for the entries as a
// whole.
TEST_F(AudioPanels, NothingIsDrawnWithoutTheBitsOrTheDrawingEntries)
{
    ALTestContext al;
    Audio_SetSyncDebugGroup(-1);
    Audio_DrawOverlays(0);
    EXPECT_TRUE(g_panelLines.empty());

    g_AudioDebugDrawing.fillRect = nullptr;
    Audio_DrawOverlays(AUDIO_OVERLAY_SOURCES | AUDIO_OVERLAY_SYNC_GROUP);
    EXPECT_TRUE(g_panelLines.empty());
    EXPECT_FALSE(AudioDebugDrawing_Ready());
}

// Of 3000 characters 1023 arrive, which together with the terminating zero fill a buffer of 1024.
// The excess is dropped, not carried to a second line.
TEST_F(AudioPanels, ALongLineIsCutToTheLineBuffer)
{
    const std::string longText(3000, 'a');
    AudioDebug_Text(0, 0, 0, 0, "%s", longText.c_str());
    ASSERT_EQ(g_panelLines.size(), 1u);
    EXPECT_EQ(g_panelLines[0].text, longText.substr(0, 1023));
}

} // namespace
