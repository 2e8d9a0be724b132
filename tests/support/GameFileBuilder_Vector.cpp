/*
 * Turns descriptions of vector sprites into their byte form, and computes the geometry and masks
 * that go into them. VectorPolygon produces a subshape for a group, VectorFrameMasks rasterises
 * the fills of finished frames, and VectorDataBytes serialises the whole description. Serialising
 * does not derive masks from the frames, so a caller that wants them must store them, with their
 * width and height, in the description first. The version in the description decides which fields
 * are written at several levels, and counts have to agree with the arrays that follow them.
 */
#include "support/GameFileBuilder_Vector.h"

#include <cmath>
#include <cstring>

namespace {
// Byte buffer that grows in 32-bit words. Blocks of raw bytes go through Padded, so the write
// position is back on a multiple of four before the next word.
struct Words {
    std::vector<uint8_t> bytes;

    void U32(uint32_t value)
    {
        // Low byte first whatever the host's byte order: 0x11223344 becomes 44 33 22 11.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
    void F32(float value)
    {
        uint32_t word = 0;
        std::memcpy(&word, &value, 4);
        U32(word);
    }
    void Padded(const std::vector<uint8_t>& block)
    {
        bytes.insert(bytes.end(), block.begin(), block.end());
        Pad();
    }
    void Pad()
    {
        // Alignment counts from the start of this buffer: 5 bytes gain three zeros, 8 gain none.
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    void Matrix(const VectorMatrix& m)
    {
        for (float value : m)
            F32(value);
        // Completes the two stored rows to a 3 x 3 matrix of nine floats.
        for (float value : {0.0f, 0.0f, 1.0f})
            F32(value);
    }
    // Red, green, blue, alpha stored as blue, green, red, alpha.
    void Colour(const std::array<int32_t, 4>& c)
    {
        for (int32_t value : {c[2], c[1], c[0], c[3]})
            I32(value);
    }
};

void Fill(Words& w, const VectorFillDesc& f, uint32_t version)
{
    w.U32(f.kind);
    // The kind word decides what follows it; a kind outside 1 to 3 is written as that word alone.
    if (f.kind == 1) {
        w.U32(f.colour);
    } else if (f.kind == 2) {
        w.U32(f.gradientKind);
        if (version >= 8)
            w.I32(f.entry);
        w.Matrix(f.matrix);
        w.U32(static_cast<uint32_t>(f.stops.size()));
        for (const auto& stop : f.stops) {
            w.U32(stop[0]);
            w.U32(stop[1]);
        }
    } else if (f.kind == 3) {
        w.U32(f.mode);
        w.U32(f.bitmapId);
        w.Matrix(f.matrix);
    }
}

void Subshape(Words& w, const VectorSubshapeDesc& s, uint32_t version)
{
    // Counts are in elements, not array values: 8 floats in vertices count as 4 points, 6 triangle
    // indices as 2 triangles. The order of the counts matches the order of the arrays written
    // below.
    const uint32_t header[12] = {0,
                                 static_cast<uint32_t>(s.fill),
                                 static_cast<uint32_t>(s.line),
                                 static_cast<uint32_t>(s.vertices.size() / 2),
                                 0,
                                 static_cast<uint32_t>(s.triangles.size() / 3),
                                 static_cast<uint32_t>(s.lineVertices.size() / 2),
                                 static_cast<uint32_t>(s.lineTriangles.size() / 3),
                                 static_cast<uint32_t>(s.fillEdges.size() / 2),
                                 static_cast<uint32_t>(s.fillOffsets.size() / 2),
                                 static_cast<uint32_t>(s.lineEdges.size() / 2),
                                 static_cast<uint32_t>(s.lineOffsets.size() / 2)};
    // Older versions take a prefix of the header. The cut must agree with the version tests
    // further down: 8 words stop before the fill edges, 10 include the fill fringe, and 12 also
    // include the line fringe.
    const uint32_t words = version < 5 ? 8 : version == 5 ? 10 : 12;
    for (uint32_t i = 0; i < words; ++i)
        w.U32(header[i]);
    auto floats = [&](const std::vector<float>& values) {
        for (float value : values)
            w.F32(value);
    };
    auto indices = [&](const std::vector<uint16_t>& values) {
        // The 16-bit indices are widened, each taking a full word in the output.
        for (uint16_t value : values)
            w.U32(value);
    };
    floats(s.vertices);
    indices(s.triangles);
    floats(s.lineVertices);
    indices(s.lineTriangles);
    if (version >= 5) {
        indices(s.fillEdges);
        floats(s.fillOffsets);
    }
    if (version >= 6) {
        indices(s.lineEdges);
        floats(s.lineOffsets);
    }
}

void Item(Words& w, const VectorItemDesc& item, uint32_t version)
{
    w.U32(item.kind);
    w.U32(item.id);
    // Kinds other than 1 and 2 end after the kind and id words.
    if (item.kind == 1) {
        for (int i = 0; i < 4; ++i)
            w.U32(0);
        w.U32(static_cast<uint32_t>(item.groups.size()));
        for (const VectorGroupDesc& g : item.groups) {
            w.U32(static_cast<uint32_t>(g.fills.size()));
            w.U32(static_cast<uint32_t>(g.lines.size()));
            w.U32(static_cast<uint32_t>(g.subshapes.size()));
            for (const VectorFillDesc& f : g.fills)
                Fill(w, f, version);
            for (uint32_t colour : g.lines)
                w.U32(colour);
            for (const VectorSubshapeDesc& s : g.subshapes)
                Subshape(w, s, version);
        }
    } else if (item.kind == 2) {
        w.U32(item.bitmapKind);
        w.I32(item.width);
        w.I32(item.height);
        if (version >= 8) {
            w.I32(item.entry);
        } else {
            // The three sizes come first because the blocks are joined without gaps and padded
            // only once at the end: sizes 3, 2 and 0 give 5 bytes of data and 3 zeros. A reader
            // needs the sizes to split them.
            w.U32(static_cast<uint32_t>(item.a.size()));
            w.U32(static_cast<uint32_t>(item.b.size()));
            w.U32(static_cast<uint32_t>(item.c.size()));
            std::vector<uint8_t> blocks = item.a;
            blocks.insert(blocks.end(), item.b.begin(), item.b.end());
            blocks.insert(blocks.end(), item.c.begin(), item.c.end());
            w.Padded(blocks);
        }
    }
}
} // namespace

std::vector<uint8_t> VectorDataBytes(const VectorDataDesc& d)
{
    Words w;
    const auto tablesSize = static_cast<uint32_t>(d.jpegTables.size());
    // The top bit of the first word tells the two headers apart. With 10 bytes of tables, version
    // 4 writes 0x0000000A, while version 8 writes 0x8000000A followed by the word 8.
    if (d.version == 4) {
        w.U32(tablesSize);
    } else {
        w.U32(tablesSize | 0x80000000u);
        w.U32(d.version);
    }
    w.Padded(d.jpegTables);
    w.U32(static_cast<uint32_t>(d.items.size()));
    for (const VectorItemDesc& item : d.items)
        Item(w, item, d.version);
    w.U32(0);
    w.U32(static_cast<uint32_t>(d.frames.size()));
    for (float bound : d.bounds)
        w.F32(bound);
    // Mask count and dimensions belong to the timeline header, whereas the mask streams themselves
    // come after the last frame.
    w.U32(static_cast<uint32_t>(d.masks.size()));
    w.U32(d.maskWidth);
    w.U32(d.maskHeight);
    for (const VectorFrameDesc& frame : d.frames) {
        w.U32(static_cast<uint32_t>(frame.objects.size()));
        for (float bound : frame.bounds)
            w.F32(bound);
        for (const VectorObjectDesc& o : frame.objects) {
            w.U32(o.kind);
            w.U32(o.item);
            w.U32(o.depth);
            w.U32(o.clipDepth);
            w.Colour(o.multiply);
            w.Colour(o.add);
            for (float bound : o.bounds)
                w.F32(bound);
            w.Matrix(o.matrix);
        }
    }
    for (const std::vector<uint8_t>& mask : d.masks) {
        // This is the length without padding, so the next mask starts at that length rounded up to
        // a multiple of four.
        w.U32(static_cast<uint32_t>(mask.size()));
        w.Padded(mask);
    }
    return w.bytes;
}

std::vector<uint8_t> VectorMaskRuns(const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> runs;
    // Each output byte holds one run: the top bit is set for solid pixels and the low seven bits
    // hold the length minus one. {1, 1, 1, 0, 0} gives 0x82, 0x01. Runs stop at 128 pixels, so 200
    // solid pixels give 0xFF, 0xC7. Row ends are unknown here, so a run may continue into the next
    // row; empty input gives an empty stream.
    for (size_t i = 0; i < pixels.size();) {
        const bool solid = pixels[i] != 0;
        size_t n = 1;
        while (n < 128 && i + n < pixels.size() && (pixels[i + n] != 0) == solid)
            ++n;
        runs.push_back(static_cast<uint8_t>((solid ? 0x80 : 0) | (n - 1)));
        i += n;
    }
    return runs;
}

VectorSubshapeDesc VectorPolygon(const std::vector<std::array<float, 2>>& points, int32_t fill, int32_t line,
                                 float lineWidth, bool antiAlias)
{
    VectorSubshapeDesc s;
    s.fill = fill;
    s.line = line;
    const auto n = static_cast<uint16_t>(points.size());
    // Signed area: positive when the points turn clockwise on screen (y down).
    float area = 0;
    for (uint16_t i = 0; i < n; ++i) {
        const auto& p = points[i];
        const auto& q = points[(i + 1) % n];
        // The sum is twice the area, which is enough because only its sign is used. The square
        // (0,0), (20,0), (20,20), (0,20) sums to 800, so it counts as clockwise.
        area += p[0] * q[1] - q[0] * p[1];
        s.vertices.push_back(p[0]);
        s.vertices.push_back(p[1]);
    }
    // All triangles share vertex 0, which covers the shape only if it is convex. Four points give
    // (0,1,2) and (0,2,3); fewer than three give none.
    for (uint16_t i = 1; i + 1 < n; ++i)
        s.triangles.insert(s.triangles.end(), {0, i, static_cast<uint16_t>(i + 1)});
    // Outward unit normal of the edge from p to q.
    auto normal = [&](const std::array<float, 2>& p, const std::array<float, 2>& q) {
        // The two points must differ, because their distance is the divisor. For a clockwise
        // square the top edge runs in direction (1, 0) and gets (0, -1), which points up and out.
        float dx = q[0] - p[0], dy = q[1] - p[1];
        const float length = std::sqrt(dx * dx + dy * dy);
        dx /= length;
        dy /= length;
        return area > 0 ? std::array<float, 2>{dy, -dx} : std::array<float, 2>{-dy, dx};
    };
    if (antiAlias) {
        for (uint16_t i = 0; i < n; ++i) {
            // Adding n before the modulo lets vertex 0 find its predecessor, the last point,
            // without a negative index.
            const auto a = normal(points[(i + n - 1) % n], points[i]);
            const auto b = normal(points[i], points[(i + 1) % n]);
            // The sum of the two adjacent edge normals points along the bisector of the corner.
            // For the top left corner of a clockwise square, (-1, 0) and (0, -1) give about
            // (-0.707, -0.707) after scaling to length 1.
            float x = a[0] + b[0], y = a[1] + b[1];
            const float length = std::sqrt(x * x + y * y);
            x /= length;
            y /= length;
            s.fillOffsets.insert(s.fillOffsets.end(), {x, y});
            // One offset is added per vertex in vertex order, so an edge's indices serve for both
            // the vertices and the offsets. The last edge wraps back to vertex 0.
            s.fillEdges.insert(s.fillEdges.end(), {i, static_cast<uint16_t>((i + 1) % n)});
        }
    }
    if (lineWidth > 0) {
        for (uint16_t i = 0; i < n; ++i) {
            const auto& p = points[i];
            const auto& q = points[(i + 1) % n];
            const auto out = normal(p, q);
            const float hx = out[0] * lineWidth / 2, hy = out[1] * lineWidth / 2;
            // Each edge gets four vertices of its own, so indices are relative to the count before
            // this edge: the second edge starts at 4. The corners run inner p, inner q, outer q,
            // outer p, and the two triangles share the diagonal from inner p to outer q.
            const auto base = static_cast<uint16_t>(s.lineVertices.size() / 2);
            s.lineVertices.insert(s.lineVertices.end(), {p[0] - hx, p[1] - hy, q[0] - hx, q[1] - hy, q[0] + hx,
                                                         q[1] + hy, p[0] + hx, p[1] + hy});
            s.lineTriangles.insert(s.lineTriangles.end(),
                                   {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2), base,
                                    static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3)});
        }
    }
    return s;
}

namespace {
float Cross(float ax, float ay, float bx, float by, float px, float py)
{
    // The sign tells on which side of the line from a to b the point lies; zero means on the line.
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

bool InTriangle(const float* t, float px, float py)
{
    const float a = Cross(t[0], t[1], t[2], t[3], px, py);
    const float b = Cross(t[2], t[3], t[4], t[5], px, py);
    const float c = Cross(t[4], t[5], t[0], t[1], px, py);
    // Accepting both signs makes the test independent of winding, which a mirroring object matrix
    // can reverse. A point exactly on an edge counts as inside.
    return (a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0);
}
} // namespace

std::vector<std::vector<uint8_t>> VectorFrameMasks(const VectorDataDesc& data, uint32_t width, uint32_t height)
{
    std::vector<std::vector<uint8_t>> masks;
    for (const VectorFrameDesc& frame : data.frames) {
        std::vector<uint8_t> pixels(size_t{width} * height, 0);
        for (const VectorObjectDesc& o : frame.objects) {
            // Clipping objects and objects of kind 0 add no pixels, and an item index outside the
            // list is skipped rather than read.
            if (o.kind == 0 || o.clipDepth > 0 || o.item >= data.items.size())
                continue;
            const VectorMatrix& m = o.matrix;
            for (const VectorGroupDesc& group : data.items[o.item].groups)
                for (const VectorSubshapeDesc& s : group.subshapes) {
                    if (s.fill < 0)
                        continue;
                    for (size_t k = 0; k + 2 < s.triangles.size(); k += 3) {
                        float t[6];
                        for (int corner = 0; corner < 3; ++corner) {
                            const float x = s.vertices[s.triangles[k + size_t(corner)] * 2u];
                            const float y = s.vertices[s.triangles[k + size_t(corner)] * 2u + 1];
                            // Corners are moved into frame coordinates before the test, still in
                            // twentieths of a pixel.
                            t[corner * 2] = m[0] * x + m[1] * y + m[2];
                            t[corner * 2 + 1] = m[3] * x + m[4] * y + m[5];
                        }
                        // Pixel centres are scaled to vector units: column 0 is tested at x = 10,
                        // column 3 at x = 70. Pixels are only ever set, so overlapping triangles
                        // and objects merge into one mask.
                        for (uint32_t y = 0; y < height; ++y)
                            for (uint32_t x = 0; x < width; ++x)
                                if (InTriangle(t, (float(x) + 0.5f) * 20, (float(y) + 0.5f) * 20))
                                    pixels[size_t{y} * width + x] = 1;
                    }
                }
        }
        masks.push_back(VectorMaskRuns(pixels));
    }
    return masks;
}
