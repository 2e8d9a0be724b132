/*
 * Turns a TrueTypeFont description into the bytes of a font file. TrueTypeImage builds each table
 * in a Table buffer, keeps them in a map by tag, then writes the directory and the padded tables
 * and patches the file's check sum last. GlyphTable has to run before "loca" and "maxp" are
 * filled, since it yields the glyph offsets and the largest counts. GlyphBox supplies the bounds
 * that several tables repeat and must agree on. The character and kerning tables sort copies, so
 * the caller's lists may be in any order.
 */
#include "support/TrueTypeWriter.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <utility>

namespace {
// Big-endian fields, as every table holds them.
class Table {
public:
    void U8(uint8_t value) { m_bytes.push_back(value); }
    // Keeps the low 16 bits only, so a larger value wraps silently: 0x12345 is stored as 23 45.
    void U16(uint32_t value)
    {
        U8(static_cast<uint8_t>(value >> 8));
        U8(static_cast<uint8_t>(value));
    }
    void U32(uint32_t value)
    {
        U16(value >> 16);
        U16(value & 0xFFFF);
    }
    void I16(int32_t value) { U16(static_cast<uint16_t>(value)); }
    void Zeros(size_t count) { m_bytes.insert(m_bytes.end(), count, 0); }
    void Tag(const char* tag) { m_bytes.insert(m_bytes.end(), tag, tag + 4); }
    void Bytes(const std::vector<uint8_t>& bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
    // The outer modulo makes an aligned size add nothing: for a multiple of 4, size 6 adds 2 bytes
    // and size 8 adds 4 % 4 = 0.
    void PadTo(size_t multiple) { Zeros((multiple - m_bytes.size() % multiple) % multiple); }
    // Overwrites four bytes that were written earlier; the buffer does not grow, so at + 3 must
    // lie inside it.
    void PutU32At(size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    }
    size_t Size() const { return m_bytes.size(); }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

struct Box {
    // Starts inside out, so the first point sets all four edges and xMin > xMax means that none
    // has come in.
    int32_t xMin = INT32_MAX, yMin = INT32_MAX, xMax = INT32_MIN, yMax = INT32_MIN;
    bool Empty() const { return xMin > xMax; }
    void Add(int32_t x, int32_t y)
    {
        xMin = std::min(xMin, x);
        yMin = std::min(yMin, y);
        xMax = std::max(xMax, x);
        yMax = std::max(yMax, y);
    }
    void Add(const Box& other, int32_t dx, int32_t dy)
    {
        // An empty box holds the INT32 limits; moving those could overflow and would spoil the
        // sum.
        if (!other.Empty()) {
            Add(other.xMin + dx, other.yMin + dy);
            Add(other.xMax + dx, other.yMax + dy);
        }
    }
};

// The bounding box of a glyph, its components' included.
Box GlyphBox(const TrueTypeFont& font, uint16_t index, int depth = 0)
{
    Box box;
    // The depth limit ends a composite glyph that contains itself, directly or through others. An
    // index beyond the font adds nothing.
    if (index >= font.glyphs.size() || depth > 8)
        return box;
    const TrueTypeGlyph& glyph = font.glyphs[index];
    // Off-curve control points count too, so the box can be larger than the drawn curve.
    for (const auto& contour : glyph.contours)
        for (const TrueTypePoint& point : contour)
            box.Add(point.x, point.y);
    for (const TrueTypeComponent& component : glyph.components)
        box.Add(GlyphBox(font, component.glyph, depth + 1), component.dx, component.dy);
    return box;
}

// The logarithm rounded down, for the binary search fields of the directory, "cmap" and "kern": 5
// gives 2, since 4 fits and 8 does not. 0 and 1 both give 0.
uint32_t Log2(uint32_t value)
{
    uint32_t log = 0;
    while ((2u << log) <= value)
        ++log;
    return log;
}

// The largest values met in a single glyph, not totals over the font; the composite counts are
// sums over the components of one glyph. They end up in "maxp".
struct Sizes {
    uint32_t points = 0, contours = 0, compositePoints = 0, compositeContours = 0, components = 0;
    bool composite = false;
};

// "glyf" and the offsets of its glyphs (one more than there are glyphs), and the largest counts.
Table GlyphTable(const TrueTypeFont& font, std::vector<uint32_t>& offsets, Sizes& sizes)
{
    Table glyf;
    for (size_t i = 0; i < font.glyphs.size(); ++i) {
        // Recorded before the test for emptiness, so a glyph without an outline shares its offset
        // with the next entry. Two equal neighbours in "loca" tell a reader that the glyph has no
        // data.
        offsets.push_back(static_cast<uint32_t>(glyf.Size()));
        const TrueTypeGlyph& glyph = font.glyphs[i];
        const Box box = GlyphBox(font, static_cast<uint16_t>(i));
        if (box.Empty())
            continue;
        // -1 marks a composite glyph; components win when a glyph also has contours.
        glyf.I16(glyph.components.empty() ? static_cast<int32_t>(glyph.contours.size()) : -1);
        glyf.I16(box.xMin);
        glyf.I16(box.yMin);
        glyf.I16(box.xMax);
        glyf.I16(box.yMax);
        if (!glyph.components.empty()) {
            sizes.composite = true;
            sizes.components = std::max<uint32_t>(sizes.components, static_cast<uint32_t>(glyph.components.size()));
            uint32_t points = 0, contours = 0;
            for (size_t c = 0; c < glyph.components.size(); ++c) {
                const TrueTypeComponent& component = glyph.components[c];
                constexpr uint32_t kWordArguments = 0x0001, kOffsets = 0x0002, kMore = 0x0020;
                // The arguments are 16-bit words and mean offsets, not point numbers; the last
                // flag announces another component. Two components get 0x23 and then 0x03.
                glyf.U16(kWordArguments | kOffsets | (c + 1 < glyph.components.size() ? kMore : 0));
                glyf.U16(component.glyph);
                glyf.I16(component.dx);
                glyf.I16(component.dy);
                if (component.glyph < font.glyphs.size())
                    for (const auto& contour : font.glyphs[component.glyph].contours) {
                        points += static_cast<uint32_t>(contour.size());
                        ++contours;
                    }
            }
            sizes.compositePoints = std::max(sizes.compositePoints, points);
            sizes.compositeContours = std::max(sizes.compositeContours, contours);
        } else {
            // The format stores the index of each contour's last point, counted through the whole
            // glyph: two contours of 4 points give 3 and 7.
            uint32_t end = 0;
            for (const auto& contour : glyph.contours) {
                end += static_cast<uint32_t>(contour.size());
                glyf.U16(end - 1);
            }
            sizes.points = std::max(sizes.points, end);
            sizes.contours = std::max<uint32_t>(sizes.contours, static_cast<uint32_t>(glyph.contours.size()));
            glyf.U16(0); // no instructions
            // Every coordinate a 16-bit change from the point before.
            for (const auto& contour : glyph.contours)
                for (const TrueTypePoint& point : contour)
                    glyf.U8(point.onCurve ? 1 : 0);
            // All x changes come first, then all y changes. The previous value carries over from
            // one contour to the next: the sample box has x values 50, 50, 450, 450, 100, written
            // as 50, 0, 400, 0, -350.
            for (const bool horizontal : {true, false}) {
                int32_t previous = 0;
                for (const auto& contour : glyph.contours)
                    for (const TrueTypePoint& point : contour) {
                        const int32_t value = horizontal ? point.x : point.y;
                        glyf.I16(value - previous);
                        previous = value;
                    }
            }
        }
        // Keeps the offsets even, so that halving them for 16-bit "loca" entries loses no bit.
        glyf.PadTo(4);
    }
    // A glyph's length is the next entry minus its own, so the last glyph needs this closing one.
    offsets.push_back(static_cast<uint32_t>(glyf.Size()));
    return glyf;
}

// Writes a format 4 subtable for 16-bit codes and, when some code does not fit there, a format 12
// one with all characters. Both need ascending codes because readers search them by halves.
// Duplicates are not merged, so a code should be given once.
Table CharacterMap(const TrueTypeFont& font)
{
    std::vector<TrueTypeCharacter> characters = font.characters;
    std::sort(characters.begin(), characters.end(),
              [](const TrueTypeCharacter& a, const TrueTypeCharacter& b) { return a.code < b.code; });
    std::vector<TrueTypeCharacter> narrow;
    // 0xFFFF is left out as well, because the closing segment of format 4 owns that code.
    for (const TrueTypeCharacter& c : characters)
        if (c.code < 0xFFFF)
            narrow.push_back(c);
    const bool wide = narrow.size() < characters.size();

    // Format 4: a segment for each character, then the closing one.
    Table format4;
    const auto segments = static_cast<uint32_t>(narrow.size() + 1);
    // Twice the largest power of two that is not above the segment count. Six narrow characters
    // make 7 segments: the range is 2 << 2 = 8, the selector Log2(4) = 2 and the rest 14 - 8 = 6.
    const uint32_t searchRange = 2u << Log2(segments);
    format4.U16(4);
    // 16 bytes of fixed fields, then four 16-bit arrays with an entry for each segment.
    format4.U16(16 + 8 * segments);
    format4.U16(0);
    format4.U16(2 * segments);
    format4.U16(searchRange);
    format4.U16(Log2(searchRange / 2));
    format4.U16(2 * segments - searchRange);
    // End codes come before start codes, with a reserved zero between them; a segment of one
    // character has the same value in both.
    for (const TrueTypeCharacter& c : narrow)
        format4.U16(c.code);
    format4.U16(0xFFFF);
    format4.U16(0);
    for (const TrueTypeCharacter& c : narrow)
        format4.U16(c.code);
    format4.U16(0xFFFF);
    // The reader adds the delta to the code modulo 65536. 'A' (65) as glyph 2 stores 2 - 65 =
    // 0xFFC1, and 65 + 0xFFC1 wraps back to 2.
    for (const TrueTypeCharacter& c : narrow)
        format4.U16((c.glyph - c.code) & 0xFFFF);
    // The closing segment's delta: 0xFFFF + 1 wraps to glyph 0, the missing character.
    format4.U16(1);
    // Zero range offsets make the reader use the deltas instead of a glyph index array.
    format4.Zeros(2 * segments);

    // Format 12: a group for each character.
    Table format12;
    format12.U16(12);
    format12.U16(0);
    format12.U32(16 + 12 * static_cast<uint32_t>(characters.size()));
    format12.U32(0);
    format12.U32(static_cast<uint32_t>(characters.size()));
    for (const TrueTypeCharacter& c : characters) {
        format12.U32(c.code);
        format12.U32(c.code);
        format12.U32(c.glyph);
    }

    Table cmap;
    const uint32_t records = wide ? 2 : 1;
    cmap.U16(0);
    cmap.U16(records);
    cmap.U16(3); // Windows, Unicode BMP
    cmap.U16(1);
    // Subtable offsets count from the start of "cmap", so format 4 begins at byte 12 with one
    // record and at 20 with two.
    cmap.U32(4 + 8 * records);
    if (wide) {
        cmap.U16(3); // Windows, full Unicode
        cmap.U16(10);
        cmap.U32(static_cast<uint32_t>(4 + 8 * records + format4.Size()));
    }
    cmap.Bytes(format4.Bytes());
    if (wide)
        cmap.Bytes(format12.Bytes());
    return cmap;
}

// The pairs are ordered by left and then right glyph, since a reader searches them as one combined
// key.
Table KerningTable(const TrueTypeFont& font)
{
    std::vector<TrueTypeKerning> pairs = font.kerning;
    std::sort(pairs.begin(), pairs.end(), [](const TrueTypeKerning& a, const TrueTypeKerning& b) {
        return std::make_pair(a.left, a.right) < std::make_pair(b.left, b.right);
    });
    const auto count = static_cast<uint32_t>(pairs.size());
    // Three pairs give 6 << 1 = 12 and a rest of 18 - 12 = 6. For no pairs, the lower limit of 1
    // and the comparison below keep the unsigned difference from wrapping.
    const uint32_t searchRange = 6u << Log2(std::max(count, 1u));
    Table kern;
    kern.U16(0);
    kern.U16(1);
    kern.U16(0);
    kern.U16(14 + 6 * count);
    kern.U16(0x0001); // horizontal, format 0
    kern.U16(count);
    kern.U16(searchRange);
    kern.U16(Log2(std::max(count, 1u)));
    kern.U16(6 * count > searchRange ? 6 * count - searchRange : 0);
    for (const TrueTypeKerning& pair : pairs) {
        kern.U16(pair.left);
        kern.U16(pair.right);
        kern.I16(pair.amount);
    }
    return kern;
}

// Records and text grow side by side in two buffers, each record taking the current size of the
// text as its offset; the text is appended once all records are written.
Table NameTable(const TrueTypeFont& font)
{
    std::string postScript = font.family;
    // A PostScript name may not contain spaces.
    postScript.erase(std::remove(postScript.begin(), postScript.end(), ' '), postScript.end());
    const std::pair<uint16_t, std::string> names[] = {
        {1, font.family}, {2, "Regular"}, {4, font.family + " Regular"}, {6, postScript + "-Regular"}};
    Table strings;
    Table name;
    const auto count = static_cast<uint32_t>(std::size(names));
    name.U16(0);
    name.U16(count);
    name.U16(6 + 12 * count);
    for (const auto& [id, text] : names) {
        name.U16(3);
        name.U16(1);
        name.U16(0x0409);
        name.U16(id);
        // The length is in bytes, two for each character: "Regular" gives 14.
        name.U16(static_cast<uint32_t>(2 * text.size()));
        name.U16(static_cast<uint32_t>(strings.Size()));
        for (const char c : text)
            strings.U16(static_cast<uint8_t>(c)); // ASCII as UTF-16
    }
    name.Bytes(strings.Bytes());
    return name;
}

// Adds big-endian 32-bit words modulo 2^32. Missing bytes at the end count as zero, so a table
// sums the same with or without its padding: 01 02 03 04 05 gives 0x01020304 + 0x05000000 =
// 0x06020304.
uint32_t CheckSum(const std::vector<uint8_t>& bytes)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes.size(); i += 4)
        for (size_t k = 0; k < 4; ++k)
            sum += static_cast<uint32_t>(i + k < bytes.size() ? bytes[i + k] : 0) << (24 - 8 * k);
    return sum;
}
} // namespace

std::vector<uint8_t> TrueTypeImage(const TrueTypeFont& font)
{
    const auto glyphCount = static_cast<uint32_t>(font.glyphs.size());
    std::vector<uint32_t> offsets;
    Sizes sizes;
    const Table glyf = GlyphTable(font, offsets, sizes);
    Box all;
    uint32_t widest = 0, advances = 0;
    for (uint32_t i = 0; i < glyphCount; ++i) {
        all.Add(GlyphBox(font, static_cast<uint16_t>(i)), 0, 0);
        widest = std::max<uint32_t>(widest, font.glyphs[i].advance);
        advances += font.glyphs[i].advance;
    }
    // Without any outline the inverted limits would be cut to 16 bits and written as bounds; a
    // point at the origin gives zeros instead.
    if (all.Empty())
        all.Add(0, 0);
    // "OS/2" has 16-bit fields for these, so higher codes are clamped: the sample's U+1F600 makes
    // the last code 0xFFFF.
    uint32_t firstCode = 0xFFFF, lastCode = 0;
    for (const TrueTypeCharacter& c : font.characters) {
        firstCode = std::min(firstCode, std::min<uint32_t>(c.code, 0xFFFF));
        lastCode = std::max(lastCode, std::min<uint32_t>(c.code, 0xFFFF));
    }

    // References into a map stay valid while other tables are inserted, which lets head, hhea and
    // the rest be held by reference.
    std::map<std::string, Table> tables;
    Table& head = tables["head"];
    head.U32(0x00010000);
    head.U32(0x00010000);
    head.U32(0); // the whole file's check sum adjustment, set last
    head.U32(0x5F0F3CF5);
    head.U16(0x000B); // baseline and left side bearing at 0, whole-pixel scaling
    head.U16(font.unitsPerEm);
    head.Zeros(16); // created, modified
    head.I16(all.xMin);
    head.I16(all.yMin);
    head.I16(all.xMax);
    head.I16(all.yMax);
    head.U16(0);
    head.U16(8);
    head.I16(2);
    head.U16(font.longOffsets ? 1 : 0);
    head.U16(0);

    Table& hhea = tables["hhea"];
    hhea.U32(0x00010000);
    hhea.I16(font.ascender);
    hhea.I16(font.descender);
    hhea.I16(0);
    hhea.U16(widest);
    hhea.I16(all.xMin);
    hhea.I16(0);
    hhea.I16(all.xMax);
    // A caret rise of 1 with a run of 0 means an upright caret.
    hhea.I16(1);
    hhea.I16(0);
    hhea.I16(0);
    hhea.Zeros(8);
    hhea.I16(0);
    // As many metrics as glyphs, so "hmtx" needs a full advance and bearing pair for each glyph.
    hhea.U16(glyphCount);

    Table& maxp = tables["maxp"];
    maxp.U32(0x00010000);
    maxp.U16(glyphCount);
    maxp.U16(sizes.points);
    maxp.U16(sizes.contours);
    maxp.U16(sizes.compositePoints);
    maxp.U16(sizes.compositeContours);
    maxp.U16(2); // zones
    maxp.Zeros(14);
    maxp.U16(sizes.components);
    maxp.U16(sizes.composite ? 1 : 0);

    Table& os2 = tables["OS/2"];
    os2.U16(4);
    // The average advance, rounded down: the sample's 4100 units over 7 glyphs give 585. A font
    // without glyphs avoids the division.
    os2.I16(static_cast<int32_t>(glyphCount != 0 ? advances / glyphCount : 0));
    os2.U16(400); // regular weight
    os2.U16(5);   // normal width
    os2.U16(0);   // installable
    for (const int32_t value : {650, 600, 0, 75, 650, 600, 0, 350, 50, 250})
        os2.I16(value); // sub- and superscripts, strikeout
    os2.I16(0);
    os2.Zeros(10); // PANOSE
    os2.U32(1);    // Basic Latin
    os2.Zeros(12);
    os2.Tag("ZVTF");
    os2.U16(0x0040); // regular
    os2.U16(firstCode);
    os2.U16(lastCode);
    os2.I16(font.ascender);
    os2.I16(font.descender);
    os2.I16(0);
    os2.U16(static_cast<uint16_t>(font.ascender));
    // This descent is a positive distance below the baseline, so -200 is written as 200.
    os2.U16(static_cast<uint16_t>(-font.descender));
    os2.U32(1); // Latin 1
    os2.U32(0);
    os2.I16(500);
    os2.I16(700);
    os2.U16(0);
    os2.U16(32);
    os2.U16(2);

    Table& hmtx = tables["hmtx"];
    for (uint32_t i = 0; i < glyphCount; ++i) {
        const Box box = GlyphBox(font, static_cast<uint16_t>(i));
        hmtx.U16(font.glyphs[i].advance);
        // The bearing equals the left edge of the box, so a reader draws the outline where its
        // points put it.
        hmtx.I16(box.Empty() ? 0 : box.xMin);
    }

    Table& loca = tables["loca"];
    // A 16-bit entry reaches offsets just below 128 KiB; a larger "glyf" table needs longOffsets.
    for (const uint32_t offset : offsets) {
        if (font.longOffsets)
            loca.U32(offset);
        else
            loca.U16(offset / 2);
    }
    tables["glyf"] = glyf;
    tables["cmap"] = CharacterMap(font);
    if (!font.kerning.empty())
        tables["kern"] = KerningTable(font);
    tables["name"] = NameTable(font);

    Table& post = tables["post"];
    post.U32(0x00030000);
    post.U32(0);
    post.I16(-100);
    post.I16(50);
    post.Zeros(20);

    // The directory, its records in tag order ("OS/2" sorts before the lower-case tags).
    Table file;
    const auto count = static_cast<uint32_t>(tables.size());
    // Eleven tables give 16 << 3 = 128, a selector of 3 and a rest of 176 - 128 = 48.
    const uint32_t searchRange = 16u << Log2(count);
    file.U32(0x00010000);
    file.U16(count);
    file.U16(searchRange);
    file.U16(Log2(count));
    file.U16(16 * count - searchRange);
    // The tables follow the 12-byte header and the 16-byte records; with eleven tables the first
    // starts at 188.
    uint32_t offset = 12 + 16 * count;
    size_t headOffset = 0;
    for (const auto& [tag, table] : tables) {
        if (tag == "head")
            headOffset = offset;
        file.Tag(tag.c_str());
        file.U32(CheckSum(table.Bytes()));
        file.U32(offset);
        file.U32(static_cast<uint32_t>(table.Size()));
        // Rounds up as PadTo does in the next loop, while the record keeps the unpadded length: 54
        // bytes take up 56.
        offset += static_cast<uint32_t>((table.Size() + 3) & ~size_t{3});
    }
    // Has to visit the tables in the same order as the loop above, which has already fixed their
    // offsets.
    for (const auto& [tag, table] : tables) {
        file.Bytes(table.Bytes());
        file.PadTo(4);
    }
    // Must be the last write: the sum is taken while the adjustment field, 8 bytes into "head", is
    // still 0. With the result in place the whole file sums to 0xB1B0AFBA.
    file.PutU32At(headOffset + 8, 0xB1B0AFBAu - CheckSum(file.Bytes()));
    return file.Bytes();
}

TrueTypeFont SampleTrueTypeFont()
{
    TrueTypeFont font;
    TrueTypeGlyph box;
    // The inner contour runs the opposite way to the outer one, which leaves the middle unfilled.
    box.contours = {{{50, 0}, {50, 700}, {450, 700}, {450, 0}}, {{100, 50}, {400, 50}, {400, 650}, {100, 650}}};
    TrueTypeGlyph space;
    space.advance = 250;
    TrueTypeGlyph a;
    a.contours = {{{0, 0}, {300, 700}, {600, 0}}};
    a.advance = 600;
    TrueTypeGlyph v;
    v.contours = {{{0, 700}, {600, 700}, {300, 0}}};
    v.advance = 600;
    TrueTypeGlyph o;
    // Each off-curve corner bends the line between its two on-curve neighbours into a quarter of
    // the ring.
    o.contours = {{{250, 0}, {0, 0, false}, {0, 250}, {0, 500, false}, {250, 500}, {500, 500, false}, {500, 250},
                   {500, 0, false}},
                  {{250, 100}, {400, 100, false}, {400, 250}, {400, 400, false}, {250, 400}, {100, 400, false},
                   {100, 250}, {100, 100, false}}};
    o.advance = 550;
    TrueTypeGlyph w;
    // Glyph 3 is v; the second copy is moved by 500, so the pair spans 0 to 1100, which is also
    // the advance.
    w.components = {{3, 0, 0}, {3, 500, 0}};
    w.advance = 1100;
    TrueTypeGlyph substitute;
    substitute.components = {{0, 0, 0}};
    // Components, characters and kerning refer to positions in this list (0 box, 1 space, 2 a, 3
    // v, 4 o, 5 w, 6 substitute), so a new glyph belongs at the end.
    font.glyphs = {box, space, a, v, o, w, substitute};
    font.characters = {{' ', 1}, {'A', 2}, {'V', 3}, {'W', 5}, {'o', 4}, {0x25AF, 6}, {0x1F600, 6}};
    font.kerning = {{2, 3, -120}, {3, 2, -80}};
    return font;
}
