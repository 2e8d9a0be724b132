// Feeds arbitrary bytes to font_add as a font file in the save area: the first byte picks the size
// (odd ones included), anti-aliasing, bold, italic and a page small enough that cells are reused;
// the second the character range; the rest is the file. A font that loads has its glyphs looked up
// (rasterised into the glyph cache), kerned, measured and drawn on a recording device, so a record,
// cell or bitmap bound the font code failed to keep shows as an overflow.

#include "Files/Font/Font_Main.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Fuzz_Input.h"
#include "Fuzz_SaveArea.h"
#include "support/RecordingDevice.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {
volatile int64_t s_sink;

constexpr float kSizes[8] = {12.0f, 7.5f, 24.0f, 1.0f, 0.0f, -3.0f, 1e20f, std::numeric_limits<float>::quiet_NaN()};
constexpr int32_t kRanges[4][2] = {{32, 127}, {0, 255}, {-5, 1000}, {200, 100}};
// Glyphs looked up, and characters put in the measured and drawn line, at most.
constexpr size_t kLookups = 512;

// Every glyph of the font looked up, a line of them measured with its kerning and drawn.
int64_t Exercise(CFontZV& font)
{
    int64_t sum = font.TextHeight("M");
    std::vector<uint32_t> line;
    for (const GlyphRecord* glyph : font.m_glyphs) {
        if (line.size() == kLookups)
            break;
        line.push_back(glyph->ch == 0 ? 'A' : glyph->ch);
        const GlyphRecord* found = font.GetGlyph(line.back());
        if (found == nullptr)
            continue;
        sum += found->x + found->y + found->w + found->h + found->shift + found->offset;
        for (int32_t k = 0; k < found->kerningCount; ++k)
            sum += found->Pairs()[k].amount;
        if (line.size() > 1)
            if (const KerningPair* pair = CFontZV::FindKerning(line[line.size() - 2], found))
                sum += pair->amount;
    }
    line.insert(line.end(), {'A', 'V', 0x25AF, 0x1F600, 0});
    sum += font.TextWidth(line.data(), 1.5f);
    sum += static_cast<int64_t>(font.TextWidthN(line.data(), static_cast<int32_t>(line.size()), 0.0f));
    font.Draw(3, 4, line.data(), 0xFFFFFF, 1.0f);
    font.DrawTransformed(10, 10, line.data(), 2.0f, -1.0f, 30.0f, 0x00FF00, 0.5f);
    return sum;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuietStdout();
    if (size < 2 || size > (1u << 20))
        return 0;
    const uint8_t options = data[0];
    const int32_t* range = kRanges[data[1] & 3];
    FuzzWriteFile(FuzzSaveArea("zv_font_file_fuzz") / "font.ttf", data + 2, size - 2);

    host::RecordingDevice device(64, 64);
    GR_D3D_StartOnDevice(&device);
    GR_SetOrthoView(0, 0, 64, 64, 0);
    g_FontAddAntialias = (options & 8) != 0;
    g_FontTexturePageSize = (options & 16) != 0 ? 32 : FONT_TEXTURE_PAGE_SIZE_DEFAULT;
    const int32_t index =
        Font_Add("font.ttf", kSizes[options & 7], (options & 32) != 0, (options & 64) != 0, range[0], range[1]);
    if (CFontZV* font = Font_Data(index)) {
        s_sink = Exercise(*font);
        Font_Delete(index);
    }
    Font_Shutdown();
    GR_Texture_FreeAll();
    GR_D3D_StopDevice();
    return 0;
}
