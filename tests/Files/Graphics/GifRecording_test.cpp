// The GIF recorder built-ins on the headless device: frames copied from a surface on the fixed
// palette or quantised, written to a file in the save area or to a buffer, and read back with
// giflib.

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Buffer.h"
#include "Files/Function/Function_Misc_Family.h"
#include "Files/Function/Function_Misc.h"
#include "Files/Graphics_API/GraphicsFixture.h"
#include "Files/Graphics_API/Graphics_Surface.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"
#include "support/BuiltinHarness.h"
#include "support/FileAreas.h"
#include "support/GifDecode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {
// Both sizes divide by three, so the picture splits into exact blocks of 40 x 32 pixels and the
// ramp starts at row 64. A size that did not divide would let the block index in SourceRgb run
// past its table.
constexpr int kWidth = 120, kHeight = 96;

// Six flat blocks over the top two thirds, a grey ramp along the bottom third (0xRRGGBB).
uint32_t SourceRgb(int x, int y)
{
    static const uint32_t kBlocks[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x20A0E0, 0x603010};
    if (y >= 2 * kHeight / 3) {
        // Dividing by kWidth - 1 makes the ramp reach both ends: 0 at x = 0 and 255 at x = 119.
        const auto grey = static_cast<uint32_t>(x * 255 / (kWidth - 1));
        return grey << 16 | grey << 8 | grey;
    }
    // Here y is below 64, so the row is 0 or 1 and the index stays within 0 to 5. For example (50,
    // 40) gives 1 * 3 + 1 = 4, the colour 0x20A0E0.
    return kBlocks[(y / (kHeight / 3)) * 3 + x / (kWidth / 3)];
}

uint32_t Channel(uint32_t rgb, int shift)
{
    return (rgb >> shift) & 0xFF;
}

// Sums the absolute differences of the three channels, so the result runs from 0 to 765. The casts
// to int come before the subtraction because unsigned values would wrap when b is the larger.
int Difference(uint32_t a, uint32_t b)
{
    return std::abs(static_cast<int>(Channel(a, 16)) - static_cast<int>(Channel(b, 16))) +
           std::abs(static_cast<int>(Channel(a, 8)) - static_cast<int>(Channel(b, 8))) +
           std::abs(static_cast<int>(Channel(a, 0)) - static_cast<int>(Channel(b, 0)));
}

// The colour the fixed palette gives a source colour: each channel's level centre.
uint32_t PaletteRgb(uint32_t rgb)
{
    // Picks one of the equal steps, then takes its middle. With 8 levels, 255 falls in step 7 and
    // becomes 7.5 * 255 / 8 = 239, while 0 becomes 15; with 4 levels they become 223 and 31. Pure
    // red therefore comes back as (239, 15, 31).
    const auto level = [](uint32_t value, uint32_t levels) {
        const uint32_t step = value * levels / 256;
        return static_cast<uint32_t>((step + 0.5) * 255 / levels);
    };
    return level(Channel(rgb, 16), 8) << 16 | level(Channel(rgb, 8), 8) << 8 | level(Channel(rgb, 0), 4);
}

// A file that cannot be opened gives an empty vector, so a missing recording shows up as a failure
// in Decode.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class GifRecording : public GlGraphics {
protected:
    void SetUp() override
    {
        GlGraphics::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it must be checked
        // before anything here uses the device.
        if (HasFatalFailure())
            return;
        // The built-ins are registered only when a lookup fails, since an earlier test in the same
        // process may already have added them.
        int32_t id = -1;
        if (!Function_Find("gif_open", &id))
            InitMiscGifFunctions();
        if (!Function_Find("buffer_create", &id))
            InitBufferFunctions();
        m_surface = GR_Surface_Create(kWidth, kHeight, -1);
        std::vector<uint8_t> pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Pixels go in row by row as R, G, B, A bytes with full alpha, the layout the
                // texture write below is given.
                const uint32_t rgb = SourceRgb(x, y);
                pixels.insert(pixels.end(),
                              {static_cast<uint8_t>(Channel(rgb, 16)), static_cast<uint8_t>(Channel(rgb, 8)),
                               static_cast<uint8_t>(Channel(rgb, 0)), 0xFF});
            }
        GR_D3D_WriteTexturePixels(pixels.data(), GR_Texture_GetTexture(GR_Surface_GetTexture(m_surface)), 0, 0, kWidth,
                                  kHeight);
    }
    void TearDown() override
    {
        // Recordings left open are finished into buffers so the next test starts from id 0.
        for (int id = 0; id < 8; ++id)
            CallBuiltin("gif_save_buffer", {id});
        // This has to follow the loop above, because each recording it finishes leaves its bytes
        // in a new buffer.
        FreeAllBuffers();
        GR_Surface_FreeAll();
        GlGraphics::TearDown();
    }
    // Runs a built-in that must raise no script error and returns its number. The message may use
    // errors.front() because gtest evaluates it only when the check fails, which is when the list
    // has an entry. Tests that expect an error use CallBuiltin directly.
    static double Call(const char* name, const std::vector<BuiltinArg>& args)
    {
        BuiltinCall call = CallBuiltin(name, args);
        EXPECT_TRUE(call.errors.empty()) << name << ": " << call.errors.front();
        return call.Number();
    }
    static zvtest::DecodedGif Decode(const std::vector<uint8_t>& bytes)
    {
        zvtest::DecodedGif gif;
        std::string error;
        EXPECT_TRUE(zvtest::DecodeGif(bytes, gif, error)) << error;
        return gif;
    }

    int32_t m_surface = -1;
};

// Records the same surface three times with different delays and palette modes. A last argument of
// 0 selects the fixed palette; 1, or leaving it out, selects the learnt one, so frames 1 and 2
// must meet the same limits.
TEST_F(GifRecording, ThreeFramesSaveToAFileThatDecodesBack)
{
    FileAreas areas;
    ASSERT_EQ(Call("gif_open", {kWidth, kHeight}), 0);
    EXPECT_EQ(Call("gif_add_surface", {0, m_surface, 5, 0, 0, 0}), 0); // the fixed palette
    EXPECT_EQ(Call("gif_add_surface", {0, m_surface, 10}), 0);         // quantised
    EXPECT_EQ(Call("gif_add_surface", {0, m_surface, 250, 0, 0, 1}), 0);
    EXPECT_EQ(Call("gif_save", {0, "rec.gif"}), 0);

    const zvtest::DecodedGif gif = Decode(ReadFile(areas.save / "rec.gif"));
    EXPECT_EQ(gif.width, kWidth);
    EXPECT_EQ(gif.height, kHeight);
    // This is fatal because the loops below index three frames.
    ASSERT_EQ(gif.frames.size(), 3u);
    const int delays[3] = {5, 10, 250};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const zvtest::DecodedGifFrame& frame = gif.frames[i];
        EXPECT_EQ(frame.width, kWidth);
        EXPECT_EQ(frame.height, kHeight);
        EXPECT_EQ(frame.delay, delays[i]);
        EXPECT_TRUE(frame.loopsForever);
        EXPECT_EQ(frame.palette.size(), 256u * 3);
    }
    // The fixed palette is predictable, so frame 0 must match PaletteRgb exactly at each pixel,
    // with no tolerance.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(gif.frames[0].Rgb(x, y), PaletteRgb(SourceRgb(x, y))) << x << "," << y;
    // The learnt palette follows the picture closely, far closer than the fixed one does.
    int means[3] = {};
    for (size_t i = 0; i < 3; ++i) {
        int worst = 0, total = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int difference = Difference(gif.frames[i].Rgb(x, y), SourceRgb(x, y));
                worst = std::max(worst, difference);
                total += difference;
            }
        // Integer division rounds down, so an average of 3.9 still counts as 3 and passes the
        // limit below.
        means[i] = total / (kWidth * kHeight);
        if (i > 0) {
            EXPECT_LE(worst, 32) << "frame " << i;
            EXPECT_LE(means[i], 3) << "frame " << i;
        }
    }
    // With a learnt mean of 3 the fixed palette must average at least 12. The red block alone is
    // off by 16 + 15 + 31 = 62 per pixel.
    EXPECT_GT(means[0], 2 * means[1] + 5);
}

TEST_F(GifRecording, SaveBufferHandsTheGifToTheCaller)
{
    ASSERT_EQ(Call("gif_open", {kWidth, kHeight, 0xFFFFFF}), 0);
    // A second recording stays open while the first is saved, which shows that ids are separate
    // and that id 0 is reused later although 1 is still taken.
    ASSERT_EQ(Call("gif_open", {kWidth, kHeight}), 1);
    EXPECT_EQ(Call("gif_add_surface", {0, m_surface, 7, 0, 0, 0}), 0);
    const auto buffer = static_cast<int32_t>(Call("gif_save_buffer", {0}));
    ASSERT_GE(buffer, 0);
    IBuffer* bytes = GetIBuffer(buffer);
    ASSERT_NE(bytes, nullptr);
    // Only m_UsedSize bytes belong to the GIF, so the copy stops there.
    const std::vector<uint8_t> data(bytes->m_pData, bytes->m_pData + bytes->m_UsedSize);
    ASSERT_GE(data.size(), 6u);
    EXPECT_EQ(std::string(data.begin(), data.begin() + 3), "GIF");
    const zvtest::DecodedGif gif = Decode(data);
    // The background is a palette index, not a colour. White takes the top level in each channel,
    // 7, 7 and 3, which sets all eight bits and gives 255.
    EXPECT_EQ(gif.background, 255);
    ASSERT_EQ(gif.frames.size(), 1u);
    EXPECT_EQ(gif.frames[0].delay, 7);
    // The slot is free again; the saved id is no longer a recording.
    EXPECT_EQ(Call("gif_open", {kWidth, kHeight}), 0);
    // Ids that were never opened answer -1 without a script error, which Call also checks.
    EXPECT_EQ(Call("gif_save_buffer", {5}), -1);
    EXPECT_EQ(Call("gif_add_surface", {7, m_surface, 1}), -1);
}

TEST_F(GifRecording, RecordingsNeverSavedGoAtGameEnd)
{
    ASSERT_EQ(Call("gif_open", {kWidth, kHeight}), 0);
    ASSERT_EQ(Call("gif_open", {kWidth, kHeight}), 1);
    // Only recording 1 gets a frame, so the discard is tried on an empty recording and on one with
    // content.
    EXPECT_EQ(Call("gif_add_surface", {1, m_surface, 3}), 0);
    Gif_DiscardOpenRecordings();
    EXPECT_EQ(Call("gif_save_buffer", {0}), -1);
    EXPECT_EQ(Call("gif_save_buffer", {1}), -1);
    EXPECT_EQ(Call("gif_open", {kWidth, kHeight}), 0) << "every slot is free again";
    Gif_DiscardOpenRecordings();
}

TEST_F(GifRecording, PixelsFromOutsideTheSurfaceStayBackgroundOrBlack)
{
    ASSERT_EQ(Call("gif_open", {kWidth, kHeight, 0xFFFFFF}), 0);
    // The offset is 112, so surface columns 112 to 119 land in frame columns 0 to 7 and column 8
    // is the first with no source.
    const int offset = kWidth - 8; // only the surface's last eight columns land in the frame
    EXPECT_EQ(Call("gif_add_surface", {0, m_surface, 1, offset, 0, 0}), 0);
    EXPECT_EQ(Call("gif_add_surface", {0, m_surface, 1, offset, 0, 1}), 0);
    const auto buffer = static_cast<int32_t>(Call("gif_save_buffer", {0}));
    IBuffer* bytes = GetIBuffer(buffer);
    ASSERT_NE(bytes, nullptr);
    const zvtest::DecodedGif gif = Decode({bytes->m_pData, bytes->m_pData + bytes->m_UsedSize});
    ASSERT_EQ(gif.frames.size(), 2u);
    for (const int x : {0, 7})
        EXPECT_EQ(gif.frames[0].Rgb(x, 0), PaletteRgb(SourceRgb(offset + x, 0)));
    for (const int x : {8, kWidth - 1}) {
        // On the fixed palette the uncovered pixels keep the white background's index; in the
        // quantised frame they come out black, within a small tolerance because that palette is
        // learnt.
        EXPECT_EQ(gif.frames[0].indices[static_cast<size_t>(x)], 255);
        EXPECT_LE(Difference(gif.frames[1].Rgb(x, 0), 0x000000), 6);
    }
    EXPECT_LE(Difference(gif.frames[1].Rgb(0, 0), SourceRgb(offset, 0)), 24);
}

TEST_F(GifRecording, BadRequestsAnswerMinusOne)
{
    FileAreas areas;
    // CallBuiltin is used here because the script error is part of the expected answer, and Call
    // would fail the test on it.
    BuiltinCall noSize = CallBuiltin("gif_open", {10});
    EXPECT_EQ(noSize.Number(), -1);
    ASSERT_EQ(noSize.errors.size(), 1u);
    EXPECT_EQ(noSize.errors[0], "gif_open: must specify dimensions for gif");
    // Zero, negative and too large sizes are refused quietly: GIF stores each dimension in 16
    // bits, so 70000 does not fit.
    for (const auto& [width, height] : {std::pair{0, 10}, {10, -1}, {70000, 10}})
        EXPECT_EQ(Call("gif_open", {width, height}), -1) << width << "x" << height;

    ASSERT_EQ(Call("gif_open", {20, 20}), 0);
    EXPECT_EQ(Call("gif_add_surface", {0, 999, 1}), -1);
    EXPECT_EQ(Call("gif_add_surface", {-1, m_surface, 1}), -1);
    // A 20 x 20 frame has 400 pixels, too few to learn a palette from. The same frame is accepted
    // with the fixed palette below, so the limit belongs to quantising and not to the recording.
    BuiltinCall small = CallBuiltin("gif_add_surface", {0, m_surface, 1});
    EXPECT_EQ(small.Number(), -1);
    ASSERT_EQ(small.errors.size(), 1u);
    EXPECT_EQ(small.errors[0], "Gif too small");
    EXPECT_EQ(Call("gif_add_surface", {0, m_surface, 1, 0, 0, 0}), 0);

    // A file outside the save area is refused, and the recording is gone all the same.
    const std::filesystem::path outside = areas.root / "outside.gif";
    EXPECT_EQ(Call("gif_save", {0, outside.c_str()}), -1);
    EXPECT_FALSE(std::filesystem::exists(outside));
    // The name is a good one this time, so the -1 comes from the recording having been dropped by
    // the refused save.
    EXPECT_EQ(Call("gif_save", {0, "again.gif"}), -1);
}

TEST_F(GifRecording, SmallQuantisedFramesStillLearn)
{
    // 512 pixels give 17 samples: fewer than one per learning cycle.
    ASSERT_EQ(Call("gif_open", {32, 16}), 0);
    EXPECT_EQ(Call("gif_add_surface", {0, m_surface, 1}), 0);
    const auto buffer = static_cast<int32_t>(Call("gif_save_buffer", {0}));
    IBuffer* bytes = GetIBuffer(buffer);
    ASSERT_NE(bytes, nullptr);
    const zvtest::DecodedGif gif = Decode({bytes->m_pData, bytes->m_pData + bytes->m_UsedSize});
    ASSERT_EQ(gif.frames.size(), 1u);
    // The 32 x 16 frame lies wholly inside the 40 x 32 red block, so red is the only colour to
    // learn. The limit is looser than for the full picture.
    EXPECT_LE(Difference(gif.frames[0].Rgb(0, 0), 0xFF0000), 48);
}
} // namespace
