// Loading of a sprite's vector data: items (shapes with their style groups and pre-triangulated
// subshapes, bitmaps), the timeline of display lists, and run-length-coded collision masks. The
// data is outside input: every count is checked against the bytes that follow it and every index
// against the array it names, so drawing can trust what was loaded.

#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Image_GIF.h"
#include "Files/Graphics_API/Image_PNG.h"
#include "Files/Graphics_API/JPEG_Main.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Vector.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/ByteReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr float TWIPS_TO_PIXELS = 0.05f;
// The cap also bounds the arithmetic: a full-size bitmap takes 16384 * 16384 * 4 = 2^30 bytes and
// a full-size mask 2048 * 16384 bytes, so both byte counts fit in 32 bits.
constexpr uint32_t LARGEST_BITMAP_SIDE = 16384;

// Cursor, error slot and format version passed down through the readers. error refers to the
// loader's own local, so a failure at any depth stops the loader's loops even where a reader's
// result is ignored.
struct VectorReader {
    ByteReader r;
    const char*& error;
    uint32_t version;

    // Returns false in every case so that callers can write "Ok() || Fail(...)". The first message
    // is kept: the innermost reader reports first, and the broader messages of its callers do not
    // replace it.
    bool Fail(const char* what)
    {
        if (error == nullptr)
            error = what;
        return false;
    }
};

// Nine stored floats of a 3 x 3 matrix, of which the first two rows are kept: (a, b, c) and (d, e, f)
// map (x, y) to (a·x + b·y + c, d·x + e·y + f).
Matrix ReadMatrix(ByteReader& r)
{
    // All nine are read although v[6] to v[8] go unused, because the cursor has to pass the whole
    // matrix. The stored order is by rows while m.m is filled by columns, so the translation c, f
    // lands in elements 12 and 13.
    float v[9];
    for (float& value : v)
        value = r.F32();
    Matrix m;
    Matrix::SetIdentity(m);
    m.m[0] = v[0];
    m.m[1] = v[3];
    m.m[4] = v[1];
    m.m[5] = v[4];
    m.m[12] = v[2];
    m.m[13] = v[5];
    return m;
}

// count elements of perElement words each, all of which must follow in the data.
bool FitsWords(VectorReader& v, uint32_t count, uint32_t perElement)
{
    // The product is taken in 64 bits: a count of 0x40000000 with 2 words each is 2^33 bytes,
    // which would wrap to 0 in 32 bits. Callers test this before resizing, so a false count cannot
    // ask for a huge allocation.
    if (uint64_t{count} * perElement * 4 > v.r.Remaining())
        return v.Fail("a vector array runs past the end of the data");
    return true;
}

// Reads x, y pairs into a flat array: 3 pairs take 24 bytes and give 6 values.
template <typename T> bool ReadFloats(VectorReader& v, uint32_t pairs, std::vector<T>& out)
{
    if (!FitsWords(v, pairs, 2))
        return false;
    out.resize(size_t{pairs} * 2);
    for (T& value : out)
        value = v.r.F32();
    return true;
}

// Words of which the low 16 bits are kept, each an index below limit.
bool ReadIndices(VectorReader& v, uint32_t count, uint32_t perElement, uint32_t limit, std::vector<uint16_t>& out)
{
    if (!FitsWords(v, count, perElement))
        return false;
    out.resize(size_t{count} * perElement);
    for (uint16_t& index : out) {
        // The cut to 16 bits comes before the comparison, so the value tested is the one that is
        // stored: the word 0x00010002 is kept, and checked, as 2.
        index = static_cast<uint16_t>(v.r.U32());
        if (index >= limit)
            return v.Fail("a vector triangle or edge names a vertex that does not exist");
    }
    return true;
}

bool ReadSubshape(VectorReader& v, VectorSubshape& s, const VectorStyleGroup& group)
{
    // Version 5 adds the counts of fill edges and fill offsets, later versions those of line edges
    // and line offsets. Words an older header lacks stay 0, so the one chain of array reads below
    // serves every version and reads those arrays as empty.
    const uint32_t headerWords = v.version < 5 ? 8 : v.version == 5 ? 10 : 12;
    uint32_t h[12] = {};
    for (uint32_t i = 0; i < headerWords; ++i)
        h[i] = v.r.U32();
    if (!v.r.Ok())
        return v.Fail("a vector subshape runs past the end of the data");
    // A negative style index passes both tests and is kept, so users of a subshape have to test
    // the sign before indexing the group's styles.
    s.fillStyle = static_cast<int32_t>(h[1]);
    s.lineStyle = static_cast<int32_t>(h[2]);
    if (s.fillStyle >= 0 && static_cast<size_t>(s.fillStyle) >= group.fillStyles.size())
        return v.Fail("a vector subshape names a fill style that does not exist");
    if (s.lineStyle >= 0 && static_cast<size_t>(s.lineStyle) >= group.lineColours.size())
        return v.Fail("a vector subshape names a line style that does not exist");
    const uint32_t vertexCount = h[3], lineVertexCount = h[6];
    // The calls stand in the order of the arrays in the data, and the chain stops at the first
    // failure. The h[4] pairs are stepped over unread at 8 bytes each. Fill indices are limited by
    // the fill vertex count and line indices by the line vertex count.
    if (!ReadFloats(v, vertexCount, s.vertices) || !FitsWords(v, h[4], 2) || !v.r.Skip(size_t{h[4]} * 8) ||
        !ReadIndices(v, h[5], 3, vertexCount, s.fillTriangles) || !ReadFloats(v, lineVertexCount, s.lineVertices) ||
        !ReadIndices(v, h[7], 3, lineVertexCount, s.lineTriangles) ||
        !ReadIndices(v, h[8], 2, vertexCount, s.fillEdges) || !ReadFloats(v, h[9], s.fillOffsets) ||
        !ReadIndices(v, h[10], 2, lineVertexCount, s.lineEdges) || !ReadFloats(v, h[11], s.lineOffsets))
        return v.Fail("a vector subshape's arrays run past the end of the data");
    // Offsets are one per vertex: fewer would leave fringe corners without one.
    if ((h[9] != 0 && h[9] < vertexCount) || (h[11] != 0 && h[11] < lineVertexCount))
        return v.Fail("a vector subshape has fewer anti-alias offsets than vertices");
    return true;
}

bool ReadFillStyle(VectorReader& v, std::unique_ptr<VectorFillStyle>& out, const std::vector<VectorItem>& itemsSoFar,
                   size_t entryCount)
{
    // An unknown kind is no error: only its kind word is consumed and the slot stays null, which
    // keeps the numbering of the other styles. Code that walks fillStyles must therefore expect
    // null entries.
    const uint32_t kind = v.r.U32();
    if (kind < VECTOR_FILL_SOLID || kind > VECTOR_FILL_BITMAP)
        return v.r.Ok() || v.Fail("a vector fill style runs past the end of the data");
    auto style = std::make_unique<VectorFillStyle>();
    style->kind = kind;
    if (kind == VECTOR_FILL_SOLID) {
        style->colour = v.r.U32();
    } else if (kind == VECTOR_FILL_GRADIENT) {
        style->gradientKind = v.r.U32();
        if (v.version >= 8)
            style->entryIndex = v.r.I32();
        style->matrix = ReadMatrix(v.r);
        const uint32_t stops = v.r.U32();
        if (!v.r.Ok() || !FitsWords(v, stops, 2))
            return v.Fail("a vector gradient runs past the end of the data");
        for (uint32_t i = 0; i < stops; ++i) {
            const uint32_t ratio = v.r.U32();
            style->stops.push_back({ratio, v.r.U32()});
        }
        // This check has to come before the texture is made. Until the style is moved into out,
        // FreeVectorData cannot reach it, and a return in between would lose the texture.
        if (style->entryIndex < -1 || (style->entryIndex >= 0 && static_cast<size_t>(style->entryIndex) >= entryCount))
            return v.Fail("a vector gradient names a frame entry that does not exist");
        VectorGradient_CreateTexture(*style);
    } else {
        style->mode = v.r.U32();
        style->bitmapId = v.r.U32();
        style->matrix = ReadMatrix(v.r);
        // The id is resolved to an index into the item array once, here, and the first bitmap with
        // that id wins. An id that matches no item read so far is not an error; bitmapIndex then
        // keeps its initial value.
        for (size_t i = 0; i < itemsSoFar.size(); ++i)
            if (itemsSoFar[i].kind == VECTOR_ITEM_BITMAP && itemsSoFar[i].id == style->bitmapId) {
                style->bitmapIndex = static_cast<int32_t>(i);
                break;
            }
    }
    out = std::move(style);
    return v.r.Ok() || v.Fail("a vector fill style runs past the end of the data");
}

bool ReadShape(VectorReader& v, VectorItem& item, const std::vector<VectorItem>& itemsSoFar, size_t entryCount)
{
    // Kept as raw words, without the scaling to pixels that the timeline and frame bounds get.
    for (uint32_t& bound : item.bounds)
        bound = v.r.U32();
    // The number given to Count is the fewest bytes one element can take: 12 for a group's three
    // counts, 4 for a fill style's kind word or a line colour, and 32 for the shortest subshape
    // header of 8 words.
    const uint32_t groupCount = v.r.Count(12);
    if (!v.r.Ok())
        return v.Fail("a vector shape's style groups run past the end of the data");
    item.groups.resize(groupCount);
    for (VectorStyleGroup& group : item.groups) {
        const uint32_t fills = v.r.Count(4);
        const uint32_t lines = v.r.Count(4);
        const uint32_t subshapes = v.r.Count(32);
        if (!v.r.Ok())
            return v.Fail("a vector style group runs past the end of the data");
        group.fillStyles.resize(fills);
        for (std::unique_ptr<VectorFillStyle>& style : group.fillStyles)
            if (!ReadFillStyle(v, style, itemsSoFar, entryCount))
                return false;
        for (uint32_t i = 0; i < lines; ++i)
            group.lineColours.push_back(v.r.U32());
        // Subshapes come last because ReadSubshape checks their style indices against the sizes of
        // fillStyles and lineColours, which must be complete by then.
        group.subshapes.resize(subshapes);
        for (VectorSubshape& subshape : group.subshapes)
            if (!ReadSubshape(v, subshape, group))
                return false;
    }
    return v.r.Ok() || v.Fail("a vector shape runs past the end of the data");
}

// The texels of a bitmap item from its blocks, as bytes red, green, blue, alpha; empty when the
// kind is unknown or the blocks do not hold the image.
std::vector<uint8_t> DecodeBitmap(uint32_t kind, int32_t& width, int32_t& height, const uint8_t* a, uint32_t sizeA,
                                  const uint8_t* b, uint32_t sizeB, const uint8_t* c, uint32_t sizeC,
                                  const uint8_t* tables, uint32_t tablesSize)
{
    std::vector<uint8_t> out;
    // Negative sides count as 0, so the raw kinds below reject them with the same test as an empty
    // image. The compressed kinds ignore this figure and take their size from the decoded image.
    const uint64_t pixels = uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0));
    // Replaces the declared size with the image's own. When decoding fails, out stays empty and
    // width and height are left as they were, which is how the caller tells the two cases apart.
    auto fromImage = [&](const DecodedImage& image) {
        if (!image)
            return;
        width = image.width;
        height = image.height;
        out.assign(image.pixels.get(), image.pixels.get() + size_t(width) * size_t(height) * 4);
    };
    switch (kind) {
    case 0:
        if (tables != nullptr && tablesSize >= 2 && sizeA >= 2) {
            // The shared tables end their stream and the image starts one: join them into one.
            std::vector<uint8_t> joined(tables, tables + tablesSize);
            // FF D9 ends a JPEG stream and FF D8 starts one. When both are found, the last 2 bytes
            // of the tables and the first 2 of the image are dropped: 100 bytes of tables and 500
            // of image join into 596. Otherwise the two are joined unchanged.
            const bool tablesEnd = joined[tablesSize - 2] == 0xFF && joined[tablesSize - 1] == 0xD9;
            const bool imageStarts = a[0] == 0xFF && a[1] == 0xD8;
            if (tablesEnd && imageStarts)
                joined.resize(tablesSize - 2);
            joined.insert(joined.end(), a + (tablesEnd && imageStarts ? 2 : 0), a + sizeA);
            fromImage(ReadJPEG(joined.data(), joined.size(), Image_RuntimeLimits()));
        } else {
            fromImage(ReadJPEG(a, sizeA, Image_RuntimeLimits()));
        }
        break;
    case 1:
        fromImage(ReadJPEG(a, sizeA, Image_RuntimeLimits()));
        break;
    case 2: {
        fromImage(ReadJPEG(a, sizeA, Image_RuntimeLimits()));
        if (out.empty())
            break;
        // Block B, one alpha byte per pixel, inflates as a compressed block: its length, then its bytes.
        CStream block;
        block.WriteInteger(static_cast<int32_t>(sizeB));
        block.Write(b, static_cast<int32_t>(std::min<uint32_t>(sizeB, INT32_MAX)));
        block.Seek(0, 0);
        const std::unique_ptr<CStream> alpha(block.ZDecompressStream());
        if (alpha == nullptr)
            break;
        // The shorter length decides: surplus alpha bytes are ignored, and pixels beyond a short
        // block keep the alpha the JPEG reader gave them.
        const size_t produced = std::min(static_cast<size_t>(alpha->GetSize()), out.size() / 4);
        for (size_t i = 0; i < produced; ++i)
            out[i * 4 + 3] = alpha->GetData()[i];
        break;
    }
    case 3:
        fromImage(ReadPNG(a, sizeA, false, Image_RuntimeLimits()));
        break;
    case 4:
        fromImage(ReadGIF(a, sizeA, Image_RuntimeLimits()));
        break;
    case 5:
    case 8: {
        // One palette index per pixel, rows padded to 4 bytes; palette entries of 4 bytes.
        const uint64_t rowBytes = (uint64_t(std::max(width, 0)) + 3) & ~uint64_t{3};
        // A 5 x 3 image has rows of 8 bytes and so needs 24 bytes in block A. The test for 0
        // pixels comes first, so height is known to be positive when it is converted to unsigned.
        if (pixels == 0 || rowBytes * uint64_t(height) > sizeA)
            break;
        const uint32_t paletteSize = sizeC / 4;
        out.resize(pixels * 4);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t index = a[uint64_t(y) * rowBytes + uint64_t(x)];
                uint8_t* to = &out[(size_t(y) * size_t(width) + size_t(x)) * 4];
                // A palette may hold fewer than 256 entries. An index past its end gives a fully
                // transparent black texel instead of a read beyond block C.
                if (index >= paletteSize) {
                    std::memset(to, 0, 4);
                    continue;
                }
                const uint8_t* from = c + size_t{index} * 4;
                // Palette entries are stored blue, green, red, alpha, hence the swap of bytes 0
                // and 2.
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
                to[3] = from[3];
            }
        break;
    }
    case 6:
    case 7:
    case 9:
        // These kinds hold 4 bytes per pixel with no row padding, in the same blue, green, red,
        // alpha order as the palette entries, so one running index covers the whole image.
        if (pixels == 0 || pixels * 4 > sizeA)
            break;
        out.resize(pixels * 4);
        for (size_t i = 0; i < pixels; ++i) {
            out[i * 4] = a[i * 4 + 2];
            out[i * 4 + 1] = a[i * 4 + 1];
            out[i * 4 + 2] = a[i * 4];
            out[i * 4 + 3] = a[i * 4 + 3];
        }
        break;
    default:
        break;
    }
    return out;
}

bool ReadBitmap(VectorReader& v, VectorItem& item, const uint8_t* tables, uint32_t tablesSize, size_t entryCount)
{
    const uint32_t kind = v.r.U32();
    item.width = v.r.I32();
    item.height = v.r.I32();
    if (!v.r.Ok())
        return v.Fail("a vector bitmap runs past the end of the data");
    // Applied to the declared size before anything is allocated from it, since the raw kinds size
    // their output by these two numbers.
    if (item.width < 0 || item.height < 0 || uint32_t(item.width) > LARGEST_BITMAP_SIDE ||
        uint32_t(item.height) > LARGEST_BITMAP_SIDE)
        return v.Fail("a vector bitmap has a bad size");
    // From version 8 on the item carries no image blocks, only the index of a frame entry, or -1.
    // No texture is made here in that case.
    if (v.version >= 8) {
        item.entryIndex = v.r.I32();
        if (item.entryIndex < -1 || (item.entryIndex >= 0 && static_cast<size_t>(item.entryIndex) >= entryCount))
            return v.Fail("a vector bitmap names a frame entry that does not exist");
        return v.r.Ok() || v.Fail("a vector bitmap runs past the end of the data");
    }
    const uint32_t sizeA = v.r.U32(), sizeB = v.r.U32(), sizeC = v.r.U32();
    const uint64_t total = uint64_t{sizeA} + sizeB + sizeC;
    // The three blocks lie back to back and are padded once, as a whole: sizes 5, 2 and 4 make 11
    // bytes, followed by 1 byte of padding.
    if (!v.r.Ok() || ((total + 3) & ~uint64_t{3}) > v.r.Remaining())
        return v.Fail("a vector bitmap's image runs past the end of the data");
    const uint8_t* a = v.r.Bytes(sizeA);
    const uint8_t* b = v.r.Bytes(sizeB);
    const uint8_t* c = v.r.Bytes(sizeC);
    v.r.Skip(((total + 3) & ~uint64_t{3}) - total);
    // Decoding works on copies so that the item keeps its declared size when no texels come out.
    int32_t width = item.width, height = item.height;
    const std::vector<uint8_t> texels =
        DecodeBitmap(kind, width, height, a, sizeA, b, sizeB, c, sizeC, tables, tablesSize);
    // An image that cannot be decoded does not fail the load. The item stays in the list without a
    // texture, so the indices of later items still hold.
    if (!texels.empty()) {
        item.textureId = GR_Texture_CreateFromData(width, height, texels.data(), static_cast<uint32_t>(texels.size()));
        if (GR_Texture_Exists(item.textureId))
            item.page = GR_Texture_GetTexture(item.textureId);
        item.width = width;
        item.height = height;
    }
    return v.r.Ok() || v.Fail("a vector bitmap runs past the end of the data");
}

// Colour words are stored blue, green, red, alpha; kept red, green, blue, alpha.
void ReadColourWords(ByteReader& r, int32_t out[4])
{
    int32_t w[4];
    for (int32_t& word : w)
        word = r.I32();
    out[0] = w[2];
    out[1] = w[1];
    out[2] = w[0];
    out[3] = w[3];
}

bool ReadTimeline(VectorReader& v, VectorTimeline& t)
{
    t.word = v.r.U32();
    // A frame takes at least 20 bytes: its object count and four bounds.
    const uint32_t frameCount = v.r.Count(20);
    t.left = v.r.F32() * TWIPS_TO_PIXELS;
    t.right = v.r.F32() * TWIPS_TO_PIXELS;
    t.top = v.r.F32() * TWIPS_TO_PIXELS;
    t.bottom = v.r.F32() * TWIPS_TO_PIXELS;
    if (!v.r.Ok())
        return v.Fail("the vector timeline runs past the end of the data");
    // The frames are only given their slots here. The mask count and mask size stand between this
    // header and the first frame, so the caller reads those before it fills the frames.
    t.frames.resize(frameCount);
    return true;
}

bool ReadFrame(VectorReader& v, VectorFrame& f, size_t itemCount)
{
    const uint32_t objects = v.r.Count(25 * 4);
    f.left = v.r.F32() * TWIPS_TO_PIXELS;
    f.right = v.r.F32() * TWIPS_TO_PIXELS;
    f.top = v.r.F32() * TWIPS_TO_PIXELS;
    f.bottom = v.r.F32() * TWIPS_TO_PIXELS;
    // The objects are measured again because the four bounds read since Count have used up 16
    // bytes. An object is 25 words: 4 for kind, item and depths, 8 of colour, 4 bounds and 9
    // matrix floats.
    if (!v.r.Ok() || !FitsWords(v, objects, 25))
        return v.Fail("a vector frame runs past the end of the data");
    f.objects.resize(objects);
    for (VectorDisplayObject& o : f.objects) {
        o.kind = v.r.U32();
        o.itemIndex = v.r.U32();
        o.depth = v.r.U32();
        o.clipDepth = v.r.U32();
        ReadColourWords(v.r, o.colourMultiply);
        ReadColourWords(v.r, o.colourAdd);
        // A copy of the additive colour with element 0, which is red after the reordering, set to
        // zero.
        std::copy(std::begin(o.colourAdd), std::end(o.colourAdd), o.antiAliasAdd);
        o.antiAliasAdd[0] = 0;
        for (float& bound : o.bounds)
            bound = v.r.F32() * TWIPS_TO_PIXELS;
        o.matrix = ReadMatrix(v.r);
        // An object of kind 0 may carry any item index, so the kind must be looked at before the
        // index is used.
        if (o.kind != 0 && o.itemIndex >= itemCount)
            return v.Fail("a vector display object names an item that does not exist");
    }
    return v.r.Ok() || v.Fail("a vector frame runs past the end of the data");
}

// A run-length mask: bytes b give (b & 0x7F) + 1 pixels of value b >> 7, row after row over the
// mask's width, expanded into rows of whole bytes, leftmost pixel in bit 7. False when the stream
// ends before the last pixel; the pixels it does not reach stay clear.
bool ExpandRuns(const uint8_t* stream, uint32_t size, uint32_t width, uint32_t height, SpriteBuiltMask& mask)
{
    // A mask 10 pixels wide takes 2 bytes per row, and pixel 10 of a 16 pixel row is bit 0x20 of
    // byte 1.
    const uint32_t rowBytes = (width + 7) >> 3;
    mask.size = rowBytes * height;
    mask.bits.assign(mask.size, 0);
    // run and value live outside both loops because a run may continue into the next row. The byte
    // 0x85, for example, gives 6 set pixels, whatever row they end in. Stream bytes left over
    // after the last pixel are ignored.
    uint32_t at = 0, run = 0, value = 0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            if (run == 0) {
                if (at >= size)
                    return false;
                run = (stream[at] & 0x7Fu) + 1;
                value = stream[at] >> 7;
                ++at;
            }
            --run;
            if (value != 0)
                mask.bits[size_t{y} * rowBytes + (x >> 3)] |= static_cast<uint8_t>(0x80u >> (x & 7));
        }
    return true;
}

} // namespace

// Expects the stops in rising order of ratio. Positions before the first stop take its colour,
// positions past the last take that one's, and the rest blend the two neighbours channel by
// channel.
uint32_t VectorGradient_ColourAt(const VectorFillStyle& style, int32_t position)
{
    const std::vector<VectorGradientStop>& stops = style.stops;
    if (stops.empty())
        return 0;
    position = std::clamp(position, 0, 255);
    if (static_cast<uint32_t>(position) < stops[0].ratio)
        return stops[0].colour;
    size_t i = 1;
    while (i < stops.size() && stops[i].ratio < static_cast<uint32_t>(position))
        ++i;
    if (i == stops.size())
        return stops.back().colour;
    const VectorGradientStop& previous = stops[i - 1];
    const VectorGradientStop& next = stops[i];
    // Reached when the first two stops share the very ratio asked for; without this return the
    // division below would be by zero.
    if (next.ratio == previous.ratio)
        return previous.colour;
    // A weight from 0 to 256. Between stops at 0 and 255, position 64 gives 64 * 256 / 255 = 64,
    // and a position equal to next.ratio gives 256, which yields the next colour exactly.
    const auto f =
        static_cast<uint32_t>((int64_t(position) - previous.ratio) * 256 / (int64_t(next.ratio) - previous.ratio));
    uint32_t colour = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        // Each product is cut to whole numbers by itself, so 255 blended with 255 at weight 64
        // gives 63 + 191 = 254. The sum cannot exceed 255, so no channel carries into its
        // neighbour.
        const uint32_t to = next.colour >> shift & 0xFF, from = previous.colour >> shift & 0xFF;
        colour |= ((((to * f) >> 8) + ((from * (256 - f)) >> 8)) & 0xFF) << shift;
    }
    return colour;
}

void VectorGradient_CreateTexture(VectorFillStyle& style)
{
    // The style must not own a texture yet, as the id is overwritten without being freed. For
    // gradient kinds not handled below the id stays -1, which FreeVectorData skips.
    style.textureId = -1;
    style.page = nullptr;
    std::vector<uint32_t> texels;
    int32_t width = 0, height = 0;
    if (style.gradientKind == 0) {
        width = 256;
        height = 1;
        for (int32_t i = 0; i < 256; ++i)
            texels.push_back(VectorGradient_ColourAt(style, i));
    } else if (style.gradientKind == 1) {
        // The centre is texel (31, 31), and a distance of 31 texels maps to position 255. Texels
        // farther out, such as x = 32 with position 263, are clamped to the end of the gradient by
        // VectorGradient_ColourAt.
        width = height = 64;
        for (int32_t y = -31; y <= 32; ++y)
            for (int32_t x = -31; x <= 32; ++x)
                texels.push_back(VectorGradient_ColourAt(
                    style, static_cast<int32_t>(std::sqrt(static_cast<float>(x * x + y * y)) / 31.0f * 255.0f)));
    } else {
        return;
    }
    style.textureId = GR_Texture_CreateFromData(width, height, reinterpret_cast<const uint8_t*>(texels.data()),
                                                static_cast<uint32_t>(texels.size() * 4));
    if (GR_Texture_Exists(style.textureId))
        style.page = GR_Texture_GetTexture(style.textureId);
}

// Reads header, items, timeline, frames and masks in that order into local objects, and changes
// the sprite's size, box and masks only when all of it has been accepted. m_frameEntries must be
// filled beforehand, because entry indices are checked against its size. Earlier vector data is
// dropped even if the new data then fails. Null data returns false with no message and leaves the
// sprite alone.
bool CSprite::LoadVectorData(const uint8_t* data, uint32_t size, int32_t xOrigin, int32_t yOrigin, const char** error)
{
    const char* failure = nullptr;
    if (error != nullptr)
        *error = nullptr;
    if (data == nullptr)
        return false;
    FreeVectorData();
    auto vector = std::make_unique<VectorSpriteData>();
    VectorReader v{ByteReader(data, size), failure, 4};
    const uint32_t first = v.r.U32();
    uint32_t tablesSize = first;
    // The high bit of the first word tells whether a version word follows. 0x80000010 means 16
    // bytes of tables and a version; 0x00000010 means the same 16 bytes with version 4.
    if ((first & 0x80000000u) != 0) {
        tablesSize = first & 0x7FFFFFFFu;
        v.version = v.r.U32();
    }
    vector->version = v.version;
    const uint64_t paddedTables = (uint64_t{tablesSize} + 3) & ~uint64_t{3};
    const uint8_t* tables = v.r.Ok() && paddedTables <= v.r.Remaining() ? v.r.Bytes(tablesSize) : nullptr;
    if (tables == nullptr) {
        v.Fail("the vector header runs past the end of the data");
    } else {
        v.r.Skip(paddedTables - tablesSize);
        // Up to this point null means the header failed; from here on it tells DecodeBitmap that
        // there are no shared tables.
        if (tablesSize == 0)
            tables = nullptr;
    }
    const uint32_t itemCount = v.r.Count(8);
    if (failure == nullptr && !v.r.Ok())
        v.Fail("the vector item count does not fit the data");
    // Sized once, before the loop: item and the itemsSoFar argument both refer into this array
    // while a shape is read, so it must not grow there.
    vector->items.resize(itemCount);
    for (uint32_t i = 0; i < itemCount && failure == nullptr; ++i) {
        VectorItem& item = vector->items[i];
        const uint32_t kind = v.r.U32();
        item.id = v.r.U32();
        // An item of another kind is kept as an empty place holder so that item indices stay
        // right. Only its two header words are consumed.
        item.kind = kind == VECTOR_ITEM_SHAPE || kind == VECTOR_ITEM_BITMAP ? kind : VECTOR_ITEM_NONE;
        if (!v.r.Ok())
            v.Fail("a vector item runs past the end of the data");
        else if (kind == VECTOR_ITEM_SHAPE)
            ReadShape(v, item, vector->items, m_frameEntries.size());
        else if (kind == VECTOR_ITEM_BITMAP)
            ReadBitmap(v, item, tables, tablesSize, m_frameEntries.size());
    }
    auto timeline = std::make_unique<VectorTimeline>();
    uint32_t maskCount = 0, maskWidth = 0, maskHeight = 0;
    if (failure == nullptr && ReadTimeline(v, *timeline)) {
        maskCount = v.r.U32();
        maskWidth = v.r.U32();
        maskHeight = v.r.U32();
        if (!v.r.Ok())
            v.Fail("the vector timeline runs past the end of the data");
        for (VectorFrame& frame : timeline->frames)
            if (failure != nullptr || !ReadFrame(v, frame, itemCount))
                break;
    }
    if (failure == nullptr && maskCount > 0) {
        // Each mask has at least its 4 byte length word, which bounds the count. The limits on the
        // sides keep the mask size in ExpandRuns within 32 bits.
        if (maskCount > v.r.Remaining() / 4 || maskWidth > LARGEST_BITMAP_SIDE || maskHeight > LARGEST_BITMAP_SIDE)
            v.Fail("the vector collision masks do not fit the data");
    }
    // Masks are expanded (a sprite added at run time becomes precise with them) as they are read,
    // and take the place of the built masks only once the whole data has loaded.
    const bool masksUsed = m_precise || !m_fromGameData;
    std::vector<SpriteBuiltMask> masks;
    for (uint32_t i = 0; i < maskCount && failure == nullptr; ++i) {
        const uint32_t bytes = v.r.U32();
        const uint64_t padded = (uint64_t{bytes} + 3) & ~uint64_t{3};
        if (!v.r.Ok() || padded > v.r.Remaining()) {
            v.Fail("a vector collision mask runs past the end of the data");
            break;
        }
        const uint8_t* stream = v.r.Bytes(bytes);
        v.r.Skip(padded - bytes);
        // When the masks are not used, their streams are stepped over and checked only for length,
        // not for holding enough pixels.
        if (masksUsed && !ExpandRuns(stream, bytes, maskWidth, maskHeight, masks.emplace_back()))
            v.Fail("a vector collision mask runs short of its pixels");
    }
    if (failure != nullptr) {
        // Textures made for the items read so far go with them.
        m_vector = vector.release();
        // Works through m_vector alone, which is why the partly read data was released into it
        // first.
        FreeVectorData();
        if (error != nullptr)
            *error = failure;
        return false;
    }

    // Size and masks.
    if (maskCount == 0) {
        // Without masks the size comes from the timeline's right and bottom edges, cut to whole
        // pixels: 99.8 becomes 99.
        m_width = static_cast<int32_t>(timeline->right);
        m_height = static_cast<int32_t>(timeline->bottom);
        if (!m_fromGameData)
            m_precise = false;
    } else {
        m_width = static_cast<int32_t>(maskWidth);
        m_height = static_cast<int32_t>(maskHeight);
        if (!m_fromGameData)
            m_precise = true;
        // At this point m_precise has the same value as masksUsed, so the masks being moved in
        // were really expanded.
        if (m_precise) {
            FreeBuiltMasks();
            m_builtMasks = std::move(masks);
            m_masksBuilt = true;
        }
    }
    if (!m_fromGameData) {
        m_preload = true;
        m_bboxMode = SPRITE_BBOX_AUTOMATIC;
    }
    // A sprite from the game data that is not precise keeps the box and origin it already had, and
    // the arguments xOrigin and yOrigin are ignored.
    if (!m_fromGameData || m_precise) {
        m_bboxLeft = timeline->left;
        m_bboxRight = timeline->right;
        m_bboxTop = timeline->top;
        m_bboxBottom = timeline->bottom;
        m_xOrigin = xOrigin;
        m_yOrigin = yOrigin;
    }
    m_numFrames = static_cast<int32_t>(timeline->frames.size());
    m_transparent = true;
    // The distance from the origin to the farthest corner of the box: a box from (0, 0) to (30,
    // 40) with its origin at (0, 0) gives 50.
    float radius = 0.0f;
    for (float cx : {m_bboxLeft, m_bboxRight})
        for (float cy : {m_bboxTop, m_bboxBottom}) {
            const float dx = cx - static_cast<float>(m_xOrigin), dy = cy - static_cast<float>(m_yOrigin);
            radius = std::max(radius, std::sqrt(dx * dx + dy * dy));
        }
    // 2147483520 is the largest float below 2^31. Converting a larger or infinite value to int32_t
    // would be undefined, so the radius is capped instead.
    m_boundingRadius = radius < 2147483520.0f ? static_cast<int32_t>(radius) : INT32_MAX;
    // The frame count was taken from timeline before this move, which leaves the local pointer
    // null.
    vector->timeline = std::move(timeline);
    m_vector = vector.release();
    return true;
}

// Null arrays leave the present masks in place, while a count of 0 or a sprite that is not precise
// clears them. The sprite's width and height must be set first, since the streams do not carry
// them.
void CSprite::DecodeRLEMasks(const uint8_t* const* streams, const uint32_t* sizes, uint32_t count)
{
    if (streams == nullptr || sizes == nullptr)
        return;
    FreeBuiltMasks();
    if (!m_precise || count == 0)
        return;
    const auto width = static_cast<uint32_t>(std::max(m_width, 0));
    const auto height = static_cast<uint32_t>(std::max(m_height, 0));
    // A stream that ends early still gives a mask, with its remaining pixels clear, so mask i
    // always belongs to stream i.
    for (uint32_t i = 0; i < count; ++i)
        ExpandRuns(streams[i], sizes[i], width, height, m_builtMasks.emplace_back());
    m_masksBuilt = true;
}

// Textures are freed by id before the records are deleted, since the ids are held nowhere else
// here. May be called repeatedly: the pointer is null afterwards and the next call returns at
// once.
void CSprite::FreeVectorData()
{
    if (m_vector == nullptr)
        return;
    for (VectorItem& item : m_vector->items) {
        for (VectorStyleGroup& group : item.groups)
            for (std::unique_ptr<VectorFillStyle>& style : group.fillStyles)
                if (style != nullptr && style->textureId >= 0)
                    GR_Texture_Free(style->textureId);
        if (item.textureId >= 0)
            GR_Texture_Free(item.textureId);
    }
    delete m_vector;
    m_vector = nullptr;
}
