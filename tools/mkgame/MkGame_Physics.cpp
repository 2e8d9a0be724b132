// The physics settings of objects ("physics": {...}) and rooms ("gravity", "pixelsToMetres").

#include "MkGame.h"

#include <json-c/json.h>

namespace {
// The field keeps the value it came with when the member is missing or JsonNumber fails, so the
// defaults of the entry stand.
void Real(MkGameContext& c, json_object* object, const std::string& path, const char* key, float& field)
{
    double value = 0.0;
    if (json_object* v = JsonGet(object, key); v != nullptr && JsonNumber(c, v, JsonMember(path, key), value))
        field = static_cast<float>(value);
}

void Flag(MkGameContext& c, json_object* object, const std::string& path, const char* key, bool& field)
{
    if (json_object* v = JsonGet(object, key))
        JsonBool(c, v, JsonMember(path, key), field);
}

// An [x, y] pair.
bool Pair(MkGameContext& c, json_object* pair, const std::string& at, std::pair<float, float>& out)
{
    // `out` is written after both numbers have been read, so a failed pair leaves it as it was.
    size_t length = 0;
    if (!JsonArray(c, pair, at, length))
        return false;
    double xy[2] = {0.0, 0.0};
    // The length is tested first, so elements 0 and 1 are fetched from a list that has them. A
    // failure of either number also gets the error on the pair as a whole.
    if (length != 2 || !JsonNumber(c, json_object_array_get_idx(pair, 0), JsonElement(at, 0), xy[0]) ||
        !JsonNumber(c, json_object_array_get_idx(pair, 1), JsonElement(at, 1), xy[1])) {
        c.Error(at, "needs [x, y]");
        return false;
    }
    out = {static_cast<float>(xy[0]), static_cast<float>(xy[1])};
    return true;
}

// An array of [x, y] pairs.
void Points(MkGameContext& c, json_object* value, const std::string& path, std::vector<std::pair<float, float>>& out)
{
    size_t count = 0;
    if (!JsonArray(c, value, path, count))
        return;
    // A pair that fails is left out and the rest are still read: three vertices with a bad second
    // one give two points.
    for (size_t i = 0; i < count; ++i)
        if (std::pair<float, float> point; Pair(c, json_object_array_get_idx(value, i), JsonElement(path, i), point))
            out.push_back(point);
}
} // namespace

// Fills the physics fields of an object's entry in place. An unknown key or a value that is no
// object ends the reading before usesPhysics is set.
void MkGameReadObjectPhysics(MkGameContext& c, json_object* value, const std::string& path, ObjectEntry& e)
{
    if (!JsonCheckObject(c, value, path,
                         {"shape", "density", "restitution", "group", "linearDamping", "angularDamping", "friction",
                          "sensor", "awake", "kinematic", "vertices"}))
        return;
    // The presence of the member turns physics on, so an empty {} does it too, with the entry's
    // default values.
    e.usesPhysics = true;
    int64_t number = 0;
    if (json_object* v = JsonGet(value, "shape");
        v != nullptr && JsonInteger(c, v, JsonMember(path, "shape"), 0, 2, number))
        e.shape = static_cast<int32_t>(number);
    // The bounds are those of a signed 16-bit number, although the field takes an int32_t.
    if (json_object* v = JsonGet(value, "group");
        v != nullptr && JsonInteger(c, v, JsonMember(path, "group"), -32768, 32767, number))
        e.group = static_cast<int32_t>(number);
    Real(c, value, path, "density", e.density);
    Real(c, value, path, "restitution", e.restitution);
    Real(c, value, path, "linearDamping", e.linearDamping);
    Real(c, value, path, "angularDamping", e.angularDamping);
    Real(c, value, path, "friction", e.friction);
    Flag(c, value, path, "sensor", e.sensor);
    Flag(c, value, path, "awake", e.awake);
    Flag(c, value, path, "kinematic", e.kinematic);
    if (json_object* v = JsonGet(value, "vertices"))
        Points(c, v, JsonMember(path, "vertices"), e.vertices);
}

// `item` is the room itself, not a nested object, so its keys are checked by MkGameReadRooms,
// whose list must hold "gravity" and "pixelsToMetres".
void MkGameReadRoomPhysics(MkGameContext& c, json_object* item, const std::string& path, RoomEntry& e)
{
    // Gravity is read into a local pair first, so the room gets both numbers or keeps both of its
    // defaults.
    if (json_object* v = JsonGet(item, "gravity"))
        if (std::pair<float, float> gravity; Pair(c, v, JsonMember(path, "gravity"), gravity)) {
            e.gravityX = gravity.first;
            e.gravityY = gravity.second;
        }
    Real(c, item, path, "pixelsToMetres", e.pixelsToMetres);
}
