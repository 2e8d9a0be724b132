// A sprite's "vector" member: shapes of convex polygons (filled solid or with a gradient, outlined,
// optionally anti-aliased) and frames that place them; written as the vector body of the record,
// with precise masks sampled from the frames' fills when the collision shape is "precise" (unless
// "masks" is false, which leaves the run-time to test the fills' triangles).

#include "MkGame.h"
#include "support/GameFileBuilder_Vector.h"

#include <json-c/json.h>

#include <cmath>

namespace {
// Turns the JSON description into a VectorDataDesc and then into the bytes of the sprite's body.
// MkGameReadVectorSprite drives the work: version and size first, then shapes, then frames, then
// masks. The order matters, because polygons refer to fills and lines by index and frame objects
// refer to shapes by index, and each index is checked against what has been read so far. Lengths
// come in as pixels and are scaled by this constant as they are stored. The sprite itself is
// written only once all reading has succeeded.
constexpr float UNITS = 20.0f; // vector units per pixel

// An array of exactly count numbers (any count when count is 0).
bool Numbers(MkGameContext& c, json_object* value, const std::string& at, size_t count, std::vector<double>& out)
{
    size_t length = 0;
    if (value == nullptr || !JsonArray(c, value, at, length))
        return false;
    if (count != 0 && length != count) {
        c.Error(at, "needs " + std::to_string(count) + " numbers");
        return false;
    }
    out.assign(length, 0.0);
    // JsonNumber stands before the && so that it runs for each element even after a failure, and
    // every bad number gets its own error.
    bool ok = true;
    for (size_t i = 0; i < length; ++i)
        ok = JsonNumber(c, json_object_array_get_idx(value, i), JsonElement(at, i), out[i]) && ok;
    return ok;
}

// The colour is a plain 32-bit number passed on unchanged; the range check makes the narrowing
// cast exact.
bool Colour(MkGameContext& c, json_object* value, const std::string& at, uint32_t& out)
{
    int64_t number = 0;
    if (!JsonInteger(c, value, at, 0, UINT32_MAX, number))
        return false;
    out = static_cast<uint32_t>(number);
    return true;
}

// {"solid": colour} or {"gradient": "linear" | "radial", "box": [left, top, right, bottom],
// "stops": [[ratio, colour], ...]}: the gradient square spans the box.
bool ReadFill(MkGameContext& c, json_object* item, const std::string& at, VectorFillDesc& fill)
{
    if (!JsonCheckObject(c, item, at, {"solid", "gradient", "box", "stops"}))
        return false;
    // "solid" wins when both kinds are given: the gradient keys are then accepted but not read.
    if (json_object* solid = JsonGet(item, "solid")) {
        fill.kind = 1;
        return Colour(c, solid, JsonMember(at, "solid"), fill.colour);
    }
    std::string kind;
    json_object* gradient = JsonGet(item, "gradient");
    if (gradient == nullptr || !JsonText(c, gradient, JsonMember(at, "gradient"), kind) ||
        (kind != "linear" && kind != "radial")) {
        c.Error(at, "needs \"solid\", or \"gradient\" (\"linear\" or \"radial\")");
        return false;
    }
    fill.kind = 2;
    fill.gradientKind = kind == "linear" ? 0 : 1;
    std::vector<double> box;
    if (!Numbers(c, JsonGet(item, "box"), JsonMember(at, "box"), 4, box))
        return false;
    // The floor of 0.001 pixel keeps the divisions below finite for a box that is empty or has its
    // edges reversed.
    const double width = std::max(box[2] - box[0], 1e-3) * UNITS, height = std::max(box[3] - box[1], 1e-3) * UNITS;
    const double cx = (box[0] + box[2]) / 2 * UNITS, cy = (box[1] + box[3]) / 2 * UNITS;
    // Maps vector units to a square from -16384 to 16384 centred on the box. For a box from 0 to
    // 100 pixels, width is 2000 and cx is 1000, so the scale is 16.384 and the offset -16384: x =
    // 0 lands on -16384 and x = 2000 on 16384.
    fill.matrix = {float(32768 / width),       0, float(-cx * 32768 / width), 0, float(32768 / height),
                   float(-cy * 32768 / height)};
    json_object* stops = JsonGet(item, "stops");
    size_t count = 0;
    if (stops == nullptr || !JsonArray(c, stops, JsonMember(at, "stops"), count) || count == 0) {
        c.Error(JsonMember(at, "stops"), "needs at least one [ratio, colour]");
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        std::vector<double> stop;
        const std::string where = JsonElement(JsonMember(at, "stops"), i);
        if (!Numbers(c, json_object_array_get_idx(stops, i), where, 2, stop))
            return false;
        // The range is checked before the casts below, since converting a double that does not fit
        // to uint32_t is undefined. Fractions are cut off, so a ratio of 127.9 becomes 127.
        if (stop[0] < 0 || stop[0] > 255 || stop[1] < 0 || stop[1] > UINT32_MAX) {
            c.Error(where, "needs a ratio 0..255 and a colour");
            return false;
        }
        fill.stops.push_back({uint32_t(stop[0]), uint32_t(stop[1])});
    }
    return true;
}

// {"points": [[x, y], ...] (pixels, convex), "fill", "line", "lineWidth", "antialias"}.
bool ReadPolygon(MkGameContext& c, json_object* item, const std::string& at, const VectorGroupDesc& group,
                 VectorSubshapeDesc& out)
{
    if (!JsonCheckObject(c, item, at, {"points", "fill", "line", "lineWidth", "antialias"}))
        return false;
    json_object* points = JsonGet(item, "points");
    size_t count = 0;
    if (points == nullptr || !JsonArray(c, points, JsonMember(at, "points"), count) || count < 3) {
        c.Error(JsonMember(at, "points"), "needs at least three [x, y]");
        return false;
    }
    std::vector<std::array<float, 2>> corners;
    for (size_t i = 0; i < count; ++i) {
        std::vector<double> p;
        if (!Numbers(c, json_object_array_get_idx(points, i), JsonElement(JsonMember(at, "points"), i), 2, p))
            return false;
        corners.push_back({float(p[0] * UNITS), float(p[1] * UNITS)});
    }
    // -1 stands for no fill or no line, and is what an absent key leaves.
    int64_t fill = -1, line = -1;
    // The highest index allowed is the last fill of this group, so the group's fills must be read
    // before its polygons. With no fills the range is -1 to -1 and only -1 passes.
    if (json_object* value = JsonGet(item, "fill");
        value != nullptr && !JsonInteger(c, value, JsonMember(at, "fill"), -1, int64_t(group.fills.size()) - 1, fill))
        return false;
    if (json_object* value = JsonGet(item, "line");
        value != nullptr && !JsonInteger(c, value, JsonMember(at, "line"), -1, int64_t(group.lines.size()) - 1, line))
        return false;
    double lineWidth = 1.0;
    if (json_object* value = JsonGet(item, "lineWidth");
        value != nullptr && !JsonNumber(c, value, JsonMember(at, "lineWidth"), lineWidth))
        return false;
    bool antiAlias = false;
    if (json_object* value = JsonGet(item, "antialias");
        value != nullptr && !JsonBool(c, value, JsonMember(at, "antialias"), antiAlias))
        return false;
    // The width is in pixels, so the default of 1 becomes 20 units. It is passed on only when
    // there is a line; otherwise it is 0, whatever "lineWidth" says.
    out = VectorPolygon(corners, int32_t(fill), int32_t(line), line >= 0 ? float(lineWidth * UNITS) : 0.0f, antiAlias);
    return true;
}

// Stops at the first group, fill, line or polygon that fails, leaving shape partly filled, so the
// caller must discard it on false.
bool ReadShape(MkGameContext& c, json_object* item, const std::string& at, VectorItemDesc& shape)
{
    if (!JsonCheckObject(c, item, at, {"groups"}))
        return false;
    json_object* groups = JsonGet(item, "groups");
    size_t count = 0;
    if (groups == nullptr || !JsonArray(c, groups, JsonMember(at, "groups"), count))
        return false;
    shape.kind = 1;
    for (size_t g = 0; g < count; ++g) {
        const std::string where = JsonElement(JsonMember(at, "groups"), g);
        json_object* group = json_object_array_get_idx(groups, g);
        if (!JsonCheckObject(c, group, where, {"fills", "lines", "polygons"}))
            return false;
        // The reference stays valid through the loop body, because nothing is added to
        // shape.groups before the next round.
        VectorGroupDesc& out = shape.groups.emplace_back();
        size_t n = 0;
        if (json_object* fills = JsonGet(group, "fills"); fills != nullptr && JsonArray(c, fills, where + ".fills", n))
            for (size_t i = 0; i < n; ++i)
                if (!ReadFill(c, json_object_array_get_idx(fills, i), JsonElement(where + ".fills", i),
                              out.fills.emplace_back()))
                    return false;
        if (json_object* lines = JsonGet(group, "lines"); lines != nullptr && JsonArray(c, lines, where + ".lines", n))
            for (size_t i = 0; i < n; ++i)
                if (!Colour(c, json_object_array_get_idx(lines, i), JsonElement(where + ".lines", i),
                            out.lines.emplace_back()))
                    return false;
        // Comes after fills and lines, whose counts bound the indices in ReadPolygon. Unlike those
        // two, "polygons" is required, though it may be an empty array.
        json_object* polygons = JsonGet(group, "polygons");
        if (polygons == nullptr || !JsonArray(c, polygons, where + ".polygons", n))
            return false;
        for (size_t i = 0; i < n; ++i)
            if (!ReadPolygon(c, json_object_array_get_idx(polygons, i), JsonElement(where + ".polygons", i), out,
                             out.subshapes.emplace_back()))
                return false;
    }
    return true;
}

// {"shape", "depth", "clip", "matrix": [a, b, c, d, e, f] (c, f in pixels), "multiply", "add"}.
bool ReadObject(MkGameContext& c, json_object* item, const std::string& at, size_t shapes, VectorObjectDesc& o)
{
    if (!JsonCheckObject(c, item, at, {"shape", "depth", "clip", "matrix", "multiply", "add"}))
        return false;
    int64_t number = 0;
    json_object* shape = JsonGet(item, "shape");
    // The index counts from 0 in the sprite's "shapes". When there are no shapes the range is 0 to
    // -1, so every object is refused.
    if (shape == nullptr || !JsonInteger(c, shape, JsonMember(at, "shape"), 0, int64_t(shapes) - 1, number)) {
        if (shape == nullptr)
            c.Error(at, "needs a \"shape\"");
        return false;
    }
    o.item = uint32_t(number);
    // An absent "depth", "clip", "matrix", "multiply" or "add" leaves the field as
    // VectorObjectDesc sets it.
    if (json_object* depth = JsonGet(item, "depth")) {
        if (!JsonInteger(c, depth, JsonMember(at, "depth"), 0, INT32_MAX, number))
            return false;
        o.depth = uint32_t(number);
    }
    if (json_object* clip = JsonGet(item, "clip")) {
        if (!JsonInteger(c, clip, JsonMember(at, "clip"), 0, INT32_MAX, number))
            return false;
        o.clipDepth = uint32_t(number);
    }
    std::vector<double> v;
    if (JsonGet(item, "matrix") != nullptr) {
        if (!Numbers(c, JsonGet(item, "matrix"), JsonMember(at, "matrix"), 6, v))
            return false;
        // Only the third and sixth numbers are lengths and need scaling; the others are ratios.
        // [1, 0, 10, 0, 1, 5] is stored as {1, 0, 200, 0, 1, 100}.
        o.matrix = {float(v[0]), float(v[1]), float(v[2] * UNITS), float(v[3]), float(v[4]), float(v[5] * UNITS)};
    }
    for (auto [key, field] : {std::pair{"multiply", &o.multiply}, std::pair{"add", &o.add}}) {
        if (JsonGet(item, key) == nullptr)
            continue;
        if (!Numbers(c, JsonGet(item, key), JsonMember(at, key), 4, v))
            return false;
        // The cast cuts fractions off, so 0.5 becomes 0: these fields take whole numbers.
        for (size_t i = 0; i < 4; ++i)
            (*field)[i] = int32_t(v[i]);
    }
    return true;
}
} // namespace

// sprite.shape must be set before the call, as it decides on the masks and the collision kind. On
// false the sprite is unchanged.
bool MkGameReadVectorSprite(MkGameContext& c, json_object* item, const std::string& at, MkGameSprite& sprite)
{
    if (!JsonCheckObject(c, item, at, {"version", "size", "shapes", "frames", "masks"}))
        return false;
    VectorDataDesc data;
    int64_t version = 8;
    if (json_object* value = JsonGet(item, "version");
        value != nullptr && !JsonInteger(c, value, JsonMember(at, "version"), 4, 8, version))
        return false;
    data.version = uint32_t(version);
    std::vector<double> size;
    // The comparisons run only when Numbers has succeeded, so size is sure to hold two elements by
    // then.
    if (!Numbers(c, JsonGet(item, "size"), JsonMember(at, "size"), 2, size) || size[0] < 1 || size[1] < 1 ||
        size[0] > 4096 || size[1] > 4096) {
        c.Error(JsonMember(at, "size"), "needs [width, height] of 1 to 4096 pixels");
        return false;
    }
    // Both horizontal limits come first, then both vertical ones: 100 by 50 pixels gives {0, 2000,
    // 0, 1000}.
    data.bounds = {0, float(size[0] * UNITS), 0, float(size[1] * UNITS)};
    json_object* shapes = JsonGet(item, "shapes");
    size_t count = 0;
    if (shapes == nullptr || !JsonArray(c, shapes, JsonMember(at, "shapes"), count))
        return false;
    for (size_t i = 0; i < count; ++i) {
        VectorItemDesc& shape = data.items.emplace_back();
        // Ids count from 1 while an object's "shape" counts from 0, so shape 0 has id 1.
        shape.id = uint32_t(i + 1);
        if (!ReadShape(c, json_object_array_get_idx(shapes, i), JsonElement(JsonMember(at, "shapes"), i), shape))
            return false;
    }
    json_object* frames = JsonGet(item, "frames");
    if (frames == nullptr || !JsonArray(c, frames, JsonMember(at, "frames"), count) || count == 0) {
        c.Error(JsonMember(at, "frames"), "needs at least one frame");
        return false;
    }
    // Runs after all shapes are read, since data.items.size() bounds the shape index of each
    // object. Every frame gets the bounds of the whole sprite.
    for (size_t f = 0; f < count; ++f) {
        const std::string where = JsonElement(JsonMember(at, "frames"), f);
        json_object* frame = json_object_array_get_idx(frames, f);
        size_t objects = 0;
        json_object* list = JsonGet(frame, "objects");
        if (!JsonCheckObject(c, frame, where, {"objects"}) || list == nullptr ||
            !JsonArray(c, list, where + ".objects", objects))
            return false;
        VectorFrameDesc& out = data.frames.emplace_back();
        out.bounds = data.bounds;
        for (size_t i = 0; i < objects; ++i)
            if (!ReadObject(c, json_object_array_get_idx(list, i), JsonElement(where + ".objects", i),
                            data.items.size(), out.objects.emplace_back()))
                return false;
    }
    bool masks = true;
    if (json_object* value = JsonGet(item, "masks");
        value != nullptr && !JsonBool(c, value, JsonMember(at, "masks"), masks))
        return false;
    // Masks are sampled from data, so the shapes and frames must be complete here, and the masks
    // must be in place before VectorDataBytes writes the body. A fractional size is cut down to
    // whole pixels.
    if (sprite.shape == SpriteMaskShape::Precise && masks) {
        data.maskWidth = uint32_t(size[0]);
        data.maskHeight = uint32_t(size[1]);
        data.masks = VectorFrameMasks(data, data.maskWidth, data.maskHeight);
    }
    SpriteEntry& e = sprite.entry;
    // A version already set on the entry is kept; 1 is used only when there is none.
    e.extendedVersion = e.extendedVersion.value_or(1);
    e.type = 1;
    // Only version 8 gives block version 8; 4 to 7 give 1.
    e.vectorBlockVersion = data.version >= 8 ? 8 : 1;
    e.collisionKind = SpriteCollisionKind(sprite.shape);
    e.width = int32_t(size[0]);
    e.height = int32_t(size[1]);
    e.bboxLeft = e.bboxTop = 0;
    // The right and bottom edges are inclusive, so a width of 64 gives 63. The box covers the full
    // size, whatever the shapes fill.
    e.bboxRight = e.width - 1;
    e.bboxBottom = e.height - 1;
    // Any frames already in the entry are dropped, as the vector frames are carried in the body.
    e.frames.clear();
    e.body = VectorDataBytes(data);
    sprite.vector = true;
    return true;
}
