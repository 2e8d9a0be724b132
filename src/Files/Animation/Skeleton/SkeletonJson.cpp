/*
 * Builds a SkeletonData from skeleton JSON text. ReadSkeletonData estimates the cost of parsing,
 * parses, and lets a Reader walk the tree section by section; the small helpers above the Reader
 * turn missing or mistyped values into fallbacks. Names are resolved to pointers or indices as
 * they are read, so each section needs the ones it refers to read before it. Any Fail throws a
 * ReadError, which ReadSkeletonData turns into m_error and a null result, discarding the
 * half-filled data.
 */
#include "Files/Animation/Skeleton/SkeletonJson.h"

#include "Files/Animation/Skeleton/Atlas.h"
#include "Files/Animation/Skeleton/Timelines.h"

#include <json-c/json.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <stdexcept>

namespace skel {
namespace {
// Deeper nesting makes the parser report an error. The deepest list read here, the vertices of a
// deform key, sits nine containers down from and including the root.
constexpr int kMaxDepth = 64;
// Bone-index lists and triangle lists address 16-bit vertex numbers.
constexpr size_t kMaxVertices = 65535;
// What the parsed JSON may take in memory (estimated before parsing from the counts of its
// objects, arrays and values), and how many numbers the data read from it may hold: keys that
// expand to whole vertex lists or draw orders multiply what the text holds.
constexpr size_t kMaxJsonBytes = size_t{256} << 20;
// 24 << 20 is 25,165,824 numbers, about 96 MiB if each takes four bytes. Reader::Charge keeps the
// running total.
constexpr size_t kMaxDataNumbers = size_t{24} << 20;

// The memory a parse of the text would take, from what the parser allocates for each object (with
// its member table), each array and each value, measured on the JSON library the reader uses.
size_t EstimatedParseBytes(const char* text, size_t length)
{
    // Values start at 1 for the root, which no comma or colon announces. The text {"a":[1,2]} has
    // one object, one array, three values and 11 bytes: 800 + 150 + 192 + 11 = 1153.
    size_t objects = 0, arrays = 0, values = 1;
    bool inString = false;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so an escaped quote does not end the string and
            // brackets inside strings are not counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{')
            ++objects;
        else if (c == '[')
            ++arrays;
        else if (c == ',' || c == ':')
            ++values;
    }
    return objects * 800 + arrays * 150 + values * 64 + length;
}

// A type of its own lets ReadSkeletonData catch failures of the data apart from other exceptions.
struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Being noreturn, it can end a function that returns a value, as in Choice and ReadAttachment,
// with no return after it.
[[noreturn]] void Fail(const std::string& what)
{
    throw ReadError(what);
}

// Accepts a null object or one of another type and gives null, so lookups can be chained without
// checks. A key holding JSON null looks the same as a missing key. The result is borrowed from the
// tree and lives only as long as the root does.
json_object* Get(json_object* object, const char* key)
{
    json_object* value = nullptr;
    if (object != nullptr && json_object_is_type(object, json_type_object) &&
        json_object_object_get_ex(object, key, &value))
        return value;
    return nullptr;
}

// A number written as a string is not converted; it gives the fallback, just as a missing key
// does.
float Float(json_object* object, const char* key, float fallback)
{
    json_object* value = Get(object, key);
    if (value == nullptr ||
        !(json_object_is_type(value, json_type_double) || json_object_is_type(value, json_type_int)))
        return fallback;
    return static_cast<float>(json_object_get_double(value));
}

// A count or index stored among a list of numbers: the number as an int, or -1 when it is
// negative, not a number or too large for an int.
int WholeNumberOrNegative(float value)
{
    // The bound is 2 to the 31st because a float cannot hold the largest int exactly, and
    // converting a value beyond the range is undefined. A NaN fails both comparisons and gives -1,
    // while 2.9 is cut to 2.
    return value >= 0.0f && value < 2147483648.0f ? static_cast<int>(value) : -1;
}

// Takes a number with a fraction too and cuts the fraction off, so 3.7 reads as 3.
int Int(json_object* object, const char* key, int fallback)
{
    json_object* value = Get(object, key);
    if (value == nullptr ||
        !(json_object_is_type(value, json_type_double) || json_object_is_type(value, json_type_int)))
        return fallback;
    return json_object_get_int(value);
}

bool Bool(json_object* object, const char* key, bool fallback)
{
    json_object* value = Get(object, key);
    return value != nullptr && json_object_is_type(value, json_type_boolean) ? json_object_get_boolean(value) != 0
                                                                             : fallback;
}

// Fails naming the first key of the object that is not one of the known ones.
void CheckKeys(json_object* object, std::initializer_list<const char*> known, const std::string& what)
{
    // A missing section has nothing to check; whether it may be missing is for the caller to
    // decide.
    if (object == nullptr || !json_object_is_type(object, json_type_object))
        return;
    json_object_object_foreach(object, key, value)
    {
        (void)value;
        if (std::none_of(known.begin(), known.end(), [&](const char* name) { return std::strcmp(name, key) == 0; }))
            Fail("Unknown " + what + ": " + key);
    }
}

// The index of text among names, failing with what it names when it is none of them.
int Choice(const char* text, std::initializer_list<const char*> names, const std::string& what)
{
    // Callers cast the index straight to an enum, so the order of the names must match the order
    // of the enumerators. For blend modes, "multiply" is at index 2, which is BlendMode::Multiply.
    int index = 0;
    for (const char* name : names) {
        if (std::strcmp(name, text) == 0)
            return index;
        ++index;
    }
    Fail("Unknown " + what + ": " + text);
}

// The text belongs to the JSON tree and is gone once the root is released, so whatever is kept has
// to be copied into a std::string.
const char* String(json_object* object, const char* key)
{
    json_object* value = Get(object, key);
    return value != nullptr && json_object_is_type(value, json_type_string) ? json_object_get_string(value) : nullptr;
}

// Gives 0 for null and for anything but an array, so a loop over a missing list simply does not
// run.
size_t Length(json_object* array)
{
    return array != nullptr && json_object_is_type(array, json_type_array) ? json_object_array_length(array) : 0;
}

std::vector<float> Floats(json_object* array)
{
    std::vector<float> values;
    const size_t n = Length(array);
    // Checked before any element is converted. The limit is 65535 * 8 = 524280 numbers for one
    // list.
    if (n > kMaxVertices * 8)
        Fail("Too many values in a list");
    for (size_t i = 0; i < n; ++i)
        values.push_back(static_cast<float>(json_object_get_double(json_object_array_get_idx(array, i))));
    return values;
}

// Reads two hex digits starting at a position, high digit first: "8a" gives 8, shifted to 128,
// then 128 | 10 = 138. Both digits must exist, which ReadColor ensures by checking the length
// before it calls this.
int HexByte(const char* text, size_t at)
{
    int value = 0;
    for (size_t i = at; i < at + 2; ++i) {
        const char c = text[i];
        value <<= 4;
        if (c >= '0' && c <= '9')
            value |= c - '0';
        else if (c >= 'a' && c <= 'f')
            value |= c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            value |= c - 'A' + 10;
        else
            Fail(std::string("Bad colour: ") + text);
    }
    return value;
}

Color ReadColor(const char* text, bool withAlpha)
{
    Color color;
    const size_t length = std::strlen(text);
    // The length must fit exactly: eight digits with alpha, six without. "ff8000" without alpha
    // gives red 1, green 128 / 255, about 0.502, blue 0 and alpha 1.
    if (length != (withAlpha ? 8u : 6u))
        Fail(std::string("Bad colour: ") + text);
    color.Set(HexByte(text, 0) / 255.0f, HexByte(text, 2) / 255.0f, HexByte(text, 4) / 255.0f,
              withAlpha ? HexByte(text, 6) / 255.0f : 1.0f);
    return color;
}

// Reads the easing from a key on to the next. Without a "curve", or with a string other than
// "stepped", the curve stays as constructed. Otherwise it is a Bezier, given either as an array of
// four numbers or as separate values.
Curve ReadCurve(json_object* key)
{
    Curve curve;
    json_object* value = Get(key, "curve");
    if (value == nullptr)
        return curve;
    if (json_object_is_type(value, json_type_string)) {
        if (std::strcmp(json_object_get_string(value), "stepped") == 0)
            curve.kind = Curve::Stepped;
        return curve;
    }
    curve.kind = Curve::Bezier;
    if (json_object_is_type(value, json_type_array) && Length(value) >= 4) {
        const std::vector<float> c = Floats(value);
        curve.cx1 = c[0];
        curve.cy1 = c[1];
        curve.cx2 = c[2];
        curve.cy2 = c[3];
    } else {
        // In the separate form "curve" itself holds the first number and "c2" to "c4" the others.
        // A key with only "curve": 0.25 becomes the control points (0.25, 0) and (1, 1).
        curve.cx1 = Float(key, "curve", 0);
        curve.cy1 = Float(key, "c2", 0);
        curve.cx2 = Float(key, "c3", 1);
        curve.cy2 = Float(key, "c4", 1);
    }
    // Only the x values are limited. With both in 0 to 1, x, which stands for time, cannot run
    // backwards along the curve; the y values may overshoot.
    curve.cx1 = std::clamp(curve.cx1, 0.0f, 1.0f);
    curve.cx2 = std::clamp(curve.cx2, 0.0f, 1.0f);
    return curve;
}

// Fills one SkeletonData from one JSON tree. It is used for a single Read, since the linked meshes
// waiting for a parent and the count of numbers build up over the whole run.
class Reader {
public:
    // Both arguments are only referred to. The atlas may be null as long as no region or mesh
    // attachment asks for a region.
    Reader(const Atlas* atlas, SkeletonData& data) : m_atlas(atlas), m_data(data) {}

    void Read(json_object* root)
    {
        if (!json_object_is_type(root, json_type_object))
            Fail("The skeleton is not a JSON object");
        // Unknown sections are refused rather than skipped, so data this reader has no support for
        // does not load with a part silently missing.
        CheckKeys(root, {"skeleton", "bones", "slots", "ik", "transform", "path", "skins", "events", "animations"},
                  "part of the skeleton");
        // The order matters. Slots and constraints look up bones, path constraints and skins look
        // up slots, and weighted vertices are checked against the number of bones. Linked meshes
        // need every skin, and animations refer to all of these and to the events, so they come
        // last.
        ReadBones(Get(root, "bones"));
        ReadSlots(Get(root, "slots"));
        ReadIkConstraints(Get(root, "ik"));
        ReadTransformConstraints(Get(root, "transform"));
        ReadPathConstraints(Get(root, "path"));
        ReadSkins(Get(root, "skins"));
        ResolveLinkedMeshes();
        ReadEvents(Get(root, "events"));
        json_object* animations = Get(root, "animations");
        if (animations != nullptr && json_object_is_type(animations, json_type_object)) {
            json_object_object_foreach(animations, name, animation) ReadAnimation(name, animation);
        }
    }

private:
    // Finds a bone by name or fails, so callers never handle a missing one. The reference stays
    // valid while more bones are added, because the list holds each item through its own pointer.
    const BoneData& Bone(const char* name)
    {
        const BoneData* bone = name != nullptr ? m_data.FindBone(name) : nullptr;
        if (bone == nullptr)
            Fail(std::string("Bone not found: ") + (name != nullptr ? name : "(no name)"));
        return *bone;
    }

    const SlotData& Slot(const char* name)
    {
        const SlotData* slot = name != nullptr ? m_data.FindSlot(name) : nullptr;
        if (slot == nullptr)
            Fail(std::string("Slot not found: ") + (name != nullptr ? name : "(no name)"));
        return *slot;
    }

    // Adds the bones in file order, each with its position in the list as its index. An index is
    // what timelines and weighted vertices use to name a bone.
    void ReadBones(json_object* bones)
    {
        for (size_t i = 0; i < Length(bones); ++i) {
            json_object* item = json_object_array_get_idx(bones, i);
            const char* name = String(item, "name");
            if (name == nullptr)
                Fail("A bone has no name");
            auto bone = std::make_unique<BoneData>();
            bone->index = static_cast<int>(m_data.bones.size());
            bone->name = name;
            if (const char* parent = String(item, "parent")) {
                // Only bones already added can be found, so a parent must stand before its
                // children in the file. That makes a parent's index smaller than its child's and
                // rules out circles.
                bone->parent = m_data.FindBone(parent);
                if (bone->parent == nullptr)
                    Fail(std::string("Parent bone not found: ") + parent);
            } else if (!m_data.bones.empty()) {
                // A bone without a parent is accepted only while the list is empty, which leaves
                // exactly one root, at index 0.
                Fail(std::string("Only the first bone may be the root: ") + name);
            }
            bone->length = Float(item, "length", 0);
            bone->x = Float(item, "x", 0);
            bone->y = Float(item, "y", 0);
            bone->rotation = Float(item, "rotation", 0);
            bone->scaleX = Float(item, "scaleX", 1);
            bone->scaleY = Float(item, "scaleY", 1);
            bone->shearX = Float(item, "shearX", 0);
            bone->shearY = Float(item, "shearY", 0);
            // The names stand in the order of the TransformMode enumerators, since the index
            // Choice returns is cast to that enum.
            if (const char* mode = String(item, "transform"))
                bone->transformMode = static_cast<TransformMode>(Choice(
                    mode, {"normal", "onlyTranslation", "noRotationOrReflection", "noScale", "noScaleOrReflection"},
                    std::string("transform mode of bone ") + name));
            m_data.bones.Add(std::move(bone));
        }
        // Also reached when "bones" is missing or is not an array, as the loop then did not run.
        if (m_data.bones.empty())
            Fail("The skeleton has no bones");
    }

    // The index given here is the slot's place in the setup draw order, which ReadDrawOrder counts
    // its offsets from, and the number under which skins file their attachments.
    void ReadSlots(json_object* slots)
    {
        for (size_t i = 0; i < Length(slots); ++i) {
            json_object* item = json_object_array_get_idx(slots, i);
            const char* name = String(item, "name");
            if (name == nullptr)
                Fail("A slot has no name");
            auto slot = std::make_unique<SlotData>();
            slot->index = static_cast<int>(m_data.slots.size());
            slot->name = name;
            slot->bone = &Bone(String(item, "bone"));
            if (const char* color = String(item, "color"))
                slot->color = ReadColor(color, true);
            if (const char* dark = String(item, "dark")) {
                // The flag is what tells a slot given a dark colour from one without; a dark
                // colour has six digits and no alpha of its own.
                slot->hasDark = true;
                slot->dark = ReadColor(dark, false);
            }
            // Left unset when absent, so a slot showing nothing differs from one naming an
            // attachment. The name is not looked up, as the skins are not read yet.
            if (const char* attachment = String(item, "attachment"))
                slot->attachmentName = attachment;
            if (const char* blend = String(item, "blend"))
                slot->blendMode = static_cast<BlendMode>(Choice(blend, {"normal", "additive", "multiply", "screen"},
                                                                std::string("blend mode of slot ") + name));
            m_data.slots.Add(std::move(slot));
        }
    }

    // The name, order and bones every constraint has.
    template <typename Data> std::unique_ptr<Data> ReadConstraint(json_object* item, const char* kind)
    {
        // Works for every constraint type that has name, order and bones members. The caller fills
        // in the rest, sets the index and adds the result to its own list.
        const char* name = String(item, "name");
        if (name == nullptr)
            Fail(std::string("A ") + kind + " constraint has no name");
        auto data = std::make_unique<Data>();
        data->name = name;
        data->order = Int(item, "order", 0);
        json_object* bones = Get(item, "bones");
        for (size_t i = 0; i < Length(bones); ++i) {
            json_object* bone = json_object_array_get_idx(bones, i);
            // An entry that is not a string is passed on as null, so that Bone reports it as a
            // bone without a name.
            data->bones.push_back(
                &Bone(json_object_is_type(bone, json_type_string) ? json_object_get_string(bone) : nullptr));
        }
        if (data->bones.empty())
            Fail(std::string(kind) + " constraint " + name + " has no bones");
        return data;
    }

    void ReadIkConstraints(json_object* list)
    {
        for (size_t i = 0; i < Length(list); ++i) {
            json_object* item = json_object_array_get_idx(list, i);
            auto data = ReadConstraint<IkConstraintData>(item, "IK");
            if (data->bones.size() > 2)
                Fail("IK constraint " + data->name + " has more than two bones");
            // Two bones have to be a direct parent and child, parent first; a chain that leaves
            // out a bone in between is refused.
            if (data->bones.size() == 2 && data->bones[1]->parent != data->bones[0])
                Fail("The second bone of IK constraint " + data->name + " is not a child of the first");
            data->target = &Bone(String(item, "target"));
            data->mix = Float(item, "mix", 1);
            data->softness = Float(item, "softness", 0);
            // The boolean becomes a sign: 1 when "bendPositive" is true or absent, -1 when it is
            // false.
            data->bendDirection = Bool(item, "bendPositive", true) ? 1 : -1;
            data->compress = Bool(item, "compress", false);
            data->stretch = Bool(item, "stretch", false);
            data->uniform = Bool(item, "uniform", false);
            data->index = static_cast<int>(m_data.ikConstraints.size());
            m_data.ikConstraints.Add(std::move(data));
        }
    }

    void ReadTransformConstraints(json_object* list)
    {
        for (size_t i = 0; i < Length(list); ++i) {
            json_object* item = json_object_array_get_idx(list, i);
            auto data = ReadConstraint<TransformConstraintData>(item, "transform");
            data->target = &Bone(String(item, "target"));
            data->local = Bool(item, "local", false);
            data->relative = Bool(item, "relative", false);
            // The offsets default to 0, the scale offsets included, since they are not scale
            // factors like those of a bone. The mixes default to 1, the full effect.
            data->offsetRotation = Float(item, "rotation", 0);
            data->offsetX = Float(item, "x", 0);
            data->offsetY = Float(item, "y", 0);
            data->offsetScaleX = Float(item, "scaleX", 0);
            data->offsetScaleY = Float(item, "scaleY", 0);
            data->offsetShearY = Float(item, "shearY", 0);
            data->rotateMix = Float(item, "rotateMix", 1);
            data->translateMix = Float(item, "translateMix", 1);
            data->scaleMix = Float(item, "scaleMix", 1);
            data->shearMix = Float(item, "shearMix", 1);
            data->index = static_cast<int>(m_data.transformConstraints.size());
            m_data.transformConstraints.Add(std::move(data));
        }
    }

    void ReadPathConstraints(json_object* list)
    {
        for (size_t i = 0; i < Length(list); ++i) {
            json_object* item = json_object_array_get_idx(list, i);
            auto data = ReadConstraint<PathConstraintData>(item, "path");
            // Unlike the other two kinds, the target is a slot, because the path comes from the
            // attachment that slot shows.
            data->target = &Slot(String(item, "target"));
            const std::string of = " of path constraint " + data->name;
            if (const char* mode = String(item, "positionMode"))
                data->positionMode =
                    static_cast<PositionMode>(Choice(mode, {"fixed", "percent"}, "position mode" + of));
            if (const char* mode = String(item, "spacingMode"))
                data->spacingMode =
                    static_cast<SpacingMode>(Choice(mode, {"length", "fixed", "percent"}, "spacing mode" + of));
            if (const char* mode = String(item, "rotateMode"))
                data->rotateMode =
                    static_cast<RotateMode>(Choice(mode, {"tangent", "chain", "chainScale"}, "rotate mode" + of));
            // Without mode names the defaults of PathConstraintData hold: percent, length and
            // tangent.
            data->offsetRotation = Float(item, "rotation", 0);
            data->position = Float(item, "position", 0);
            data->spacing = Float(item, "spacing", 0);
            data->rotateMix = Float(item, "rotateMix", 1);
            data->translateMix = Float(item, "translateMix", 1);
            data->index = static_cast<int>(m_data.pathConstraints.size());
            m_data.pathConstraints.Add(std::move(data));
        }
    }

    void ReadSkins(json_object* skins)
    {
        if (skins == nullptr)
            return;
        // Skins come in two forms: an array of objects with "name" and "attachments", or an object
        // that maps each skin name directly to its slots. Both end in ReadSkin with the same slot
        // map.
        if (json_object_is_type(skins, json_type_array)) {
            for (size_t i = 0; i < Length(skins); ++i) {
                json_object* item = json_object_array_get_idx(skins, i);
                const char* name = String(item, "name");
                if (name == nullptr)
                    Fail("A skin has no name");
                ReadSkin(name, Get(item, "attachments"));
            }
            return;
        }
        if (!json_object_is_type(skins, json_type_object))
            Fail("The skins are neither a list nor an object");
        json_object_object_foreach(skins, name, slots) ReadSkin(name, slots);
    }

    void ReadSkin(const char* name, json_object* slots)
    {
        // A skin without a slot map is still added, empty, so that later lookups by its name
        // succeed.
        auto skin = std::make_unique<Skin>(name);
        if (slots != nullptr && json_object_is_type(slots, json_type_object)) {
            json_object_object_foreach(slots, slotName, entries)
            {
                const SlotData& slot = Slot(slotName);
                if (!json_object_is_type(entries, json_type_object))
                    Fail(std::string("Bad attachments of slot ") + slotName);
                json_object_object_foreach(entries, key, value)
                {
                    // The skin files the attachment under its key in the map, even when the
                    // attachment's own "name" differs. Slots, linked meshes and deforms find it by
                    // that key.
                    skin->SetAttachment(slot.index, key, ReadAttachment(key, value, slot.index));
                }
            }
        }
        // Adding moves the skin into the list, so the reference Add returns is used from here on.
        // Only the first skin called "default" becomes defaultSkin.
        Skin& added = m_data.skins.Add(std::move(skin));
        if (added.name == "default" && m_data.defaultSkin == nullptr)
            m_data.defaultSkin = &added;
    }

    const AtlasRegion& Region(const std::string& path)
    {
        // A null atlas has no regions, so the first attachment that needs one fails here with its
        // path.
        const AtlasRegion* region = m_atlas != nullptr ? m_atlas->FindRegion(path) : nullptr;
        if (region == nullptr)
            Fail("Region not found: " + path);
        return *region;
    }

    // Fills in vertices in one of two forms. A list of exactly two numbers per vertex is plain
    // positions, and bones stays empty. Any other length is read as weighted: for each vertex a
    // bone count, then four numbers per bone, the bone index and three values.
    void ReadVertices(json_object* map, VertexAttachment& attachment, int vertexCount)
    {
        const std::vector<float> values = Floats(Get(map, "vertices"));
        // Charged before the lists below are filled, so an attachment that breaks the bound fails
        // without being copied.
        Charge(values.size() * 2);
        if (vertexCount < 0 || static_cast<size_t>(vertexCount) > kMaxVertices)
            Fail("Bad vertex count of attachment " + attachment.name);
        // Two floats per vertex whatever the form, since this is the size of the computed result
        // and not of the stored list.
        attachment.worldVerticesLength = vertexCount * 2;
        if (values.size() == static_cast<size_t>(vertexCount) * 2) {
            attachment.vertices = values;
            return;
        }
        for (size_t i = 0; i < values.size();) {
            const int count = WholeNumberOrNegative(values[i++]);
            // i already stands after the count, so all four numbers of every bone must fit in what
            // is left. The check comes before the inner loop, which then reads without further
            // tests.
            if (count < 0 || i + static_cast<size_t>(count) * 4 > values.size())
                Fail("Bad weighted vertices of attachment " + attachment.name);
            // bones keeps the count followed by the bone indices, and vertices gets only the three
            // values per bone. The nine numbers 2, 0, a, b, c, 1, d, e, f become bones 2, 0, 1 and
            // vertices a to f.
            attachment.bones.push_back(count);
            for (int b = 0; b < count; ++b, i += 4) {
                const int bone = WholeNumberOrNegative(values[i]);
                if (bone < 0 || static_cast<size_t>(bone) >= m_data.bones.size())
                    Fail("Bad bone of a weighted vertex of attachment " + attachment.name);
                attachment.bones.push_back(bone);
                attachment.vertices.insert(attachment.vertices.end(), {values[i + 1], values[i + 2], values[i + 3]});
            }
        }
        size_t counted = 0;
        // Walks from count to count to find the number of vertices. With bones 2, 0, 1, 1, 3 the
        // steps go 0, 3, 5, which makes two vertices.
        for (size_t i = 0; i < attachment.bones.size(); i += static_cast<size_t>(attachment.bones[i]) + 1)
            ++counted;
        // Also catches a missing "vertices" list when the vertex count is above 0, as nothing was
        // counted then.
        if (counted != static_cast<size_t>(vertexCount))
            Fail("The vertices of attachment " + attachment.name + " do not match its vertex count");
    }

    // Builds one attachment of the type the map names. The defaults chain: the name falls back to
    // the key in the skin, the path to the name, and the type to "region", so a plain image needs
    // neither a name nor a path.
    std::shared_ptr<Attachment> ReadAttachment(const char* key, json_object* map, int slotIndex)
    {
        const char* givenName = String(map, "name");
        const std::string name = givenName != nullptr ? givenName : key;
        const char* givenPath = String(map, "path");
        const std::string path = givenPath != nullptr ? givenPath : name;
        const char* typeText = String(map, "type");
        const std::string type = typeText != nullptr ? typeText : "region";
        if (type == "region") {
            auto region = std::make_shared<RegionAttachment>(name);
            region->path = path;
            region->x = Float(map, "x", 0);
            region->y = Float(map, "y", 0);
            region->rotation = Float(map, "rotation", 0);
            region->scaleX = Float(map, "scaleX", 1);
            region->scaleY = Float(map, "scaleY", 1);
            region->width = Float(map, "width", 32);
            region->height = Float(map, "height", 32);
            if (const char* color = String(map, "color"))
                region->color = ReadColor(color, true);
            region->SetRegion(&Region(path));
            // Called last, when the region, size, scale and rotation are all set.
            region->UpdateOffset();
            return region;
        }
        if (type == "linkedmesh") {
            // Shares the vertices and triangles of another mesh of the same slot, found once every
            // skin is read; shows its own region.
            auto mesh = std::make_shared<MeshAttachment>(name);
            mesh->path = path;
            // Held by pointer, so the atlas has to outlive the skeleton data.
            mesh->region = &Region(path);
            mesh->width = Float(map, "width", 0);
            mesh->height = Float(map, "height", 0);
            if (const char* color = String(map, "color"))
                mesh->color = ReadColor(color, true);
            const char* parent = String(map, "parent");
            if (parent == nullptr)
                Fail("Linked mesh " + name + " names no parent mesh");
            const char* skin = String(map, "skin");
            // The mesh goes into the skin now without any vertices. Both the skin and this list
            // share it, so what ResolveLinkedMeshes fills in later shows up in the skin. The
            // parent is only noted by name, because its skin may come further down in the file.
            m_linkedMeshes.push_back(
                {mesh, slotIndex, skin != nullptr ? skin : "default", parent, Bool(map, "deform", true)});
            return mesh;
        }
        if (type == "mesh") {
            auto mesh = std::make_shared<MeshAttachment>(name);
            mesh->path = path;
            mesh->region = &Region(path);
            mesh->regionUVs = Floats(Get(map, "uvs"));
            if (mesh->regionUVs.size() % 2 != 0)
                Fail("Odd uv list of mesh " + name);
            // The uv list decides the number of vertices, one per pair, and the vertex list must
            // agree with it.
            const int vertexCount = static_cast<int>(mesh->regionUVs.size() / 2);
            // Comes before the triangles because it refuses more than 65535 vertices. An index
            // below the vertex count then always fits the 16-bit type it is cast to.
            ReadVertices(map, *mesh, vertexCount);
            for (float index : Floats(Get(map, "triangles"))) {
                if (index < 0 || index >= static_cast<float>(vertexCount))
                    Fail("A triangle of mesh " + name + " names a vertex it lacks");
                mesh->triangles.push_back(static_cast<uint16_t>(index));
            }
            if (mesh->triangles.size() % 3 != 0)
                Fail("The triangles of mesh " + name + " are not whole");
            // The file counts the hull in vertices, the mesh in floats: a hull of 4 is stored as
            // 8.
            mesh->hullLength = Int(map, "hull", 0) * 2;
            mesh->width = Float(map, "width", 0);
            mesh->height = Float(map, "height", 0);
            if (const char* color = String(map, "color"))
                mesh->color = ReadColor(color, true);
            // Needs both the region and regionUVs, so it follows them.
            mesh->UpdateUVs();
            return mesh;
        }
        if (type == "boundingbox" || type == "clipping" || type == "path") {
            std::shared_ptr<VertexAttachment> polygon;
            if (type == "boundingbox") {
                polygon = std::make_shared<BoundingBoxAttachment>(name);
            } else if (type == "path") {
                polygon = std::make_shared<PathAttachment>(name);
            } else {
                auto clipping = std::make_shared<ClippingAttachment>(name);
                // The end slot is optional. Its address is kept, and that address is what
                // SkeletonClipping::ClipEnd compares.
                if (const char* end = String(map, "end"))
                    clipping->endSlot = &Slot(end);
                polygon = clipping;
            }
            // These types have no uvs to count, so the file states the number of vertices itself.
            // Without it the count is 0, which only an empty list matches.
            ReadVertices(map, *polygon, Int(map, "vertexCount", 0));
            // Has to follow ReadVertices, as ReadPath checks worldVerticesLength.
            if (auto* curves = dynamic_cast<PathAttachment*>(polygon.get()))
                ReadPath(map, *curves);
            return polygon;
        }
        if (type == "point") {
            auto point = std::make_shared<PointAttachment>(name);
            point->x = Float(map, "x", 0);
            point->y = Float(map, "y", 0);
            point->rotation = Float(map, "rotation", 0);
            return point;
        }
        Fail("Unknown attachment type: " + type);
    }

    void ReadPath(json_object* map, PathAttachment& path)
    {
        path.closed = Bool(map, "closed", false);
        path.constantSpeed = Bool(map, "constantSpeed", true);
        path.lengths = Floats(Get(map, "lengths"));
        // A point is three vertices, hence six floats. With 24 floats there are 4 points, so an
        // open path has 3 curves and a closed one 4, the last leading back to the start.
        const size_t points = static_cast<size_t>(path.worldVerticesLength) / 6;
        if (path.worldVerticesLength % 6 != 0 || points < 2)
            Fail("Path " + path.name + " does not hold whole points of three vertices, at least two of them");
        const size_t curves = path.closed ? points : points - 1;
        if (path.lengths.size() != curves)
            Fail("Path " + path.name + " does not give one length per curve");
        // The lengths are positions along the path and not sizes of single curves, so they may not
        // fall. Equal neighbours pass.
        if (!std::is_sorted(path.lengths.begin(), path.lengths.end()))
            Fail("The lengths of path " + path.name + " do not grow");
    }

    // A linked mesh waiting for its parent, with the slot, skin and name to find it by. It lives
    // only until ResolveLinkedMeshes has run.
    struct LinkedMesh {
        std::shared_ptr<MeshAttachment> mesh;
        int slotIndex;
        std::string skin, parent;
        bool deform;
    };

    // Copies the geometry of each parent into its linked meshes, parents first. It walks with a
    // stack of its own, so a long chain of links does not deepen the call stack. If A links to B
    // and B to the plain mesh C, A is put on the stack, then B; B is filled from C and taken off,
    // and A is then filled from B.
    void ResolveLinkedMeshes()
    {
        std::unordered_map<const MeshAttachment*, size_t> pending;
        for (size_t i = 0; i < m_linkedMeshes.size(); ++i)
            pending.emplace(m_linkedMeshes[i].mesh.get(), i);
        // A linked mesh may name another linked mesh: that one is resolved first.
        enum State : char { Waiting, Resolving, Done };
        std::vector<State> states(m_linkedMeshes.size(), Waiting);
        for (size_t first = 0; first < m_linkedMeshes.size(); ++first) {
            std::vector<size_t> stack{first};
            while (!stack.empty()) {
                const size_t at = stack.back();
                // A mesh may have been finished already as the parent of an earlier one.
                if (states[at] == Done) {
                    stack.pop_back();
                    continue;
                }
                LinkedMesh& linked = m_linkedMeshes[at];
                const MeshAttachment& parent = LinkedParent(linked);
                const auto parentLink = pending.find(&parent);
                if (parentLink != pending.end() && states[parentLink->second] != Done) {
                    // A parent still marked Resolving waits further down the stack for this very
                    // mesh, so the links form a circle. A mesh that names itself ends here too, on
                    // its second turn.
                    if (states[parentLink->second] == Resolving)
                        Fail("Linked meshes name each other in a circle: " + linked.mesh->name);
                    states[at] = Resolving;
                    stack.push_back(parentLink->second);
                    // The current mesh stays on the stack and is looked at again once its parent
                    // is done.
                    continue;
                }
                MeshAttachment& mesh = *linked.mesh;
                mesh.bones = parent.bones;
                mesh.vertices = parent.vertices;
                mesh.worldVerticesLength = parent.worldVerticesLength;
                mesh.regionUVs = parent.regionUVs;
                mesh.triangles = parent.triangles;
                mesh.hullLength = parent.hullLength;
                // With "deform" false the mesh has no source and does not follow the deforms of
                // its parent. Otherwise it takes what the parent's DeformSource gives.
                mesh.deformSource = linked.deform ? parent.DeformSource() : nullptr;
                // Every linked mesh holds full copies, so a few words of JSON can cost as much as
                // a large parent mesh; each copy is charged.
                Charge(mesh.vertices.size() + mesh.regionUVs.size() * 2 + mesh.triangles.size());
                // The uvs copied from the parent are now fitted to the mesh's own region, so this
                // has to come after the copies.
                mesh.UpdateUVs();
                states[at] = Done;
                stack.pop_back();
            }
        }
        // Lets go of the extra references; the skins keep the meshes alive.
        m_linkedMeshes.clear();
    }

    const MeshAttachment& LinkedParent(const LinkedMesh& linked) const
    {
        const Skin* skin = m_data.FindSkin(linked.skin);
        if (skin == nullptr)
            Fail("Skin not found: " + linked.skin + " (of linked mesh " + linked.mesh->name + ")");
        // Looks in the linked mesh's own slot, within the skin it names. An attachment that is
        // there but is not a mesh counts as not found.
        const auto* parent = dynamic_cast<const MeshAttachment*>(skin->GetAttachment(linked.slotIndex, linked.parent));
        if (parent == nullptr)
            Fail("Parent mesh not found: " + linked.parent + " (of linked mesh " + linked.mesh->name + ")");
        return *parent;
    }

    // Counts numbers the data will hold against its bound.
    void Charge(size_t numbers)
    {
        // The total runs over the whole skeleton and is never lowered, so many small items reach
        // the bound as surely as a single large one.
        m_numbers += numbers;
        if (m_numbers > kMaxDataNumbers)
            Fail("The skeleton is too large: its data would hold more than " + std::to_string(kMaxDataNumbers) +
                 " numbers");
    }

    void ReadEvents(json_object* events)
    {
        if (events == nullptr || !json_object_is_type(events, json_type_object))
            return;
        // The values read here are the defaults of the event. Keys in ReadAnimation that leave out
        // "int" or "float" take them over.
        json_object_object_foreach(events, name, map)
        {
            auto event = std::make_unique<EventData>();
            event->name = name;
            event->intValue = Int(map, "int", 0);
            event->floatValue = Float(map, "float", 0);
            if (const char* text = String(map, "string"))
                event->stringValue = text;
            m_data.events.Add(std::move(event));
        }
    }

    static float KeyTime(json_object* key, float previous)
    {
        const float time = Float(key, "time", 0);
        // Equal times are allowed: 0, 0.5, 0.5 passes and 0.5, 0.4 fails. A key without a time
        // reads as 0, so it is valid only while the keys before it are at 0 as well.
        if (time < 0 || time < previous)
            Fail("Keys must be in time order from 0");
        return time;
    }

    // The one walk over a timeline's keys: each key in time order from 0 is read at its time, and the
    // animation lasts at least until the last key.
    template <typename ReadKey> void ReadKeys(json_object* keys, float& duration, ReadKey readKey)
    {
        float previous = 0;
        for (size_t i = 0; i < Length(keys); ++i) {
            // A flat charge for each key, whatever it holds. Keys that expand to longer lists
            // charge those themselves in readKey.
            Charge(8);
            json_object* key = json_object_array_get_idx(keys, i);
            previous = KeyTime(key, previous);
            readKey(key, previous);
            // The duration is shared by all timelines of an animation, so it ends up as the time
            // of the latest key in any of them.
            duration = std::max(duration, previous);
        }
    }

    // Adds keys of one or two numbers, read from the fields a and b. With b null the second value
    // is 0. The fallback stands for a number the key leaves out: callers pass 1 for scale and 0
    // for the rest.
    void ReadCurveKeys(json_object* keys, CurveTimeline& timeline, const char* a, const char* b, float fallback,
                       float& duration)
    {
        ReadKeys(keys, duration, [&](json_object* key, float time) {
            timeline.AddKey(time, Float(key, a, fallback), b != nullptr ? Float(key, b, fallback) : 0, ReadCurve(key));
        });
    }

    // Keys of "deform": {skin: {slot: {attachment: [keys]}}}. A key's "vertices" from "offset" on are
    // added to the attachment's own vertices (offsets of weighted ones); a key without them is the
    // attachment's own shape.
    void ReadDeforms(json_object* skins, Animation& animation, float& duration)
    {
        if (skins == nullptr || !json_object_is_type(skins, json_type_object))
            return;
        json_object_object_foreach(skins, skinName, slots)
        {
            const Skin* skin = m_data.FindSkin(skinName);
            if (skin == nullptr)
                Fail(std::string("Skin not found: ") + skinName);
            if (!json_object_is_type(slots, json_type_object))
                Fail(std::string("Bad deforms of skin ") + skinName);
            json_object_object_foreach(slots, slotName, attachments)
            {
                const int slot = Slot(slotName).index;
                if (!json_object_is_type(attachments, json_type_object))
                    Fail(std::string("Bad deforms of slot ") + slotName);
                json_object_object_foreach(attachments, attachmentName, keys)
                {
                    // The timeline keeps this raw pointer, which the skin owns. Linked meshes must
                    // be resolved by now, as their vertices would still be empty otherwise.
                    const auto* target =
                        dynamic_cast<const VertexAttachment*>(skin->GetAttachment(slot, attachmentName));
                    if (target == nullptr)
                        Fail(std::string("Deform of an attachment without vertices: ") + attachmentName);
                    auto timeline = std::make_unique<DeformTimeline>(slot, target);
                    const size_t length = target->DeformLength();
                    ReadKeys(keys, duration, [&](json_object* key, float time) {
                        // A key becomes a whole vertex list even if it changes a single number, so
                        // the full length is charged before it is allocated.
                        Charge(length);
                        // Without weights a key starts from the attachment's own vertices and so
                        // stores finished positions. With weights it starts from zeros and stores
                        // only the offsets.
                        std::vector<float> vertices =
                            target->bones.empty() ? target->vertices : std::vector<float>(length, 0.0f);
                        const std::vector<float> given = Floats(Get(key, "vertices"));
                        const int offset = Int(key, "offset", 0);
                        // The given numbers have to end within the list. For a length of 8, offset
                        // 4 with two numbers changes places 4 and 5 and leaves the others.
                        if (offset < 0 || static_cast<size_t>(offset) + given.size() > length)
                            Fail(std::string("Bad deform of attachment ") + attachmentName);
                        for (size_t v = 0; v < given.size(); ++v)
                            vertices[static_cast<size_t>(offset) + v] += given[v];
                        timeline->keys.push_back({time, std::move(vertices), ReadCurve(key)});
                    });
                    animation.timelines.push_back(std::move(timeline));
                }
            }
        }
    }

    // Keys of "drawOrder": each moves the slots named in "offsets" (in slot order) by their offset in
    // the setup order and fills the places left with the other slots in setup order; a key without
    // offsets is the setup order.
    void ReadDrawOrder(json_object* keys, Animation& animation, float& duration)
    {
        // An animation without draw order keys gets no timeline for it.
        if (keys == nullptr)
            return;
        auto timeline = std::make_unique<DrawOrderTimeline>();
        const int slotCount = static_cast<int>(m_data.slots.size());
        ReadKeys(keys, duration, [&](json_object* key, float time) {
            json_object* offsets = Get(key, "offsets");
            std::vector<int> order;
            if (offsets != nullptr) {
                Charge(static_cast<size_t>(slotCount) * 2);
                // order maps each place to a slot index, and -1 marks a place that is still free.
                // Without offsets it stays empty, which stands for the setup order.
                order.assign(static_cast<size_t>(slotCount), -1);
                std::vector<int> unchanged;
                int original = 0;
                for (size_t i = 0; i < Length(offsets); ++i) {
                    json_object* item = json_object_array_get_idx(offsets, i);
                    const int slot = Slot(String(item, "slot")).index;
                    // original has passed every slot handled so far, so this refuses a slot listed
                    // twice as well as one out of order.
                    if (slot < original)
                        Fail("The draw order offsets are not in slot order");
                    // Slots skipped on the way to the next named one keep their order and are
                    // placed at the end.
                    while (original != slot)
                        unchanged.push_back(original++);
                    const int place = original + Int(item, "offset", 0);
                    // Two slots may not be moved to the same place, and none may leave the list.
                    if (place < 0 || place >= slotCount || order[static_cast<size_t>(place)] != -1)
                        Fail(std::string("Bad draw order offset of slot ") + String(item, "slot"));
                    order[static_cast<size_t>(place)] = original++;
                }
                while (original < slotCount)
                    unchanged.push_back(original++);
                // Fills the free places from the back, taking the last unmoved slot first. With
                // four slots and slot 1 moved by 2, place 3 holds 1 and the unmoved are 0, 2, 3,
                // so the order becomes 0, 2, 3, 1. Each moved slot takes exactly one place, so
                // there are as many free places as unmoved slots.
                for (int i = slotCount - 1; i >= 0; --i)
                    if (order[static_cast<size_t>(i)] == -1) {
                        order[static_cast<size_t>(i)] = unchanged.back();
                        unchanged.pop_back();
                    }
            }
            timeline->keys.push_back({time, std::move(order)});
        });
        animation.timelines.push_back(std::move(timeline));
    }

    // "ik": {constraint: [keys]}, "transform": {constraint: [keys]}, "path": {constraint: {"position",
    // "spacing", "mix": [keys]}}.
    void ReadConstraintTimelines(json_object* map, Animation& animation, float& duration)
    {
        json_object* ik = Get(map, "ik");
        if (ik != nullptr && json_object_is_type(ik, json_type_object)) {
            json_object_object_foreach(ik, constraintName, keys)
            {
                auto timeline =
                    std::make_unique<IkConstraintTimeline>(ConstraintIndex(m_data.ikConstraints, constraintName, "IK"));
                ReadKeys(keys, duration, [&](json_object* key, float time) {
                    // A value the key leaves out takes the fixed default, not the setup value of
                    // the constraint. Two of the four values are unused and stay 0.
                    timeline->AddKey(time, {Float(key, "mix", 1), Float(key, "softness", 0), 0, 0}, ReadCurve(key));
                    // held runs beside the keys with one entry for each AddKey, so the two calls
                    // must stay together.
                    timeline->held.push_back({Bool(key, "bendPositive", true) ? 1 : -1, Bool(key, "compress", false),
                                              Bool(key, "stretch", false)});
                });
                animation.timelines.push_back(std::move(timeline));
            }
        }
        json_object* transform = Get(map, "transform");
        if (transform != nullptr && json_object_is_type(transform, json_type_object)) {
            json_object_object_foreach(transform, constraintName, keys)
            {
                auto timeline = std::make_unique<TransformConstraintTimeline>(
                    ConstraintIndex(m_data.transformConstraints, constraintName, "transform"));
                ReadKeys(keys, duration, [&](json_object* key, float time) {
                    // All four mixes default to 1 in a key, even if the constraint itself was set
                    // up with less.
                    timeline->AddKey(time,
                                     {Float(key, "rotateMix", 1), Float(key, "translateMix", 1),
                                      Float(key, "scaleMix", 1), Float(key, "shearMix", 1)},
                                     ReadCurve(key));
                });
                animation.timelines.push_back(std::move(timeline));
            }
        }
        json_object* path = Get(map, "path");
        if (path != nullptr && json_object_is_type(path, json_type_object)) {
            json_object_object_foreach(path, constraintName, timelines)
            {
                const int constraint = ConstraintIndex(m_data.pathConstraints, constraintName, "path");
                CheckKeys(timelines, {"position", "spacing", "mix"},
                          std::string("timeline of path constraint ") + constraintName);
                // One row for each timeline a path constraint can have: its key in the file, its
                // type and the fields of its one or two values. A null b marks a single value.
                struct Kind {
                    const char* key;
                    TimelineType type;
                    const char* a;
                    const char* b;
                };
                for (const Kind& kind : {Kind{"position", TimelineType::PathConstraintPosition, "position", nullptr},
                                         Kind{"spacing", TimelineType::PathConstraintSpacing, "spacing", nullptr},
                                         Kind{"mix", TimelineType::PathConstraintMix, "rotateMix", "translateMix"}}) {
                    json_object* keys = Get(timelines, kind.key);
                    if (keys == nullptr)
                        continue;
                    auto timeline = std::make_unique<PathConstraintTimeline>(kind.type, constraint);
                    ReadKeys(keys, duration, [&](json_object* key, float time) {
                        // Only the mix row has two values, so b also picks the default: 1 for the
                        // mixes, 0 for position and spacing.
                        const float fallback = kind.b != nullptr ? 1 : 0;
                        timeline->AddKey(time, Float(key, kind.a, fallback),
                                         kind.b != nullptr ? Float(key, kind.b, fallback) : 0, ReadCurve(key));
                    });
                    animation.timelines.push_back(std::move(timeline));
                }
            }
        }
    }

    // Gives the position of the constraint in the list of its own kind, which is separate from its
    // "order" value.
    template <typename Data>
    static int ConstraintIndex(const NamedList<Data>& constraints, const char* name, const char* kind)
    {
        const Data* found = constraints.Find(name);
        if (found == nullptr)
            Fail(std::string(kind) + " constraint not found: " + name);
        return found->index;
    }

    // Reads an animation as a flat list of timelines. Animation::Apply runs them in the order they
    // are pushed here: bones, slots, constraints, deforms, draw order and finally events.
    void ReadAnimation(const char* name, json_object* map)
    {
        auto animation = std::make_unique<Animation>();
        animation->name = name;
        float duration = 0;
        CheckKeys(map, {"bones", "slots", "ik", "transform", "path", "deform", "drawOrder", "draworder", "events"},
                  std::string("part of animation ") + name);
        json_object* bones = Get(map, "bones");
        if (bones != nullptr && json_object_is_type(bones, json_type_object)) {
            json_object_object_foreach(bones, boneName, timelines)
            {
                const int bone = Bone(boneName).index;
                CheckKeys(timelines, {"rotate", "translate", "scale", "shear"},
                          std::string("timeline of bone ") + boneName);
                // The timelines of a bone are pushed in this fixed order, whatever order the file
                // has them in.
                if (json_object* keys = Get(timelines, "shear")) {
                    auto timeline = std::make_unique<ShearTimeline>(bone);
                    ReadCurveKeys(keys, *timeline, "x", "y", 0, duration);
                    animation->timelines.push_back(std::move(timeline));
                }
                if (json_object* keys = Get(timelines, "rotate")) {
                    auto timeline = std::make_unique<RotateTimeline>(bone);
                    ReadCurveKeys(keys, *timeline, "angle", nullptr, 0, duration);
                    animation->timelines.push_back(std::move(timeline));
                }
                if (json_object* keys = Get(timelines, "translate")) {
                    auto timeline = std::make_unique<TranslateTimeline>(bone);
                    ReadCurveKeys(keys, *timeline, "x", "y", 0, duration);
                    animation->timelines.push_back(std::move(timeline));
                }
                if (json_object* keys = Get(timelines, "scale")) {
                    auto timeline = std::make_unique<ScaleTimeline>(bone);
                    // The fallback is 1, so a scale key giving only "x" leaves y at its neutral
                    // value.
                    ReadCurveKeys(keys, *timeline, "x", "y", 1, duration);
                    animation->timelines.push_back(std::move(timeline));
                }
            }
        }
        json_object* slots = Get(map, "slots");
        if (slots != nullptr && json_object_is_type(slots, json_type_object)) {
            json_object_object_foreach(slots, slotName, timelines)
            {
                const int slot = Slot(slotName).index;
                CheckKeys(timelines, {"attachment", "color", "twoColor"}, std::string("timeline of slot ") + slotName);
                if (json_object* keys = Get(timelines, "twoColor")) {
                    auto timeline = std::make_unique<TwoColorTimeline>(slot);
                    ReadKeys(keys, duration, [&](json_object* key, float time) {
                        const char* light = String(key, "light");
                        const char* dark = String(key, "dark");
                        // A missing light colour is a default Color and a missing dark one is
                        // black. The dark colour is read from six digits and has alpha 1 either
                        // way.
                        timeline->keys.push_back({time, light != nullptr ? ReadColor(light, true) : Color{},
                                                  dark != nullptr ? ReadColor(dark, false) : Color{0, 0, 0, 1},
                                                  ReadCurve(key)});
                    });
                    animation->timelines.push_back(std::move(timeline));
                }
                if (json_object* keys = Get(timelines, "attachment")) {
                    auto timeline = std::make_unique<AttachmentTimeline>(slot);
                    ReadKeys(keys, duration, [&](json_object* key, float time) {
                        const char* attachment = String(key, "name");
                        // A key without a name holds no value at all, which keeps it apart from a
                        // key with an empty name. The name is not checked against the skins here.
                        timeline->keys.push_back(
                            {time, attachment != nullptr ? std::optional<std::string>(attachment) : std::nullopt});
                    });
                    animation->timelines.push_back(std::move(timeline));
                }
                if (json_object* keys = Get(timelines, "color")) {
                    auto timeline = std::make_unique<ColorTimeline>(slot);
                    ReadKeys(keys, duration, [&](json_object* key, float time) {
                        const char* color = String(key, "color");
                        timeline->keys.push_back(
                            {time, color != nullptr ? ReadColor(color, true) : Color{}, ReadCurve(key)});
                    });
                    animation->timelines.push_back(std::move(timeline));
                }
            }
        }
        ReadConstraintTimelines(map, *animation, duration);
        ReadDeforms(Get(map, "deform"), *animation, duration);
        json_object* drawOrder = Get(map, "drawOrder");
        // Both spellings are accepted, and "drawOrder" wins if the file has both.
        ReadDrawOrder(drawOrder != nullptr ? drawOrder : Get(map, "draworder"), *animation, duration);
        if (json_object* keys = Get(map, "events")) {
            auto timeline = std::make_unique<EventTimeline>();
            ReadKeys(keys, duration, [&](json_object* key, float time) {
                const char* eventName = String(key, "name");
                const EventData* data = eventName != nullptr ? m_data.FindEvent(eventName) : nullptr;
                // A key must name an event from the "events" section, which was read earlier for
                // this reason.
                if (data == nullptr)
                    Fail(std::string("Event not found: ") + (eventName != nullptr ? eventName : "(no name)"));
                Event event;
                event.data = data;
                event.time = time;
                event.intValue = Int(key, "int", data->intValue);
                event.floatValue = Float(key, "float", data->floatValue);
                // Unlike the two numbers, a missing string is not filled in from the event data
                // but left unset, so a reader of the key can tell that it gave none.
                if (const char* text = String(key, "string"))
                    event.stringValue = text;
                timeline->keys.push_back(std::move(event));
            });
            animation->timelines.push_back(std::move(timeline));
        }
        // Set only now, after every section has had its chance to extend it, and before the
        // animation is moved into the list.
        animation->duration = duration;
        m_data.animations.Add(std::move(animation));
    }

    const Atlas* m_atlas;
    SkeletonData& m_data;
    // Filled by ReadAttachment, worked off and emptied by ResolveLinkedMeshes.
    std::vector<LinkedMesh> m_linkedMeshes;
    size_t m_numbers = 0;
};
} // namespace

// Gives the finished data, or null with the reason in m_error. The error of an earlier call is
// cleared first, so it is empty after a success.
std::unique_ptr<SkeletonData> SkeletonJson::ReadSkeletonData(const char* text, size_t length)
{
    m_error.clear();
    const size_t estimate = EstimatedParseBytes(text, length);
    // Refused before the parser runs, because by the time the tree exists the memory has already
    // been taken.
    if (estimate > kMaxJsonBytes) {
        m_error = "The skeleton is too large: reading its JSON would take about " + std::to_string(estimate >> 20) +
                  " MB, more than the " + std::to_string(kMaxJsonBytes >> 20) + " MB allowed";
        return nullptr;
    }
    json_tokener* tokener = json_tokener_new_ex(kMaxDepth);
    if (tokener == nullptr) {
        m_error = "Out of memory";
        return nullptr;
    }
    // The parser takes its length as an int. The estimate includes the length itself, so a text
    // that got this far is at most 256 MiB and is not cut short here.
    json_object* root = json_tokener_parse_ex(tokener, text, static_cast<int>(std::min<size_t>(length, 0x7FFFFFFF)));
    // The status has to be fetched before the tokener is freed. Text that ends in the middle of a
    // value is not a success either and is reported as invalid.
    const json_tokener_error status = json_tokener_get_error(tokener);
    json_tokener_free(tokener);
    if (root == nullptr || status != json_tokener_success) {
        m_error = std::string("Invalid JSON: ") + json_tokener_error_desc(status);
        json_object_put(root);
        return nullptr;
    }
    auto data = std::make_unique<SkeletonData>();
    try {
        Reader(m_atlas, *data).Read(root);
    } catch (const ReadError& error) {
        m_error = error.what();
        // Drops the half-filled data, so a caller never sees a skeleton with sections missing
        // after an error.
        data.reset();
    }
    // Releases the whole tree on success and on a ReadError alike. Nothing in data may point into
    // it, which is why the reader copies every name.
    json_object_put(root);
    return data;
}

} // namespace skel
