// The "curves" section: animation curves, and the curve body that sequence tracks and keys embed.

#include "MkGame.h"

#include <json-c/json.h>

namespace {
// A curve type by name or number.
void ReadCurveType(MkGameContext& c, json_object* value, const std::string& at, int32_t& type)
{
    static const std::pair<const char*, int32_t> kTypes[] = {{"linear", 0}, {"smooth", 1}, {"bezier", 2}};
    // Anything but a string goes to the integer reader, which admits the full 32-bit range and not
    // just the three known codes. When reading fails, type keeps the value the caller gave it.
    if (!json_object_is_type(value, json_type_string)) {
        int64_t number = 0;
        if (JsonInteger(c, value, at, INT32_MIN, INT32_MAX, number))
            type = static_cast<int32_t>(number);
        return;
    }
    std::string name;
    JsonText(c, value, at, name);
    // Names are compared exactly, so "bezier" gives 2 while "Bezier" ends in the error below with
    // type unchanged.
    for (const auto& [text, code] : kTypes)
        if (name == text) {
            type = code;
            return;
        }
    c.Error(at, "unknown curve type '" + name + "' (known: linear, smooth, bezier)");
}

// [posx, value] or [posx, value, inHandleX, inHandleY, outHandleX, outHandleY].
void ReadPoint(MkGameContext& c, json_object* value, const std::string& at, CurvePointEntry& point)
{
    size_t numbers = 0;
    if (!JsonArray(c, value, at, numbers))
        return;
    // Only the short and the full form exist; a point with, say, four numbers is refused whole,
    // before any field is written.
    if (numbers != 2 && numbers != 6) {
        c.Error(at, "a point is [posx, value] or [posx, value, inX, inY, outX, outY]");
        return;
    }
    // The order of these pointers is the order of the numbers in the array. In [0.5, 1, -0.1, 0,
    // 0.1, 0] the third number, -0.1, lands in inHandleX. The short form stops after two, leaving
    // the handles at their defaults.
    float* fields[] = {&point.posx,      &point.value,      &point.inHandleX,
                       &point.inHandleY, &point.outHandleX, &point.outHandleY};
    // A bad number skips only its own field, so the remaining ones are still read and checked.
    for (size_t k = 0; k < numbers; ++k) {
        double number = 0.0;
        if (JsonNumber(c, json_object_array_get_idx(value, k), JsonElement(at, k), number))
            *fields[k] = static_cast<float>(number);
    }
}

// Fills a channel that already sits in the curve. Each key is optional, and a missing or
// unreadable one leaves the entry's default in place.
void ReadChannel(MkGameContext& c, json_object* item, const std::string& at, CurveChannelEntry& channel)
{
    if (json_object* v = JsonGet(item, "name"))
        JsonOptionalText(c, v, at + ".name", channel.name);
    if (json_object* v = JsonGet(item, "type"))
        ReadCurveType(c, v, at + ".type", channel.type);
    if (json_object* v = JsonGet(item, "iterations")) {
        int64_t iterations = 0;
        if (JsonInteger(c, v, at + ".iterations", INT32_MIN, INT32_MAX, iterations))
            channel.iterations = static_cast<int32_t>(iterations);
    }
    json_object* points = JsonGet(item, "points");
    size_t length = 0;
    // The point is appended before ReadPoint runs, so a refused one still occupies its place with
    // default values. The reference is used only during that call, so later growth of the vector
    // does no harm.
    if (points != nullptr && JsonArray(c, points, at + ".points", length))
        for (size_t i = 0; i < length; ++i)
            ReadPoint(c, json_object_array_get_idx(points, i), JsonElement(at + ".points", i),
                      channel.points.emplace_back());
}
} // namespace

void MkGameReadCurveChannels(MkGameContext& c, json_object* item, const std::string& at, AnimCurveEntry& curve)
{
    // A curve without "channels" is accepted and simply gets none. Being separate from the section
    // reader lets an embedded curve body, which has no entry in c.curves, be read by the same
    // code.
    json_object* channels = JsonGet(item, "channels");
    size_t length = 0;
    if (channels == nullptr || !JsonArray(c, channels, at + ".channels", length))
        return;
    JsonEachObject(c, channels, at + ".channels", length, {"name", "type", "iterations", "points"},
                   [&](json_object* channel, const std::string& where) {
                       // Channels are added in the order of the array, each before its content is
                       // read.
                       ReadChannel(c, channel, where, curve.channels.emplace_back());
                   });
}

void MkGameReadCurves(MkGameContext& c, json_object* value, const std::string& path)
{
    NamedItems(c, value, path, c.curves, [&](json_object* item, const std::string& at) {
        if (!JsonCheckObject(c, item, at, {"name", "channels"}))
            return;
        AnimCurveEntry curve;
        json_object* name = JsonGet(item, "name");
        // Both exits over the name come before the push, so a curve without a usable name never
        // reaches c.curves.
        if (name == nullptr) {
            c.Error(at, "needs \"name\"");
            return;
        }
        std::string text;
        if (!JsonText(c, name, at + ".name", text))
            return;
        curve.name = text;
        // Errors inside the channels are reported but do not stop the curve from being stored.
        MkGameReadCurveChannels(c, item, at, curve);
        c.curves.push_back(std::move(curve));
    });
}

int32_t MkGameCurveIndex(const MkGameContext& c, const std::string& name)
{
    // The result is a position in c.curves. Empty slots are skipped but still counted: with an
    // empty slot 0 and "ease" in slot 1, "ease" gives 1. If a name occurs twice the first wins,
    // and an unknown one gives -1.
    for (size_t i = 0; i < c.curves.size(); ++i)
        if (c.curves[i] && c.curves[i]->name == name)
            return static_cast<int32_t>(i);
    return -1;
}
