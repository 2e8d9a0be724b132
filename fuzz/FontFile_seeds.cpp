// Writes a seed corpus for font_file_fuzz, each file its option and range bytes and then a TrueType
// file from the tests' font writer: the sample font with 16- and 32-bit glyph offsets, without
// kerning or characters beyond 16 bits, and one that maps every Latin-1 character so that a small
// page reuses its cells: font_file_fuzz_seeds <directory>.

#include "Seed_File.h"
#include "support/TrueTypeWriter.h"

#include <string>
#include <vector>

namespace {
// Option bits of the target: 8 anti-aliased, 16 a small page.
std::vector<uint8_t> Input(uint8_t options, uint8_t range, const TrueTypeFont& font)
{
    std::vector<uint8_t> input{options, range};
    const std::vector<uint8_t> file = TrueTypeImage(font);
    input.insert(input.end(), file.begin(), file.end());
    return input;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string directory = SeedDirectoryArgument(argc, argv);
    if (directory.empty())
        return 2;
    const TrueTypeFont sample = SampleTrueTypeFont();
    TrueTypeFont longOffsets = sample;
    longOffsets.longOffsets = true;
    TrueTypeFont plain = sample;
    plain.kerning.clear();
    plain.characters.pop_back(); // U+1F600: only the 16-bit map remains
    TrueTypeFont latin1 = sample;
    latin1.characters.clear();
    for (uint32_t code = 32; code < 256; ++code)
        latin1.characters.push_back({code, static_cast<uint16_t>(1 + code % 5)});

    bool ok = SaveSeed(directory, "sample", Input(8, 0, sample));
    ok = SaveSeed(directory, "long_offsets", Input(8 | 16, 1, longOffsets)) && ok;
    ok = SaveSeed(directory, "plain_mono", Input(2, 2, plain)) && ok;
    ok = SaveSeed(directory, "latin1_small_page", Input(8 | 16, 1, latin1)) && ok;
    return SeedsWrittenStatus(ok, directory);
}
