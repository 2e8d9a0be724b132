// Feeds arbitrary bytes to the "FONT" chunk loader as a whole game file: the first byte picks the
// record layout (format 16 or 17), the rest is the chunk body, whose offsets point anywhere into the
// data. Every font kept is then read whole (glyph records and their kerning pairs) and measured, so
// a bound the loader failed to check shows as an overflow.

#include "Files/Font/Font_Main.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Files/GameFile/GameFile_General.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {
volatile uint32_t s_sink;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    std::vector<uint8_t> file(data, data + size);
    g_GeneralSettings.formatVersion = (file[0] & 1) != 0 ? 16 : 17;
    Form_BeginLoad(file.data(), static_cast<uint32_t>(file.size()));
    const auto size32 = static_cast<uint32_t>(file.size());
    Font_Load({file.data(), size32, file.data() + 1, size32 - 1});
    uint32_t sum = 0;
    const uint32_t text[] = {'A', 'V', 'a', 0x25AF, 0x10000, 0};
    for (int32_t i = 0; i < Font_Count(); ++i) {
        CFontZV* font = Font_Data(i);
        if (font == nullptr)
            continue;
        sum += static_cast<uint32_t>(std::strlen(font->GetName()) + std::strlen(Font_GetName(i)));
        for (const GlyphRecord* glyph : font->m_glyphs) {
            if (glyph == nullptr)
                continue;
            sum += glyph->ch + static_cast<uint32_t>(glyph->w + glyph->h + glyph->shift);
            for (int32_t k = 0; k < glyph->kerningCount; ++k)
                sum += static_cast<uint32_t>(glyph->Pairs()[k].amount);
            if (CFontZV::FindKerning('A', glyph) != nullptr)
                ++sum;
        }
        sum += static_cast<uint32_t>(font->TextWidth(text, 1.0f)) + static_cast<uint32_t>(font->TextHeight("M"));
    }
    s_sink = sum;
    Font_Shutdown();
    return 0;
}
