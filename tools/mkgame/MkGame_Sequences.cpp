// The "sequences" section: sequences with their track trees, keyframes and keys. The section is
// read once every other section is known, since keys name sprites, objects, fonts, curves and
// other sequences.

#include "MkGame.h"

#include <json-c/json.h>

#include <limits>

namespace {
// Members that are there, even as JSON null.
bool Has(json_object* object, const char* key)
{
    // json-c hands back a JSON null as a null pointer, the same as a failed lookup, so presence
    // has to be asked for separately. The null third argument says that the value itself is not
    // wanted.
    return json_object_object_get_ex(object, key, nullptr) != 0;
}

// The limits of T are the accepted range, so the cast back to T cannot lose bits. A member that is
// absent or refused leaves the field as the caller set it, which is how the entries' defaults
// survive. T must fit in int64_t, or its upper limit would not survive the cast.
template <typename T>
void Integer(MkGameContext& c, json_object* object, const std::string& at, const char* key, T& field)
{
    int64_t value = 0;
    if (json_object* v = JsonGet(object, key);
        v != nullptr && JsonInteger(c, v, JsonMember(at, key), std::numeric_limits<T>::min(),
                                    static_cast<int64_t>(std::numeric_limits<T>::max()), value))
        field = static_cast<T>(value);
}

// The number is read as a double and narrowed to float on success. An absent or refused member
// leaves the field alone, so the caller's default stands.
void Real(MkGameContext& c, json_object* object, const std::string& at, const char* key, float& field)
{
    double value = 0.0;
    if (json_object* v = JsonGet(object, key); v != nullptr && JsonNumber(c, v, JsonMember(at, key), value))
        field = static_cast<float>(value);
}

// The field itself is handed to JsonBool, and an absent member leaves its default in place. Only
// the optional boolean members of keyframes and tracks go through here; the "value" and "wrap" of
// keys are stored as numbers and read in ReadPayload.
void Flag(MkGameContext& c, json_object* object, const std::string& at, const char* key, bool& field)
{
    if (json_object* v = JsonGet(object, key))
        JsonBool(c, v, JsonMember(at, key), field);
}

// A member given as a name from the list or as any 32-bit integer.
void Named(MkGameContext& c, json_object* object, const std::string& at, const char* key,
           std::initializer_list<std::pair<const char*, int32_t>> names, int32_t& field)
{
    json_object* v = JsonGet(object, key);
    if (v == nullptr)
        return;
    const std::string where = JsonMember(at, key);
    // Anything but a string is left to Integer, which looks the member up again and applies the
    // 32-bit range of the field. So "loop": 2 and "loop": "pingpong" give the same result.
    if (!json_object_is_type(v, json_type_string)) {
        Integer(c, object, at, key, field);
        return;
    }
    std::string name, known;
    JsonText(c, v, where, name);
    for (const auto& [text, code] : names) {
        if (name == text) {
            field = code;
            return;
        }
        // The list grows as names are passed over, so it is complete just when no name matched and
        // the error below needs it. For "speedType" it ends as "perSecond, perFrame".
        known += (known.empty() ? "" : ", ") + std::string(text);
    }
    c.Error(where, "unknown name '" + name + "' (known: " + known + ", or a number)");
}

// The order matters: the value of the enumerator picks the word for the error message from kWhat
// in Reference, so both have to change together.
enum class Asset { Sprite, Object, Sequence, Font, Curve };

// A member that names an asset or gives its index (-1 for none).
void Reference(MkGameContext& c, json_object* object, const std::string& at, const char* key, Asset asset,
               int32_t& field)
{
    json_object* v = JsonGet(object, key);
    if (v == nullptr)
        return;
    const std::string where = JsonMember(at, key);
    // A number is taken as the index itself, from -1 up to INT32_MAX, with no lookup. A refused
    // number leaves the field at its default.
    if (!json_object_is_type(v, json_type_string)) {
        int64_t index = 0;
        if (JsonInteger(c, v, where, -1, INT32_MAX, index))
            field = static_cast<int32_t>(index);
        return;
    }
    std::string name;
    JsonText(c, v, where, name);
    static const char* const kWhat[] = {"sprite", "object", "sequence", "font", "curve"};
    // Sprites, objects and fonts are searched in the lists already held by the context, each with
    // a lambda that says where its name is kept. Sequences and curves have lookup functions of
    // their own, because a key may name one whose entry has not been built yet.
    switch (asset) {
    case Asset::Sprite:
        field = MkGameIndexByName(c.sprites, name, [](const MkGameSprite& s) { return s.entry.name; });
        break;
    case Asset::Object:
        field = MkGameIndexByName(c.objects, name, [](const MkGameObject& o) { return o.entry.name; });
        break;
    case Asset::Sequence:
        field = MkGameSequenceIndex(c, name);
        break;
    case Asset::Font:
        field = MkGameIndexByName(c.fonts, name, [](const MkGameFont& f) { return f.record.name; });
        break;
    case Asset::Curve:
        field = MkGameCurveIndex(c, name);
        break;
    }
    // A negative lookup result means that the name was not found. It has already been stored in
    // the field by then, so the field reads as no asset after the error.
    if (field < 0)
        c.Error(where, std::string("no ") + kWhat[static_cast<int>(asset)] + " is named '" + name + "'");
}

// A real or colour key's curve: a curve of the "curves" section by name or index, or a curve of
// its own ({"channels"}).
template <typename Key> void KeyCurve(MkGameContext& c, json_object* item, const std::string& at, Key& key)
{
    // Both key types that come here need an embeddedCurve and a curveIndex, and one call sets at
    // most one of them. An object selects the embedded curve; a string, a number or an absent
    // member goes on to Reference.
    json_object* v = JsonGet(item, "curve");
    if (v != nullptr && json_object_is_type(v, json_type_object)) {
        const std::string where = at + ".curve";
        // The embedded curve is created only after the object has passed its check. Its channels
        // are then read straight into the new curve, and curveIndex keeps its default.
        if (JsonCheckObject(c, v, where, {"channels"}))
            MkGameReadCurveChannels(c, v, where, key.embeddedCurve.emplace());
        return;
    }
    Reference(c, item, at, "curve", Asset::Curve, key.curveIndex);
}

// The fields of each key kind, in the order of the payload alternatives; the first is required.
struct KeyForm {
    // Words that complete the messages of ReadKey, article included, as in "'speed' is not a field
    // of a key of a real track (known: channel, value, curve)".
    const char* owner;
    std::initializer_list<const char*> fields;
};
// The position in this table is the `kind` that ReadKeyframes, ReadKey and ReadPayload pass along.
// A new payload alternative needs a row at the same position here and a case in ReadPayload.
// "channel" is not listed because ReadKey accepts it for every kind.
const KeyForm kKeyForms[] = {
    {"a graphic track", {"sprite"}},
    {"an audio track", {"sound", "emitter", "mode"}},
    {"an instance track", {"object"}},
    {"a sequence track", {"sequence"}},
    {"a spriteFrames track", {"image"}},
    {"a bool track", {"value"}},
    {"a string track", {"value"}},
    {"a text track", {"text", "wrap", "alignH", "alignV", "font"}},
    {"a real track", {"value", "curve"}},
    {"a colour track", {"value", "curve"}},
    {"the broadcast messages", {"messages"}},
    {"the moments", {"event", "count"}},
};
// Only the number of rows is checked. Two rows in the wrong order would still compile and would
// check keys against the fields of another kind.
static_assert(std::size(kKeyForms) == std::variant_size_v<SequenceKeyPayload>);

// The payload of the alternative `kind` from an item whose fields are checked.
SequenceKeyPayload ReadPayload(MkGameContext& c, size_t kind, json_object* item, const std::string& at)
{
    // The case numbers are indexes into SequenceKeyPayload and follow the rows of kKeyForms. The
    // default case stands for index 11, the moments, so an alternative added after it would be
    // read as a moment until it gets a case of its own.
    switch (kind) {
    case 0: {
        GraphicKeyEntry k;
        Reference(c, item, at, "sprite", Asset::Sprite, k.sprite);
        return k;
    }
    case 1: {
        AudioKeyEntry k;
        Integer(c, item, at, "sound", k.sound);
        Integer(c, item, at, "emitter", k.emitter);
        Integer(c, item, at, "mode", k.mode);
        return k;
    }
    case 2: {
        InstanceKeyEntry k;
        Reference(c, item, at, "object", Asset::Object, k.object);
        return k;
    }
    case 3: {
        SequenceKeyEntry k;
        Reference(c, item, at, "sequence", Asset::Sequence, k.sequence);
        return k;
    }
    case 4: {
        SpriteFramesKeyEntry k;
        Integer(c, item, at, "image", k.imageIndex);
        return k;
    }
    case 5: {
        BoolKeyEntry k;
        json_object* v = JsonGet(item, "value");
        // The value is stored as a number, so true becomes 1 and false 0, and a plain integer is
        // accepted too. A JSON null is not of boolean type in json-c, so it goes to Integer, which
        // leaves the default.
        if (json_object_is_type(v, json_type_boolean))
            k.value = json_object_get_boolean(v) ? 1 : 0;
        else
            Integer(c, item, at, "value", k.value);
        return k;
    }
    case 6: {
        StringKeyEntry k;
        JsonOptionalText(c, JsonGet(item, "value"), at + ".value", k.value);
        return k;
    }
    case 7: {
        TextKeyEntry k;
        JsonOptionalText(c, JsonGet(item, "text"), at + ".text", k.text);
        json_object* wrap = JsonGet(item, "wrap");
        // Takes a boolean or an integer, as the bool key does. Here the member may be missing
        // altogether, in which case Integer finds nothing and the default stays.
        if (json_object_is_type(wrap, json_type_boolean))
            k.wrap = json_object_get_boolean(wrap) ? 1 : 0;
        else
            Integer(c, item, at, "wrap", k.wrap);
        Integer(c, item, at, "alignH", k.alignmentH);
        Integer(c, item, at, "alignV", k.alignmentV);
        Reference(c, item, at, "font", Asset::Font, k.font);
        return k;
    }
    case 8: {
        RealKeyEntry k;
        Real(c, item, at, "value", k.value);
        KeyCurve(c, item, at, k);
        return k;
    }
    case 9: {
        ColourKeyEntry k;
        Integer(c, item, at, "value", k.value);
        KeyCurve(c, item, at, k);
        return k;
    }
    case 10: {
        MessageKeyEntry k;
        json_object* list = JsonGet(item, "messages");
        size_t length = 0;
        // Each element becomes one message in the order of the list, so a key can carry several.
        // When "messages" is not an array the key is still returned, with no messages.
        if (JsonArray(c, list, at + ".messages", length))
            for (size_t i = 0; i < length; ++i)
                JsonOptionalText(c, JsonAt(list, i), JsonElement(at + ".messages", i), k.messages.emplace_back());
        return k;
    }
    default: {
        MomentKeyEntry k;
        JsonOptionalText(c, JsonGet(item, "event"), at + ".event", k.event);
        // The count is set only when the member is there, which keeps "no count" apart from a
        // count of 0. A member that is present as null passes this test and is stored as 0.
        if (Has(item, "count")) {
            int32_t count = 0;
            Integer(c, item, at, "count", count);
            k.count = count;
        }
        return k;
    }
    }
}

// One key: its channel and the fields of its kind; a field of another kind is an error that says
// which fields the kind has.
void ReadKey(MkGameContext& c, size_t kind, json_object* item, const std::string& at,
             std::vector<SequenceKeyChannel>& keys)
{
    // The checks run from the shape of the item to its field names and then to its required field,
    // and a key that fails one of them is not added. Once it is added, a bad value is reported by
    // the reader of that field and the key stays in the list.
    if (!json_object_is_type(item, json_type_object)) {
        c.Error(at, "expected an object");
        return;
    }
    const KeyForm& form = kKeyForms[kind];
    std::string known = "channel";
    for (const char* field : form.fields)
        known += std::string(", ") + field;
    // The loop does not stop at the first unknown field, so one run reports all the wrong fields
    // of a key before the key is dropped.
    bool good = true;
    // The json-c macro declares both the name and the value of the member. Only the name is needed
    // here, and the cast to void keeps the compiler from warning about the other.
    json_object_object_foreach(item, name, member)
    {
        (void)member;
        bool found = std::string_view(name) == "channel";
        for (const char* field : form.fields)
            found = found || std::string_view(name) == field;
        if (!found) {
            c.Error(JsonMember(at, name),
                    "'" + std::string(name) + "' is not a field of a key of " + form.owner + " (known: " + known + ")");
            good = false;
        }
    }
    if (!good)
        return;
    // The first field in the row is the required one. Has is used so that an explicit null counts
    // as given: {"value": null} passes for a string key, while {"channel": 0} does not.
    if (!Has(item, *form.fields.begin())) {
        c.Error(at, std::string("a key of ") + form.owner + " needs \"" + *form.fields.begin() + "\"");
        return;
    }
    // The reference stays good while the payload is read, because ReadPayload has no access to
    // `keys` and cannot make the vector grow.
    SequenceKeyChannel& entry = keys.emplace_back();
    Integer(c, item, at, "channel", entry.channel);
    entry.payload = ReadPayload(c, kind, item, at);
}

// Serves the keyframes of tracks as well as the messages and moments of a sequence. The frame,
// length and flags are alike for all of them; `kind` decides only which fields the keys may have.
void ReadKeyframes(MkGameContext& c, size_t kind, json_object* list, const std::string& at,
                   std::vector<SequenceKeyframeEntry>& keyframes)
{
    size_t length = 0;
    if (!JsonArray(c, list, at, length))
        return;
    JsonEachObject(c, list, at, length, {"frame", "length", "stretch", "disabled", "keys"},
                   [&](json_object* item, const std::string& where) {
                       // The frame is the one member without a usable default. The keyframe is
                       // appended only after this test, so one without a frame leaves no
                       // half-filled entry behind.
                       if (!Has(item, "frame")) {
                           c.Error(where, "a keyframe needs \"frame\"");
                           return;
                       }
                       SequenceKeyframeEntry& keyframe = keyframes.emplace_back();
                       Real(c, item, where, "frame", keyframe.frame);
                       Real(c, item, where, "length", keyframe.length);
                       Flag(c, item, where, "stretch", keyframe.stretch);
                       Flag(c, item, where, "disabled", keyframe.disabled);
                       json_object* keys = JsonGet(item, "keys");
                       size_t count = 0;
                       // A keyframe may leave out "keys" and then has none. ReadKey drops bad keys
                       // one at a time, so the remaining keys of the keyframe are still read and
                       // checked.
                       if (keys != nullptr && JsonArray(c, keys, where + ".keys", count))
                           for (size_t i = 0; i < count; ++i)
                               ReadKey(c, kind, JsonAt(keys, i), JsonElement(where + ".keys", i), keyframe.keys);
                   });
}

// ReadTrackType searches this table from the top and lists the names in the same order when a type
// is unknown. Which of these kinds can hold keyframes is decided by SequenceTrackKeyIndex, not
// here.
const std::pair<const char*, SequenceTrackKind> kTrackTypes[] = {
    {"graphic", SequenceTrackKind::Graphic},
    {"audio", SequenceTrackKind::Audio},
    {"real", SequenceTrackKind::Real},
    {"colour", SequenceTrackKind::Colour},
    {"bool", SequenceTrackKind::Bool},
    {"string", SequenceTrackKind::String},
    {"sequence", SequenceTrackKind::Sequence},
    {"clipMask", SequenceTrackKind::ClipMask},
    {"clipMaskMask", SequenceTrackKind::ClipMaskMask},
    {"clipMaskSubject", SequenceTrackKind::ClipMaskSubject},
    {"group", SequenceTrackKind::Group},
    {"spriteFrames", SequenceTrackKind::SpriteFrames},
    {"instance", SequenceTrackKind::Instance},
    {"text", SequenceTrackKind::Text},
};

// Built-in parameters by name.
const std::initializer_list<std::pair<const char*, int32_t>> kParameters = {{"gain", 5},
                                                                            {"pitch", 6},
                                                                            {"falloff", 7},
                                                                            {"rotation", 8},
                                                                            {"blend_add", 9},
                                                                            {"blend_multiply", 10},
                                                                            {"mask", 12},
                                                                            {"subject", 13},
                                                                            {"position", 14},
                                                                            {"scale", 15},
                                                                            {"origin", 16},
                                                                            {"image_speed", 17},
                                                                            {"image_index", 18},
                                                                            {"frameSize", 20},
                                                                            {"characterSpacing", 21},
                                                                            {"lineSpacing", 22},
                                                                            {"paragraphSpacing", 23}};

// Returns false once the track cannot be given a kind, and ReadTrack then drops the whole track
// with its sub-tracks. The kind has to be known first, since it decides how keyframes and
// interpolation are treated. A "type" of null is reported as missing.
bool ReadTrackType(MkGameContext& c, json_object* item, const std::string& at, SequenceTrackEntry& track)
{
    json_object* type = JsonGet(item, "type");
    if (type == nullptr) {
        c.Error(at, "a track needs \"type\"");
        return false;
    }
    std::string name, known;
    if (!JsonText(c, type, at + ".type", name))
        return false;
    for (const auto& [text, kind] : kTrackTypes) {
        if (name == text) {
            track.kind = kind;
            return true;
        }
        known += (known.empty() ? "" : ", ") + std::string(text);
    }
    c.Error(at + ".type", "unknown track type '" + name + "' (known: " + known + ")");
    return false;
}

// "invisible", "disabled", {"link": track id}, or a tag type number that has no fields.
void ReadTag(MkGameContext& c, json_object* tag, const std::string& at, std::vector<SequenceTrackTag>& tags)
{
    if (json_object_is_type(tag, json_type_string)) {
        const std::string name = json_object_get_string(tag);
        // A tag is a pair of type and value. "invisible" becomes {1, 0} and "disabled" {2, 0}; the
        // value has no use for these two.
        if (name == "invisible" || name == "disabled")
            tags.push_back({name == "invisible" ? 1 : 2, 0});
        else
            c.Error(at, "unknown tag '" + name + "' (known: invisible, disabled, {\"link\": track id})");
    } else if (json_object_is_type(tag, json_type_object)) {
        if (JsonCheckObject(c, tag, at, {"link"}) && Has(tag, "link")) {
            int64_t id = 0;
            // A link is the tag of type 0, and the only one here whose second part carries data.
            // The range is that of uint32_t, so {"link": 7} becomes {0, 7} and the cast cannot cut
            // off an id.
            if (JsonInteger(c, JsonGet(tag, "link"), at + ".link", 0, UINT32_MAX, id))
                tags.push_back({0, static_cast<uint32_t>(id)});
        }
    } else {
        int64_t type = 0;
        // The range starts at 1 because type 0 is the link, which needs an id and so has to be
        // written as an object. The number 5 becomes {5, 0}.
        if (JsonInteger(c, tag, at, 1, INT32_MAX, type))
            tags.push_back({static_cast<int32_t>(type), 0});
    }
}

// Declared ahead because ReadTrack and ReadTracks call each other to follow nested tracks.
void ReadTracks(MkGameContext& c, json_object* list, const std::string& at, std::vector<SequenceTrackEntry>& tracks);

void ReadTrack(MkGameContext& c, json_object* item, const std::string& at, std::vector<SequenceTrackEntry>& tracks)
{
    // The track is built as a local and joins the list only at the end, complete with its
    // sub-tracks. The early return for a bad type therefore leaves the list untouched.
    SequenceTrackEntry track;
    if (!ReadTrackType(c, item, at, track))
        return;
    // The optional is filled only when the member is given, so a track without a type name differs
    // from one whose type name is empty.
    if (json_object* typeName = JsonGet(item, "typeName"))
        JsonText(c, typeName, at + ".typeName", track.typeName.emplace());
    JsonOptionalText(c, JsonGet(item, "name"), at + ".name", track.name);
    // The parameter is stored as the sub-type of the track: "position" gives 14. A number is
    // accepted as well, which covers parameters that have no name in kParameters.
    Named(c, item, at, "parameter", kParameters, track.subType);
    Integer(c, item, at, "traits", track.traits);
    Flag(c, item, at, "flag", track.trackFlag);
    if (json_object* tags = JsonGet(item, "tags")) {
        size_t length = 0;
        if (JsonArray(c, tags, at + ".tags", length))
            for (size_t i = 0; i < length; ++i)
                ReadTag(c, JsonAt(tags, i), JsonElement(at + ".tags", i), track.tags);
    }
    // Each element becomes one owned resource of the track that holds a curve. These belong to the
    // track, unlike the curve embedded in a single key by KeyCurve.
    if (json_object* curves = JsonGet(item, "curves")) {
        size_t length = 0;
        if (JsonArray(c, curves, at + ".curves", length))
            JsonEachObject(c, curves, at + ".curves", length, {"channels"},
                           [&](json_object* curve, const std::string& where) {
                               MkGameReadCurveChannels(c, curve, where, track.ownedResources.emplace_back().curve);
                           });
    }
    // The children go into the track's own list and not into `tracks`, so the tree keeps its
    // shape. The recursion goes as deep as the JSON is nested.
    if (json_object* sub = JsonGet(item, "tracks"))
        ReadTracks(c, sub, at + ".tracks", track.subTracks);
    // Gives the row of kKeyForms for this kind of track, or nothing when tracks of the kind hold
    // no keys. The test on it further down keeps an empty optional from being dereferenced.
    const std::optional<size_t> keyKind = SequenceTrackKeyIndex(track.kind);
    const bool parameter = track.kind == SequenceTrackKind::Real || track.kind == SequenceTrackKind::Colour;
    // Has makes even a null interpolation an error on the other kinds of track. Reading goes on
    // after the error, so later mistakes in the same track are reported too.
    if (Has(item, "interpolation") && !parameter)
        c.Error(at + ".interpolation", "only real and colour tracks have an interpolation");
    Integer(c, item, at, "interpolation", track.interpolation);
    if (json_object* keyframes = JsonGet(item, "keyframes")) {
        // ReadTrackType has already matched "type" to a name in the table, so the message below
        // can build a string from it without meeting a null pointer.
        if (keyKind)
            ReadKeyframes(c, *keyKind, keyframes, at + ".keyframes", track.keyframes);
        else
            c.Error(at + ".keyframes",
                    "a " + std::string(json_object_get_string(JsonGet(item, "type"))) + " track has no keyframes");
    }
    tracks.push_back(std::move(track));
}

// Used for the top level of a sequence and for every nested level. A list that is not an array
// adds nothing, and a track that fails leaves its neighbours to be read.
void ReadTracks(MkGameContext& c, json_object* list, const std::string& at, std::vector<SequenceTrackEntry>& tracks)
{
    size_t length = 0;
    if (!JsonArray(c, list, at, length))
        return;
    JsonEachObject(c, list, at, length,
                   {"type", "typeName", "name", "parameter", "traits", "flag", "tags", "curves", "tracks",
                    "interpolation", "keyframes"},
                   [&](json_object* item, const std::string& where) { ReadTrack(c, item, where, tracks); });
}

const std::initializer_list<std::pair<const char*, int32_t>> kEventMembers = {
    {"event_create", 0},     {"event_destroy", 1},  {"event_clean_up", 2},    {"event_step", 3},
    {"event_step_begin", 4}, {"event_step_end", 5}, {"event_async_system", 6}};

void ReadEventFunctions(MkGameContext& c, json_object* list, const std::string& at,
                        std::vector<SequenceEventFunction>& functions)
{
    size_t length = 0;
    if (!JsonArray(c, list, at, length))
        return;
    JsonEachObject(c, list, at, length, {"event", "function"}, [&](json_object* item, const std::string& where) {
        // Both members have to be there, though either may be null as far as this test goes. An
        // entry that lacks one is not added.
        if (!Has(item, "event") || !Has(item, "function")) {
            c.Error(where, "an event function needs \"event\" and \"function\"");
            return;
        }
        // The entry is added before its values are read. An unknown event name is reported by
        // Named and leaves the event at its default.
        SequenceEventFunction& function = functions.emplace_back();
        Named(c, item, where, "event", kEventMembers, function.event);
        JsonOptionalText(c, JsonGet(item, "function"), where + ".function", function.function);
    });
}

} // namespace

// Reads one sequence and always returns it, with the defaults of SequenceEntry for whatever is
// absent; problems are reported through the context. The checks for unknown members and for the
// required name are not made here but in MkGameResolveSequences, so another caller has to make
// them itself.
SequenceEntry MkGameReadSequence(MkGameContext& c, json_object* item, const std::string& at)
{
    SequenceEntry s;
    JsonOptionalText(c, JsonGet(item, "name"), at + ".name", s.name);
    Named(c, item, at, "loop", {{"once", 0}, {"loop", 1}, {"pingpong", 2}}, s.loopmode);
    Real(c, item, at, "speed", s.playbackSpeed);
    Named(c, item, at, "speedType", {{"perSecond", 0}, {"perFrame", 1}}, s.playbackSpeedType);
    Real(c, item, at, "length", s.length);
    if (json_object* origin = JsonGet(item, "origin")) {
        size_t length = 0;
        int64_t xy[2] = {0, 0};
        // The pair is read only when there are exactly two numbers, so [16, 24] gives xorigin 16
        // and yorigin 24. Leaving out "origin" skips the whole block and keeps the entry's
        // defaults.
        if (JsonArray(c, origin, at + ".origin", length) && length != 2)
            c.Error(at + ".origin", "the origin is [x, y]");
        else if (length == 2)
            for (size_t k = 0; k < 2; ++k)
                JsonInteger(c, JsonAt(origin, k), JsonElement(at + ".origin", k), INT32_MIN, INT32_MAX, xy[k]);
        s.xorigin = static_cast<int32_t>(xy[0]);
        s.yorigin = static_cast<int32_t>(xy[1]);
    }
    Real(c, item, at, "volume", s.volume);
    if (json_object* messages = JsonGet(item, "messages"))
        ReadKeyframes(c, SequenceKeyPayload(MessageKeyEntry{}).index(), messages, at + ".messages", s.messages);
    if (json_object* tracks = JsonGet(item, "tracks"))
        ReadTracks(c, tracks, at + ".tracks", s.tracks);
    if (json_object* events = JsonGet(item, "events"))
        ReadEventFunctions(c, events, at + ".events", s.eventFunctions);
    if (json_object* moments = JsonGet(item, "moments"))
        ReadKeyframes(c, SequenceKeyPayload(MomentKeyEntry{}).index(), moments, at + ".moments", s.moments);
    return s;
}

// Only the list and its path are noted; the reading waits for MkGameResolveSequences. No json-c
// reference is taken, so the caller has to keep the JSON tree alive until that call has returned.
void MkGameReadSequences(MkGameContext& c, json_object* value, const std::string& path)
{
    size_t length = 0;
    if (!JsonArray(c, value, path, length))
        return;
    c.sequenceList = value;
    c.sequenceListPath = path;
}

std::vector<std::optional<SequenceEntry>> MkGameResolveSequences(MkGameContext& c)
{
    std::vector<std::optional<SequenceEntry>> sequences;
    // No list was noted, because the section is absent or was not an array. The result is then
    // empty.
    if (c.sequenceList == nullptr)
        return sequences;
    const std::string& path = c.sequenceListPath;
    for (size_t i = 0; i < json_object_array_length(c.sequenceList); ++i) {
        const std::string at = JsonElement(path, i);
        json_object* item = JsonAt(c.sequenceList, i);
        // A null element keeps its place as an empty optional so that the indexes after it do not
        // move: in [A, null, B], B stays at index 2, which is what keys that give an index rely
        // on.
        if (item == nullptr) {
            sequences.emplace_back();
            continue;
        }
        if (!JsonCheckObject(c, item, at,
                             {"name", "loop", "speed", "speedType", "length", "origin", "volume", "messages", "tracks",
                              "events", "moments"}))
            continue;
        // The name has to be present, as other parts refer to sequences by it. Has lets an
        // explicit null through, which MkGameReadSequence passes on as an optional text.
        if (!Has(item, "name")) {
            c.Error(at, "a sequence needs \"name\"");
            continue;
        }
        sequences.push_back(MkGameReadSequence(c, item, at));
    }
    return sequences;
}
