// Speaker layouts: the channel order of each device format and the panning table's gains.

#include "ALTestContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
TEST(Speakers, LayoutsGiveTheirChannelOrder)
{
    struct Case {
        ALenum format;
        uint32_t channels;
        std::vector<int32_t> speakers;
    };
    const Case cases[] = {
        {AL_FORMAT_MONO16, 1, {SPEAKER_FRONT_CENTRE}},
        {AL_FORMAT_STEREO_FLOAT32, 2, {SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT}},
        {AL_FORMAT_QUAD16, 4, {SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT, SPEAKER_BACK_LEFT, SPEAKER_BACK_RIGHT}},
        {AL_FORMAT_51CHN32,
         6,
         {SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT, SPEAKER_FRONT_CENTRE, SPEAKER_LOW_FREQUENCY, SPEAKER_BACK_LEFT,
          SPEAKER_BACK_RIGHT}},
        {AL_FORMAT_61CHN16,
         7,
         {SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT, SPEAKER_FRONT_CENTRE, SPEAKER_LOW_FREQUENCY, SPEAKER_SIDE_LEFT,
          SPEAKER_SIDE_RIGHT, SPEAKER_BACK_CENTRE}},
        {AL_FORMAT_71CHN32,
         8,
         {SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT, SPEAKER_FRONT_CENTRE, SPEAKER_LOW_FREQUENCY, SPEAKER_SIDE_LEFT,
          SPEAKER_SIDE_RIGHT, SPEAKER_BACK_LEFT, SPEAKER_BACK_RIGHT}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.format);
        ALCdevice_struct device;
        device.format = c.format;
        SetupSpeakers(&device);
        EXPECT_EQ(device.channelCount, c.channels);
        for (uint32_t i = 0; i < c.channels; ++i)
            EXPECT_EQ(device.channelSpeaker[i], c.speakers[i]) << "channel " << i;
    }
}

// The table is indexed by panning row, then by speaker code, not by channel index. Row 0 is ahead,
// 128 right, 256 behind and 384 left. Stereo has no back speakers, so behind sounds the same as
// ahead, while 5.1 sends ahead to the centre alone and mono uses its one speaker in any row.
TEST(Speakers, PanningRowsOfTheLayouts)
{
    struct Case {
        ALenum format;
        uint32_t row;
        std::vector<std::pair<int32_t, float>> gains; // every other speaker has 0
    };
    const Case cases[] = {
        {AL_FORMAT_STEREO16, 0, {{SPEAKER_FRONT_LEFT, kHalfRoot2}, {SPEAKER_FRONT_RIGHT, kHalfRoot2}}},
        {AL_FORMAT_STEREO16, 128, {{SPEAKER_FRONT_RIGHT, 1.0f}}},
        {AL_FORMAT_STEREO16, 384, {{SPEAKER_FRONT_LEFT, 1.0f}}},
        {AL_FORMAT_STEREO16, 256, {{SPEAKER_FRONT_LEFT, kHalfRoot2}, {SPEAKER_FRONT_RIGHT, kHalfRoot2}}},
        {AL_FORMAT_QUAD16, 0, {{SPEAKER_FRONT_LEFT, kHalfRoot2}, {SPEAKER_FRONT_RIGHT, kHalfRoot2}}},
        {AL_FORMAT_QUAD16, 256, {{SPEAKER_BACK_LEFT, kHalfRoot2}, {SPEAKER_BACK_RIGHT, kHalfRoot2}}},
        {AL_FORMAT_51CHN16, 0, {{SPEAKER_FRONT_CENTRE, 1.0f}}},
        {AL_FORMAT_MONO16, 200, {{SPEAKER_FRONT_CENTRE, 1.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.format << std::dec << " row " << c.row);
        ALCdevice_struct device;
        device.format = c.format;
        SetupSpeakers(&device);
        // Going through all speaker codes also catches gain given to a speaker the layout lacks,
        // since codes not listed in the case must be 0.
        for (int32_t speaker = 0; speaker < kSpeakerCodes; ++speaker) {
            float expected = 0.0f;
            for (const auto& [s, g] : c.gains)
                if (s == speaker)
                    expected = g;
            EXPECT_NEAR(device.panningTable[c.row][speaker], expected, 1e-6f) << "speaker " << speaker;
        }
    }
}

// The squares of a row's gains add up to 1, so a source keeps its loudness as it moves around the
// listener. Between two speakers that means 0.7071 each (0.5 + 0.5), where gains of 0.5 each would
// drop the power to 0.5.
TEST(Speakers, EveryRowKeepsItsPower)
{
    for (ALenum format : {AL_FORMAT_STEREO16, AL_FORMAT_QUAD16, AL_FORMAT_51CHN16, AL_FORMAT_71CHN16}) {
        ALCdevice_struct device;
        device.format = format;
        SetupSpeakers(&device);
        for (uint32_t row = 0; row < 512; ++row) {
            float power = 0.0f;
            for (float g : device.panningTable[row])
                power += g * g;
            ASSERT_NEAR(power, 1.0f, 1e-5f) << std::hex << format << std::dec << " row " << row;
        }
    }
}

// The text is a comma-separated list of name=degrees. Spaces are ignored, and both short and long
// names are accepted. A bad entry is reported and skipped without stopping the rest, so here only
// the left speaker moves.
TEST(Speakers, LayoutTextMovesSpeakersAndReportsUnknownNames)
{
    float angles[2] = {-1.5707964f, 1.5707964f};
    int32_t speakers[2] = {SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT};
    const std::string printed = PrintedBy(
        [&] { ParseSpeakerLayoutText("layout", " fl = -20 , top=10, front-right=200", angles, speakers, 2); });
    EXPECT_NE(printed.find("Unknown speaker for layout: \"top\"\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Invalid angle for speaker \"front-right\": 200\n"), std::string::npos) << printed;
    // Angles are given in degrees and stored in radians: -20 becomes about -0.349.
    EXPECT_NEAR(angles[0], -20.0f * 3.1415927f / 180.0f, 1e-6f);
    EXPECT_FLOAT_EQ(angles[1], 1.5707964f);

    // Moving the right speaker past the left one sorts the two.
    ParseSpeakerLayoutText("layout", "fr=-100", angles, speakers, 2);
    EXPECT_EQ(speakers[0], SPEAKER_FRONT_RIGHT);
    EXPECT_EQ(speakers[1], SPEAKER_FRONT_LEFT);
}

// With no value set for a key, each lookup returns the caller's default unchanged, with or without
// a section name. The test relies on none of these keys being configured.
TEST(Speakers, ConfigurationLookupAnswersDefaults)
{
    EXPECT_STREQ(GetConfigValue(nullptr, "layout", ""), "");
    EXPECT_EQ(GetConfigValueInt(nullptr, "frequency", 44100), 44100);
    EXPECT_EQ(GetConfigValueFloat("general", "gain", 0.25f), 0.25f);
    EXPECT_TRUE(GetConfigValueBool(nullptr, "hrtf", true));
}

} // namespace
