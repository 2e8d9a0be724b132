// fontbake: renders the program's two built-in fonts (the default font and the debug font) from a
// monospaced TrueType font at build time, and writes them as C++ data: each page as a PNG file and
// its glyph table.
//
//     fontbake FONT.ttf DEBUGFONT.ttf OUTPUT.cpp

#include "support/GameFileBuilder_FontRender.h"

#include <png.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {
// libpng calls this with each run of encoded bytes. The io pointer is the vector that EncodePng
// gave to png_set_write_fn, so the PNG is built in memory.
void WriteToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

std::vector<uint8_t> EncodePng(const RenderedFont& font)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, where setjmp then returns nonzero.
    // The empty result is what Bake takes as a failure.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, WriteToVector, nullptr);
    png_set_IHDR(png, info, font.width, font.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t{font.width} * 4);
    for (uint32_t y = 0; y < font.height; ++y) {
        for (uint32_t x = 0; x < font.width; ++x) {
            const uint32_t texel = font.texels[size_t{y} * font.width + x];
            // The lowest byte of a texel is red and goes first: 0x80FFFFFF is written as FF FF FF
            // 80, white with an alpha of 0x80.
            for (int i = 0; i < 4; ++i)
                row[size_t{x} * 4 + i] = static_cast<uint8_t>(texel >> (8 * i));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Values that go into the descriptor as they are. size is the recorded size and not the one drawn,
// which Bake takes as points: the debug font is recorded as 10 and rendered at 9.
struct Baked {
    const char* symbol;
    const char* assetName;
    const char* faceName;
    int size;
    int bold;
    unsigned firstWord;
    unsigned last;
};

// Renders one font and appends its arrays and descriptor to out. It relies on an unnamed namespace
// being open in the output: the text closes it before g_NAME, so that the descriptor stands
// outside, and opens another for what follows, which main closes at the end.
bool Bake(std::ofstream& out, const std::string& file, const Baked& baked, float points)
{
    FontRenderRequest request;
    request.file = file;
    request.size = points;
    // The low 16 bits are the first character: 32 | 1 << 16 | 3 << 24 is 0x03010020, and the mask
    // leaves 32. The descriptor gets the whole word.
    request.first = baked.firstWord & 0xFFFF;
    request.last = baked.last;
    request.pageWidth = 256;
    RenderedFont font;
    std::string error;
    if (!RenderFontPage(request, font, error)) {
        std::fprintf(stderr, "fontbake: %s\n", error.c_str());
        return false;
    }
    const std::vector<uint8_t> png = EncodePng(font);
    if (png.empty()) {
        std::fprintf(stderr, "fontbake: cannot encode the page of %s\n", file.c_str());
        return false;
    }
    const std::string name = baked.symbol;
    out << "const uint8_t k" << name << "Png[] = {";
    for (size_t i = 0; i < png.size(); ++i)
        out << (i % 24 == 0 ? "\n    " : " ") << unsigned(png[i]) << ",";
    out << "\n};\nconst FontDescriptorGlyph k" << name << "Glyphs[] = {\n";
    for (const RenderedGlyph& g : font.glyphs)
        out << "    {{" << g.ch << ", " << g.x << ", " << g.y << ", " << g.w << ", " << g.h << ", " << g.shift << ", "
            << g.offset << ", 0}, nullptr},\n";
    out << "};\n} // namespace\n\nconst FontDescriptor g_" << name << " = {\"" << baked.assetName << "\", \""
        << baked.faceName << "\", " << baked.size << ", " << baked.bold << ", 0, " << baked.firstWord << "u, "
        << baked.last << ", 1.0f, 1.0f, " << font.glyphs.size() << ", k" << name << "Glyphs, k" << name
        << "Png, sizeof k" << name << "Png};\n\nnamespace {\n";
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: fontbake FONT.ttf DEBUGFONT.ttf OUTPUT.cpp\n");
        return 2;
    }
    std::ofstream out(argv[3]);
    out << "// Made by fontbake at build time: the pages and glyph tables of the built-in fonts.\n"
           "#include \"Files/Font/Font_Builtin.h\"\n\nnamespace {\n";
    // The default font: characters 32 to 127, size 11, bold, antialias 2, charset 1.
    if (!Bake(out, argv[1], {"BuiltinFont", "builtin", "Roboto Mono", 11, 1, 32u | 1u << 16 | 3u << 24, 127}, 11.0f))
        return 1;
    // The debug font: characters 32 to 136 (those the face has), size 10.
    if (!Bake(out, argv[2], {"DebugFont", "debug", "debug", 10, 0, 32u | 4u << 24, 136}, 9.0f))
        return 1;
    out << "} // namespace\n";
    return out.good() ? 0 : 1;
}
