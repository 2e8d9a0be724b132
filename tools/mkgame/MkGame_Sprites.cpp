// The "sprites" section: each sprite's frames (PNG files or drawn rectangles), origin, box mode and
// collision shape; the box and the masks are computed from the frames' alpha when the file is written.

#include "Files/Graphics_API/Image_PNG.h"
#include "MkGame.h"

#include <json-c/json.h>

namespace {
// False means either that the member is missing, which is passed over without an error, or that
// JsonInteger refused it. Callers use this for optional members by ignoring false, and report a
// required one themselves.
bool IntegerMember(MkGameContext& c, json_object* item, const std::string& at, const char* key, int64_t low,
                   int64_t high, int64_t& out)
{
    json_object* value = JsonGet(item, key);
    return value != nullptr && JsonInteger(c, value, JsonMember(at, key), low, high, out);
}

// N comes from the caller's array, so the size of that array is what sets the length the JSON list
// must have.
template <size_t N>
bool IntegerArray(MkGameContext& c, json_object* item, const std::string& at, const char* key, int64_t low,
                  int64_t high, std::array<int64_t, N>& out)
{
    json_object* value = JsonGet(item, key);
    size_t length = 0;
    if (value == nullptr || !JsonArray(c, value, JsonMember(at, key), length))
        return false;
    if (length != N) {
        c.Error(JsonMember(at, key), "needs " + std::to_string(N) + " numbers");
        return false;
    }
    // Every element is read even after a bad one, so each can be reported. On false the array may
    // be partly filled, and callers use it only on true.
    bool ok = true;
    for (size_t i = 0; i < N; ++i)
        ok = JsonInteger(c, json_object_array_get_idx(value, i), JsonElement(JsonMember(at, key), i), low, high,
                         out[i]) &&
             ok;
    return ok;
}

} // namespace

// A frame from a PNG file, or drawn: {"width", "height", "fill", "rects": [[x, y, w, h, colour]]}.
bool MkGameReadFrame(MkGameContext& c, json_object* item, const std::string& at, SpriteFrameImage& frame)
{
    if (!JsonCheckObject(c, item, at, {"file", "width", "height", "fill", "rects"}))
        return false;
    // A "file" takes precedence: the size, fill and rectangles are not looked at when it is
    // present.
    if (json_object* file = JsonGet(item, "file")) {
        std::string name, data;
        if (!JsonText(c, file, JsonMember(at, "file"), name))
            return false;
        if (!MkGameReadFile(c.folder + "/" + name, data)) {
            c.Error(JsonMember(at, "file"), "cannot read " + c.folder + "/" + name);
            return false;
        }
        const DecodedImage image = ReadPNG(reinterpret_cast<const uint8_t*>(data.data()), data.size(), false);
        if (!image) {
            c.Error(JsonMember(at, "file"), name + " is not a readable PNG");
            return false;
        }
        frame.width = image.width;
        frame.height = image.height;
        frame.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
        for (size_t i = 0; i < frame.pixels.size(); ++i) {
            // Four bytes make a pixel, the first in the lowest bits: 0x11, 0x22, 0x33, 0x44 become
            // 0x44332211. The shifts give this on any byte order. Numbers given for "fill" and the
            // rectangles' colours are stored unchanged, so they have to be written in this layout.
            const uint8_t* p = image.pixels.get() + i * 4;
            frame.pixels[i] = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
        }
        return true;
    }
    int64_t width = 0, height = 0, fill = 0;
    // The bounds rule out an empty frame and keep width * height at 16777216 pixels or less.
    if (!IntegerMember(c, item, at, "width", 1, 4096, width) ||
        !IntegerMember(c, item, at, "height", 1, 4096, height)) {
        c.Error(at, "needs \"file\", or \"width\" and \"height\"");
        return false;
    }
    // The result is ignored on purpose of being optional: without a "fill" the pixels start as 0.
    IntegerMember(c, item, at, "fill", 0, UINT32_MAX, fill);
    frame.width = static_cast<int32_t>(width);
    frame.height = static_cast<int32_t>(height);
    frame.pixels.assign(static_cast<size_t>(width * height), static_cast<uint32_t>(fill));
    // Painted after the fill, which would otherwise cover the rectangles. A bad rectangle is
    // reported there but does not make this frame fail.
    MkGamePaintRects(c, item, at, width, height, frame.pixels);
    return true;
}

// The pixels must already hold width * height values, row by row from the top. Rectangles are
// painted in list order and replace what is below them without blending, so the last one wins
// where they overlap.
void MkGamePaintRects(MkGameContext& c, json_object* item, const std::string& at, int64_t width, int64_t height,
                      std::vector<uint32_t>& pixels)
{
    json_object* rects = JsonGet(item, "rects");
    size_t count = 0;
    if (rects == nullptr || !JsonArray(c, rects, JsonMember(at, "rects"), count))
        return;
    for (size_t i = 0; i < count; ++i) {
        const std::string where = JsonElement(JsonMember(at, "rects"), i);
        json_object* rect = json_object_array_get_idx(rects, i);
        size_t fields = 0;
        int64_t v[5] = {};
        // A malformed rectangle is skipped and the ones after it are still painted.
        if (!JsonArray(c, rect, where, fields))
            continue;
        if (fields != 5) {
            c.Error(where, "needs [x, y, width, height, colour]");
            continue;
        }
        // The lower bound of 0 means that no rectangle starts left of or above the image, so the
        // loops need to clip only on the right and at the bottom. Sums of two such values fit
        // easily in int64_t.
        bool ok = true;
        for (size_t k = 0; k < 5; ++k)
            ok = JsonInteger(c, json_object_array_get_idx(rect, k), JsonElement(where, k), 0, UINT32_MAX, v[k]) && ok;
        // With a width of 10, a rectangle at x = 8 that is 5 wide paints columns 8 and 9 only. One
        // that starts outside paints nothing, nor does one with a bad number, through the test of
        // ok.
        for (int64_t y = v[1]; ok && y < v[1] + v[3] && y < height; ++y)
            for (int64_t x = v[0]; x < v[0] + v[2] && x < width; ++x)
                pixels[static_cast<size_t>(y * width + x)] = static_cast<uint32_t>(v[4]);
    }
}

namespace {
struct NamedValue {
    const char* name;
    uint32_t value;
};

// Matches the text exactly, case included, and writes out only on a match, so a missing or unknown
// choice keeps the caller's default. The list of names for the error is gathered along the way and
// is complete once none has matched.
bool Choice(MkGameContext& c, json_object* item, const std::string& at, const char* key,
            std::initializer_list<NamedValue> names, uint32_t& out)
{
    json_object* value = JsonGet(item, key);
    std::string text;
    if (value == nullptr || !JsonText(c, value, JsonMember(at, key), text))
        return false;
    std::string known;
    for (const NamedValue& n : names) {
        if (text == n.name) {
            out = n.value;
            return true;
        }
        known += (known.empty() ? "" : ", ") + std::string(n.name);
    }
    c.Error(JsonMember(at, key), "'" + text + "' is not one of " + known);
    return false;
}

void ReadNineSlice(MkGameContext& c, json_object* item, const std::string& at, SpriteNineSliceEntry& out)
{
    if (!JsonCheckObject(c, item, at, {"left", "top", "right", "bottom", "enabled", "tileModes"}))
        return;
    int64_t value = 0;
    // Pairs each key with the field it fills. The shared value is stored only after a successful
    // read, so an absent side keeps its default instead of taking the previous side's number.
    for (auto [key, field] : {std::pair{"left", &out.left}, std::pair{"top", &out.top}, std::pair{"right", &out.right},
                              std::pair{"bottom", &out.bottom}})
        if (IntegerMember(c, item, at, key, INT32_MIN, INT32_MAX, value))
            *field = static_cast<int32_t>(value);
    if (json_object* enabled = JsonGet(item, "enabled")) {
        bool on = true;
        if (JsonBool(c, enabled, JsonMember(at, "enabled"), on))
            out.enabled = on ? 1 : 0;
    }
    std::array<int64_t, 5> modes{};
    // The modes are copied only if all five were read, never in part.
    if (IntegerArray(c, item, at, "tileModes", INT32_MIN, INT32_MAX, modes))
        for (size_t i = 0; i < 5; ++i)
            out.tileModes[i] = static_cast<int32_t>(modes[i]);
}
} // namespace

void MkGameReadSprites(MkGameContext& c, json_object* value, const std::string& path)
{
    NamedItems(c, value, path, c.sprites, [&](json_object* item, const std::string& at) {
        if (!JsonCheckObject(c, item, at,
                             {"name", "frames", "origin", "bbox", "box", "collision", "separateMasks", "speed",
                              "speedType", "extended", "nineSlice", "vector", "skeleton"}))
            return;
        MkGameSprite sprite;
        if (json_object* name = JsonGet(item, "name");
            name == nullptr || !JsonText(c, name, at + ".name", sprite.entry.name)) {
            if (name == nullptr)
                c.Error(at, "needs a \"name\"");
            return;
        }
        size_t frameCount = 0;
        json_object* frames = JsonGet(item, "frames");
        json_object* vector = JsonGet(item, "vector");
        json_object* skeleton = JsonGet(item, "skeleton");
        // Having none of the three passes here and is caught by the next check.
        if ((vector != nullptr) + (frames != nullptr) + (skeleton != nullptr) > 1) {
            c.Error(at, "has more than one of \"frames\", \"vector\" and \"skeleton\": a sprite is one of them");
            return;
        }
        // JsonArray sets frameCount within this condition. For a vector or skeleton sprite it is
        // not called, the count stays 0 and the frame loop below does nothing.
        if (vector == nullptr && skeleton == nullptr &&
            (frames == nullptr || !JsonArray(c, frames, at + ".frames", frameCount) || frameCount == 0)) {
            c.Error(at + ".frames", "needs at least one frame");
            return;
        }
        bool framesOk = true;
        for (size_t f = 0; f < frameCount; ++f) {
            SpriteFrameImage frame;
            // The read comes before "&& framesOk", so later frames are still read and reported
            // after a bad one.
            framesOk =
                MkGameReadFrame(c, json_object_array_get_idx(frames, f), JsonElement(at + ".frames", f), frame) &&
                framesOk;
            // Sizes are compared only while all frames so far are good, since a failed frame is
            // stored as well and its size means nothing.
            if (framesOk && !sprite.frames.empty() &&
                (frame.width != sprite.frames[0].width || frame.height != sprite.frames[0].height)) {
                c.Error(JsonElement(at + ".frames", f), "differs in size from the first frame");
                framesOk = false;
            }
            sprite.frames.push_back(std::move(frame));
        }
        if (!framesOk)
            return;
        std::array<int64_t, 2> origin{};
        if (IntegerArray(c, item, at, "origin", INT32_MIN, INT32_MAX, origin)) {
            sprite.entry.xOrigin = static_cast<int32_t>(origin[0]);
            sprite.entry.yOrigin = static_cast<int32_t>(origin[1]);
        }
        // The result is not needed: without a valid "bbox" the entry's own default mode stays.
        Choice(c, item, at, "bbox", {{"automatic", 0}, {"full", 1}, {"manual", 2}}, sprite.entry.bboxMode);
        std::array<int64_t, 4> box{};
        // The box is stored whatever the mode, even if "bbox" is not "manual".
        if (IntegerArray(c, item, at, "box", INT32_MIN, INT32_MAX, box))
            for (size_t k = 0; k < 4; ++k)
                sprite.manualBox[k] = static_cast<int32_t>(box[k]);
        uint32_t shape = 0;
        // The numbers are cast straight to SpriteMaskShape, so they have to stay equal to its
        // enumerators.
        if (Choice(c, item, at, "collision",
                   {{"rectangle", 0}, {"precise", 1}, {"ellipse", 2}, {"diamond", 3}, {"rotated", 4}}, shape))
            sprite.shape = static_cast<SpriteMaskShape>(shape);
        if (json_object* separate = JsonGet(item, "separateMasks"))
            JsonBool(c, separate, at + ".separateMasks", sprite.separateMasks);
        if (json_object* speed = JsonGet(item, "speed")) {
            double number = 0.0;
            if (JsonNumber(c, speed, at + ".speed", number))
                sprite.entry.playbackSpeed = static_cast<float>(number);
        }
        int64_t number = 0;
        if (IntegerMember(c, item, at, "speedType", 0, 1, number))
            sprite.entry.playbackSpeedType = static_cast<uint32_t>(number);
        if (IntegerMember(c, item, at, "extended", 0, 3, number))
            sprite.entry.extendedVersion = static_cast<uint32_t>(number);
        if (json_object* nine = JsonGet(item, "nineSlice")) {
            // The entry must exist before it is filled through the reference. An empty "nineSlice"
            // object therefore still gives the sprite one, with default values.
            sprite.entry.nineSlice.emplace();
            ReadNineSlice(c, nine, at + ".nineSlice", *sprite.entry.nineSlice);
        }
        // The vector and skeleton readers run last because they work on the sprite as read so far:
        // the skeleton's keeps a given "extended" but replaces the type, size and bounding box.
        // The sprite is still local here, so a failure adds nothing to c.sprites.
        if (vector != nullptr && !MkGameReadVectorSprite(c, vector, at + ".vector", sprite))
            return;
        if (skeleton != nullptr && !MkGameReadSkeletonSprite(c, skeleton, at + ".skeleton", sprite))
            return;
        c.sprites.push_back(std::move(sprite));
    });
}
