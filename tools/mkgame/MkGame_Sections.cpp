// Readers of the description's sections. Each checks its keys and values and fills the context.

#include "MkGame.h"
#include "support/GameFileBuilder_PackedPage.h"
#include "MkGame_Events.h"

#include <json-c/json.h>

#include <limits>

namespace {
// Reads an optional integer member into a field of any integer type.
template <typename T>
void Integer(MkGameContext& c, json_object* object, const std::string& path, const char* key, T& field,
             int64_t low = std::numeric_limits<T>::min(),
             int64_t high = static_cast<int64_t>(std::numeric_limits<T>::max()))
{
    // Read as int64_t so that the bounds of a signed or an unsigned 32-bit field both fit before
    // the cast. Without bounds from the caller the field's own type sets them: a uint16_t takes 0
    // to 65535. A missing member or a failed read leaves the field alone, so callers set defaults
    // first.
    int64_t value = 0;
    if (json_object* v = JsonGet(object, key);
        v != nullptr && JsonInteger(c, v, JsonMember(path, key), low, high, value))
        field = static_cast<T>(value);
}

// The field stays as it was when the member is missing or null, so an optional without a value
// means that no text was given.
void Text(MkGameContext& c, json_object* object, const std::string& path, const char* key,
          std::optional<std::string>& field)
{
    if (json_object* v = JsonGet(object, key))
        JsonOptionalText(c, v, JsonMember(path, key), field);
}

// Appends the names in the order of the list and leaves out the elements that are no text. A value
// that is no array adds nothing.
void CodeNames(MkGameContext& c, json_object* value, const std::string& path, std::vector<MkGameCodeName>& names)
{
    size_t length = 0;
    if (!JsonArray(c, value, path, length))
        return;
    for (size_t i = 0; i < length; ++i) {
        // The name starts empty and carries its path from the start, so that a later error about
        // the code can still be placed on the line of this element.
        MkGameCodeName name{{}, JsonElement(path, i)};
        if (JsonText(c, json_object_array_get_idx(value, i), name.path, name.name))
            names.push_back(std::move(name));
    }
}

// The same helper stands in the physics reader; both are in unnamed namespaces, so the two
// definitions do not clash at link time.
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

// The elements of an array member, each read by read(element, at).
template <typename Read>
void Elements(MkGameContext& c, json_object* object, const std::string& path, const char* key, Read read)
{
    // The base of the list readers below. A missing member is no error and calls nothing.
    json_object* list = JsonGet(object, key);
    size_t count = 0;
    if (list == nullptr || !JsonArray(c, list, JsonMember(path, key), count))
        return;
    // An element written as null arrives as a null pointer, so `read` must cope with one.
    for (size_t k = 0; k < count; ++k)
        read(json_object_array_get_idx(list, k), JsonElement(JsonMember(path, key), k));
}

// The elements of an array member that are objects of only `keys`: each is appended to `records`
// and read by read(element, at, record).
template <typename Record, typename Read>
void ObjectElements(MkGameContext& c, json_object* object, const std::string& path, const char* key,
                    std::initializer_list<const char*> keys, std::vector<Record>& records, Read read)
{
    // The record is appended before `read` runs, so `read` can take size() - 1 as its own index.
    // An element that fails the check adds no record: if the first of three fails, the third
    // becomes record 1, and its place in the JSON would be the wrong index to keep.
    Elements(c, object, path, key, [&](json_object* element, const std::string& where) {
        if (JsonCheckObject(c, element, where, keys))
            read(element, where, records.emplace_back());
    });
}

// The same for a list that is written only when the member is there, even empty.
template <typename Record, typename Read>
void ObjectElements(MkGameContext& c, json_object* object, const std::string& path, const char* key,
                    std::initializer_list<const char*> keys, std::optional<std::vector<Record>>& records, Read read)
{
    // emplace() returns the vector inside the optional, which picks the overload above. A missing
    // member leaves the optional without a value, while [] gives it an empty list, and the two
    // stay distinct.
    if (JsonGet(object, key) != nullptr)
        ObjectElements(c, object, path, key, keys, records.emplace(), read);
}

// An array member that replaces the first of `capacity` fixed slots, each element an object of only
// `keys`, read by read(slot, element, at); false when there is no list to read.
template <typename Read>
bool FixedSlots(MkGameContext& c, json_object* object, const std::string& path, const char* key, size_t capacity,
                std::initializer_list<const char*> keys, Read read)
{
    // Unlike ObjectElements, element k belongs to slot k: one that fails the check leaves its slot
    // at the defaults and does not shift the later ones. True says that a list was gone through,
    // even an empty one or one with bad elements.
    json_object* list = JsonGet(object, key);
    size_t count = 0;
    const std::string listPath = JsonMember(path, key);
    if (list == nullptr || !JsonArray(c, list, listPath, count))
        return false;
    // A list that is too long is refused whole, before a slot is written: with 8 slots, a ninth
    // element means that none of the nine is read.
    if (count > capacity) {
        c.Error(listPath, "holds more than " + std::to_string(capacity) + " " + key);
        return false;
    }
    for (size_t k = 0; k < count; ++k) {
        const std::string where = JsonElement(listPath, k);
        json_object* entry = json_object_array_get_idx(list, k);
        if (JsonCheckObject(c, entry, where, keys))
            read(k, entry, where);
    }
    return true;
}

// A member that is either the name of a resource or its index.
template <typename T>
void NameOrIndex(MkGameContext& c, json_object* item, const std::string& at, const char* key, json_object* member,
                 std::optional<std::string>& name, T& index,
                 int64_t high = static_cast<int64_t>(std::numeric_limits<T>::max()))
{
    // `member` must be the value of `key` in `item`, since the number branch looks it up again
    // through Integer. A text sets `name` and leaves `index` at its default, so the caller has to
    // note where the name was used. A number may be -1 or more, up to `high`.
    if (json_object_is_type(member, json_type_string)) {
        std::string text;
        if (JsonText(c, member, JsonMember(at, key), text))
            name = text;
    } else {
        Integer(c, item, at, key, index, -1, high);
    }
}

// A room's stored layers; instance layers are filled from the instances that name them. Layer
// ids left out follow the largest id given so far.
void ReadLayers(MkGameContext& c, json_object* value, const std::string& path, MkGameRoom& mkRoom)
{
    RoomEntry& room = mkRoom.entry;
    // The codes go into layer.type as they are. The check of the cells further down compares with
    // tilemap's 4, so the two have to change together.
    static const std::pair<const char*, int32_t> kTypes[] = {
        {"background", 1}, {"instances", 2}, {"assets", 3}, {"tilemap", 4}, {"effect", 6}};
    // Done before the array is checked, so an empty "layers" list still makes this a room with
    // layers.
    room.layers.emplace();
    // The room's format sits above bit 16, so this sets 0x20000 and leaves the low half, where
    // ReadViews sets bit 0, as it is.
    room.flags |= 2u << 16;
    size_t length = 0;
    if (!JsonArray(c, value, path, length))
        return;
    const auto keys = {"name",       "id",      "type",  "depth",     "x",       "y",     "hspeed", "vspeed", "visible",
                       "background", "sprites", "tiles", "sequences", "tileSet", "width", "height", "cells"};
    JsonEachObject(c, value, path, length, keys, [&](json_object* item, const std::string& at) {
        // Built as a local and appended at the end of this function, so while it is being read
        // room.layers->size() is the index it will get. The name lists below depend on that.
        RoomLayerEntry layer;
        Text(c, item, at, "name", layer.name);
        // With nextLayerId at 5, a layer without an id gets 5; one that gives 20 moves the counter
        // to 21, which the next one without an id takes. A given id below the counter does not
        // pull it back. The counter lives in the context, so it runs on from room to room.
        layer.id = c.nextLayerId;
        Integer(c, item, at, "id", layer.id, 0);
        c.nextLayerId = std::max(c.nextLayerId, layer.id + 1);
        if (json_object* type = JsonGet(item, "type")) {
            std::string name;
            if (JsonText(c, type, at + ".type", name)) {
                // -1 marks a name that matched nothing. The layer is still read and appended after
                // the error, so the later layers keep their indices and their own mistakes are
                // reported too.
                layer.type = -1;
                for (const auto& [text, code] : kTypes)
                    if (name == text)
                        layer.type = code;
                if (layer.type < 0)
                    c.Error(at + ".type", "a layer type is background, instances, assets, tilemap or effect");
            }
        }
        Integer(c, item, at, "depth", layer.depth);
        Real(c, item, at, "x", layer.xOffset);
        Real(c, item, at, "y", layer.yOffset);
        Real(c, item, at, "hspeed", layer.hSpeed);
        Real(c, item, at, "vspeed", layer.vSpeed);
        Flag(c, item, at, "visible", layer.visible);
        // A background that is missing or fails the check leaves the defaults of layer.background.
        if (json_object* b = JsonGet(item, "background")) {
            const std::string where = at + ".background";
            if (JsonCheckObject(c, b, where, {"sprite", "visible", "htiled", "vtiled", "stretch", "colour", "speed"})) {
                Integer(c, b, where, "sprite", layer.background.sprite);
                Flag(c, b, where, "visible", layer.background.visible);
                Flag(c, b, where, "htiled", layer.background.htiled);
                Flag(c, b, where, "vtiled", layer.background.vtiled);
                Flag(c, b, where, "stretch", layer.background.stretch);
                Integer(c, b, where, "colour", layer.background.colour);
                Real(c, b, where, "speed", layer.background.speed);
            }
        }
        const auto readSprite = [&](json_object* s, const std::string& where, RoomLayerSpriteEntry& e) {
            Text(c, s, where, "name", e.name);
            Integer(c, s, where, "sprite", e.sprite);
            Integer(c, s, where, "x", e.x);
            Integer(c, s, where, "y", e.y);
            Real(c, s, where, "frame", e.frame);
            Real(c, s, where, "speed", e.speed);
        };
        // The sprites, tiles and sequences of a layer are optional lists, so a member given as []
        // is kept apart from one left out.
        ObjectElements(c, item, at, "sprites", {"name", "sprite", "x", "y", "frame", "speed"}, layer.sprites,
                       readSprite);
        const auto readTile = [&](json_object* t, const std::string& where, RoomTileEntry& e) {
            Integer(c, t, where, "x", e.x);
            Integer(c, t, where, "y", e.y);
            // The key is "sprite" here, but the value goes into `background`, the field that
            // ReadRoomTiles fills from a "background" key. Both kinds of tile share the
            // RoomTileEntry type.
            Integer(c, t, where, "sprite", e.background);
            Integer(c, t, where, "left", e.left);
            Integer(c, t, where, "top", e.top);
            Integer(c, t, where, "width", e.width);
            Integer(c, t, where, "height", e.height);
        };
        ObjectElements(c, item, at, "tiles", {"x", "y", "sprite", "left", "top", "width", "height"}, layer.tiles,
                       readTile);
        const auto readSequence = [&](json_object* s, const std::string& where, RoomLayerSequenceEntry& e) {
            Text(c, s, where, "name", e.name);
            if (json_object* sequence = JsonGet(s, "sequence")) {
                // The name is read into a local and not into the entry, which has room for the
                // index alone.
                std::optional<std::string> name;
                NameOrIndex(c, s, where, "sequence", sequence, name, e.sequence);
                // A name is set aside with its place: the layer's index to be, then this
                // sequence's index, which is size() - 1 because the record is already in the list.
                // The second sequence of the third layer gives 2 and 1. The path is kept for
                // messages.
                if (name)
                    mkRoom.sequenceNames.push_back(
                        {room.layers->size(), layer.sequences->size() - 1, *name, where + ".sequence"});
            }
            Integer(c, s, where, "x", e.x);
            Integer(c, s, where, "y", e.y);
            Real(c, s, where, "xscale", e.xscale);
            Real(c, s, where, "yscale", e.yscale);
            Integer(c, s, where, "colour", e.colour);
            Real(c, s, where, "speed", e.speedScale);
            Integer(c, s, where, "speedType", e.speedType);
            Real(c, s, where, "head", e.headPosition);
            Real(c, s, where, "angle", e.angle);
        };
        ObjectElements(
            c, item, at, "sequences",
            {"name", "sequence", "x", "y", "xscale", "yscale", "colour", "speed", "speedType", "head", "angle"},
            layer.sequences, readSequence);
        if (json_object* tileSet = JsonGet(item, "tileSet")) {
            std::optional<std::string> name;
            NameOrIndex(c, item, at, "tileSet", tileSet, name, layer.tileSet);
            // One index is enough here, since a layer has a single tile set.
            if (name)
                mkRoom.tileSetNames.push_back({room.layers->size(), *name, at + ".tileSet"});
        }
        Integer(c, item, at, "width", layer.width, 0, 4096);
        Integer(c, item, at, "height", layer.height, 0, 4096);
        Elements(c, item, at, "cells", [&](json_object* cell, const std::string& where) {
            int64_t v = 0;
            // Cells use all 32 bits, so they are read as int64_t with UINT32_MAX as the limit; an
            // int32_t would refuse those with the top bit set.
            if (JsonInteger(c, cell, where, 0, UINT32_MAX, v))
                layer.cells.push_back(static_cast<uint32_t>(v));
        });
        // Comes after the sizes and the cells, which it compares: 3 by 2 needs 6 cells. A cell
        // that could not be read was not added, so it shows up here as a wrong count as well. Both
        // sides are widened to size_t before they are multiplied. Other layer types are not
        // checked.
        if (layer.type == 4 &&
            layer.cells.size() != static_cast<size_t>(layer.width) * static_cast<size_t>(layer.height))
            c.Error(at + ".cells", "a tilemap has width x height cells");
        room.layers->push_back(std::move(layer));
    });
}

// A room's own sequence list, each sequence by name or index: a layer room of format 3.
void ReadRoomSequences(MkGameContext& c, json_object* value, const std::string& path, MkGameRoom& mkRoom)
{
    RoomEntry& room = mkRoom.entry;
    size_t length = 0;
    if (!JsonArray(c, value, path, length))
        return;
    // A room that gives sequences but no layers still becomes a layer room, with an empty list;
    // layers already read are kept.
    if (!room.layers)
        room.layers.emplace();
    // Replaces the format and keeps the low half: 0x20001, a room with layers and views, becomes
    // 0x30001.
    room.flags = (room.flags & 0xFFFFu) | 3u << 16;
    room.sequences.emplace();
    for (size_t i = 0; i < length; ++i) {
        const std::string at = JsonElement(path, i);
        json_object* sequence = JsonAt(value, i);
        // Each element takes a slot, so the list keeps the length and order of the JSON and `i` is
        // the right index for a name. The slot stays at -1 while a name is waiting or when the
        // element cannot be read. The reference holds until the next emplace_back.
        int32_t& index = room.sequences->emplace_back(-1);
        if (json_object_is_type(sequence, json_type_string)) {
            std::string name;
            if (JsonText(c, sequence, at, name))
                mkRoom.sequenceListNames.push_back({i, name, at});
            continue;
        }
        int64_t number = 0;
        if (JsonInteger(c, sequence, at, -1, INT32_MAX, number))
            index = static_cast<int32_t>(number);
    }
}

// The required "name" member; false (after an error where it is missing) when it cannot be read.
bool RequiredName(MkGameContext& c, json_object* item, const std::string& at, std::string& name)
{
    // A name written as null comes back as a null pointer and so counts as missing.
    json_object* value = JsonGet(item, "name");
    if (value == nullptr) {
        c.Error(at, "needs \"name\"");
        return false;
    }
    return JsonText(c, value, at + ".name", name);
}
} // namespace

// Fills c.settings member by member, so a member left out keeps the default of GeneralSettings. An
// unknown key or a value that is no object ends the reading with nothing stored.
void MkGameReadSettings(MkGameContext& c, json_object* value, const std::string& path)
{
    if (!JsonCheckObject(c, value, path,
                         {"format", "debuggerDisabled", "fileName", "config", "name", "displayName", "gameId",
                          "lastInstanceId", "lastTileId", "major", "width", "height", "flags", "port", "fps",
                          "functionUsageMask", "gameIdentifier", "rooms"}))
        return;
    GeneralSettings& s = c.settings;
    Integer(c, value, path, "format", s.formatVersion);
    // The setting is a number and the JSON value is true or false, so it passes through a bool and
    // becomes 1 or 0.
    bool disabled = false;
    if (json_object* v = JsonGet(value, "debuggerDisabled");
        v != nullptr && JsonBool(c, v, path + ".debuggerDisabled", disabled))
        s.debuggerDisabled = disabled ? 1 : 0;
    Text(c, value, path, "fileName", s.fileName);
    Text(c, value, path, "config", s.configName);
    Text(c, value, path, "name", s.projectName);
    Text(c, value, path, "displayName", s.displayName);
    Integer(c, value, path, "gameId", s.gameId);
    Integer(c, value, path, "lastInstanceId", s.lastInstanceId);
    Integer(c, value, path, "lastTileId", s.lastTileId);
    Integer(c, value, path, "major", s.majorVersion);
    Integer(c, value, path, "width", s.windowWidth, 1, 65535);
    Integer(c, value, path, "height", s.windowHeight, 1, 65535);
    Integer(c, value, path, "port", s.debuggerPort, 0, 65535);
    if (json_object* v = JsonGet(value, "flags"))
        JsonFlags(c, v, path + ".flags",
                  {{"fullscreen", GeneralFlag::Fullscreen},
                   {"vsync", GeneralFlag::Vsync},
                   {"interpolate", GeneralFlag::Interpolate},
                   {"keepAspect", GeneralFlag::KeepAspect},
                   {"cursor", GeneralFlag::ShowCursor},
                   {"resizable", GeneralFlag::Resizable},
                   {"steam", GeneralFlag::Steam},
                   {"roamingSave", GeneralFlag::RoamingSave},
                   {"borderless", GeneralFlag::Borderless}},
                  s.flags);
    double fps = 0;
    if (json_object* v = JsonGet(value, "fps"); v != nullptr && JsonNumber(c, v, path + ".fps", fps)) {
        // JsonNumber takes no bounds, so the range is tested here: 60 and 10000 pass, while 0 and
        // 10001 are refused and leave the default. Since 0 is out, a frame rate can be divided by.
        if (fps > 0 && fps <= 10000)
            s.framesPerSecond = static_cast<float>(fps);
        else
            c.Error(path + ".fps", "expected a frame rate above 0 and up to 10000");
    }
    // The masks have a reader of their own because Integer passes its value through int64_t, which
    // cannot hold the upper half of the 64-bit unsigned range.
    if (json_object* v = JsonGet(value, "functionUsageMask"))
        JsonUnsigned64(c, v, path + ".functionUsageMask", s.functionUsageMask);
    if (json_object* v = JsonGet(value, "gameIdentifier"))
        JsonUnsigned64(c, v, path + ".gameIdentifier", s.gameIdentifier);
    if (json_object* rooms = JsonGet(value, "rooms")) {
        size_t length = 0;
        const std::string at = path + ".rooms";
        if (JsonArray(c, rooms, at, length)) {
            // An empty list counts as no order given. A list with bad elements still counts as
            // given, even if none of them reaches roomOrder.
            c.roomOrderGiven = length > 0;
            for (size_t i = 0; i < length; ++i) {
                json_object* entry = json_object_array_get_idx(rooms, i);
                int64_t room = 0;
                // Names work for many other references, so a text here gets a message that
                // explains the index instead of going to JsonInteger.
                if (json_object_is_type(entry, json_type_string))
                    c.Error(JsonElement(at, i), "expected a room's index in \"rooms\" (0 for the first), not a name");
                else if (JsonInteger(c, entry, JsonElement(at, i), 0, INT32_MAX, room))
                    s.roomOrder.push_back(static_cast<uint32_t>(room));
            }
        }
    }
}

// Flags and colour are stored before the constants are looked at, so a bad "constants" member does
// not undo them.
void MkGameReadOptions(MkGameContext& c, json_object* value, const std::string& path)
{
    if (!JsonCheckObject(c, value, path, {"flags", "windowColour", "constants"}))
        return;
    GameOptions& o = c.options;
    if (json_object* v = JsonGet(value, "flags"))
        JsonFlags(c, v, path + ".flags",
                  {{"fullscreen", OptionFlag::Fullscreen},
                   {"audioGroups", OptionFlag::AudioGroups},
                   {"showCursor", OptionFlag::ShowCursor},
                   {"altEnterFullscreen", OptionFlag::AltEnterFullscreen},
                   {"freezeOnLostFocus", OptionFlag::FreezeOnLostFocus},
                   {"errorsFatal", OptionFlag::ErrorsFatal},
                   {"collisionCompatibility", OptionFlag::CollisionCompatibility},
                   {"sandboxOff", OptionFlag::SandboxOff},
                   {"arrayCopyOnWrite", OptionFlag::ArrayCopyOnWrite}},
                  o.flags);
    // The limit leaves 24 bits, three colour bytes without alpha.
    Integer(c, value, path, "windowColour", o.windowColour, 0, 0xFFFFFF);
    if (json_object* constants = JsonGet(value, "constants")) {
        const std::string at = path + ".constants";
        // The names of constants are free, so there is no key list for JsonCheckObject to test.
        // The type has to be checked by hand because the loop below works on an object's members.
        if (!json_object_is_type(constants, json_type_object)) {
            c.Error(at, "expected an object of names and texts");
            return;
        }
        // A macro of json-c that declares `name` and `text` itself and goes through the members in
        // the order of the text. A constant whose value is no text is left out and the rest are
        // still read.
        json_object_object_foreach(constants, name, text)
        {
            std::string valueText;
            if (JsonText(c, text, JsonMember(at, name), valueText))
                o.constants.emplace_back(name, std::move(valueText));
        }
    }
}

// Reads into a local table and stores it at the end, so a failure in the keys or the list of
// languages leaves c.languages untouched. The keys come first because their number is what each
// language is measured against.
void MkGameReadLanguages(MkGameContext& c, json_object* value, const std::string& path)
{
    if (!JsonCheckObject(c, value, path, {"keys", "languages"}))
        return;
    LanguageTable table;
    auto texts = [&](json_object* array, const std::string& at, std::vector<std::optional<std::string>>& out) {
        size_t length = 0;
        if (!JsonArray(c, array, at, length))
            return false;
        for (size_t i = 0; i < length; ++i) {
            std::optional<std::string> text;
            json_object* item = json_object_array_get_idx(array, i);
            // A null element skips the reader and is added as an optional without a value, so it
            // still holds its place and the counts stay comparable. The first element that cannot
            // be read ends the list with false.
            if (item != nullptr && !JsonOptionalText(c, item, JsonElement(at, i), text))
                return false;
            out.push_back(std::move(text));
        }
        return true;
    };
    json_object* keys = JsonGet(value, "keys");
    if (keys == nullptr || !texts(keys, path + ".keys", table.keys)) {
        // Two failures meet here, and the message is for the missing member alone.
        if (keys == nullptr)
            c.Error(path, "needs \"keys\"");
        return;
    }
    json_object* languages = JsonGet(value, "languages");
    size_t count = 0;
    if (languages == nullptr || !JsonArray(c, languages, path + ".languages", count)) {
        if (languages == nullptr)
            c.Error(path, "needs \"languages\"");
        return;
    }
    const std::string languagesPath = path + ".languages";
    const auto languageKeys = {"name", "region", "strings"};
    JsonEachObject(c, languages, languagesPath, count, languageKeys, [&](json_object* item, const std::string& at) {
        LanguageTable::Language language;
        Text(c, item, at, "name", language.name);
        Text(c, item, at, "region", language.region);
        json_object* strings = JsonGet(item, "strings");
        if (strings == nullptr)
            c.Error(at, "needs \"strings\"");
        else if (texts(strings, at + ".strings", language.strings) && language.strings.size() != table.keys.size())
            c.Error(at + ".strings", "has " + std::to_string(language.strings.size()) + " texts for " +
                                         std::to_string(table.keys.size()) + " keys");
        table.languages.push_back(std::move(language));
    });
    c.languages = std::move(table);
}

void MkGameReadCode(MkGameContext& c, json_object* value, const std::string& path)
{
    size_t length = 0;
    if (!JsonArray(c, value, path, length))
        return;
    // Set once the value is known to be an array, so an empty list is distinct from a description
    // without this section.
    c.codeFiles.emplace();
    // Kept so that an error about the files as a whole can be placed at the section.
    c.codeFilesPath = path;
    for (size_t i = 0; i < length; ++i) {
        std::string file;
        if (JsonText(c, json_object_array_get_idx(value, i), JsonElement(path, i), file))
            c.codeFiles->push_back(std::move(file));
    }
}

// A script is appended at the end of its reading, so each early return leaves it out altogether.
// "code" may be missing, which leaves script.code without a value, but a "code" that is no text
// drops the script.
void MkGameReadScripts(MkGameContext& c, json_object* value, const std::string& path)
{
    NamedItems(c, value, path, c.scripts, [&](json_object* item, const std::string& at) {
        if (!JsonCheckObject(c, item, at, {"name", "code", "constructor"}))
            return;
        MkGameScript script;
        script.path = at;
        if (!RequiredName(c, item, at, script.name))
            return;
        if (json_object* code = JsonGet(item, "code")) {
            MkGameCodeName codeName{{}, at + ".code"};
            if (!JsonText(c, code, codeName.path, codeName.name))
                return;
            script.code = std::move(codeName);
        }
        if (json_object* constructor = JsonGet(item, "constructor"))
            JsonBool(c, constructor, at + ".constructor", script.constructor);
        c.scripts.push_back(std::move(script));
    });
}

// Appends to a plain list, so a missing section and an empty one come to the same.
void MkGameReadGlobalInit(MkGameContext& c, json_object* value, const std::string& path)
{
    CodeNames(c, value, path, c.globalInit);
}

void MkGameReadGameEnd(MkGameContext& c, json_object* value, const std::string& path)
{
    // Set before the names are read, so the section counts as given even when it is empty or no
    // array. That differs from the list of global init code.
    c.gameEnd.emplace();
    CodeNames(c, value, path, *c.gameEnd);
}

void MkGameReadFeatures(MkGameContext& c, json_object* value, const std::string& path)
{
    size_t length = 0;
    if (!JsonArray(c, value, path, length))
        return;
    c.features.emplace();
    for (size_t i = 0; i < length; ++i) {
        std::optional<std::string> name;
        json_object* item = json_object_array_get_idx(value, i);
        // A null element is kept as an entry without a text, while one that is neither null nor a
        // readable text is left out.
        if (item == nullptr || JsonOptionalText(c, item, JsonElement(path, i), name))
            c.features->push_back(std::move(name));
    }
}

namespace {
// A list of unsigned numbers under key, when the member is there.
void IndexList(MkGameContext& c, json_object* item, const std::string& at, const char* key,
               std::optional<std::vector<uint32_t>>& out)
{
    json_object* member = JsonGet(item, key);
    size_t length = 0;
    if (member == nullptr || !JsonArray(c, member, JsonMember(at, key), length))
        return;
    // Reached for a real array alone, so a missing member leaves `out` without a value and []
    // gives an empty list.
    out.emplace();
    for (size_t i = 0; i < length; ++i) {
        int64_t value = 0;
        if (JsonInteger(c, json_object_array_get_idx(member, i), JsonElement(JsonMember(at, key), i), 0, UINT32_MAX,
                        value))
            out->push_back(static_cast<uint32_t>(value));
    }
}

// A page drawn from a fill colour and rectangles: {"width", "height", "format" (32 or 16), "fill",
// "rects": [[x, y, width, height, colour], ...], "encoding"}; colours are 0xAABBGGRR numbers, or
// 5-6-5 values for format 16. The encoding is "raw" (a "RAW " blob, the default), or "fioq" or
// "2zoq" (packed, 32-bit only).
std::vector<uint8_t> RawPage(MkGameContext& c, json_object* raw, const std::string& at)
{
    // Paints the texels in 32-bit form whatever the format and converts them at the end. An empty
    // result means that the keys or the size were refused; the other errors are reported and a
    // page is still made, so that one run shows more than one mistake.
    if (!JsonCheckObject(c, raw, at, {"width", "height", "format", "fill", "rects", "encoding"}))
        return {};
    std::optional<std::string> encoding;
    Text(c, raw, at, "encoding", encoding);
    uint32_t width = 1, height = 1, format = 32, fill = 0;
    // A side may pass the largest texture a device makes (16384), for games that test the refusal;
    // the page as a whole stays within 4096 x 4096 texels.
    Integer(c, raw, at, "width", width, 1, 32768);
    Integer(c, raw, at, "height", height, 1, 32768);
    // Tested before the texels are allocated. 32768 by 512 is 16777216 texels, which is exactly
    // the limit; 32768 by 513 is refused.
    if (uint64_t{width} * height > uint64_t{4096} * 4096) {
        c.Error(at, "holds at most 4096 x 4096 texels");
        return {};
    }
    // The bounds let 17 to 31 through as well; the tests on the format below turn them down with a
    // message of their own.
    Integer(c, raw, at, "format", format, 16, 32);
    Integer(c, raw, at, "fill", fill);
    // The fill comes first and the rectangles are painted over it, so a page without rectangles
    // has one plain colour.
    std::vector<uint32_t> texels(size_t{width} * height, fill);
    MkGamePaintRects(c, raw, at, width, height, texels);
    // The encoders take bytes. On a little-endian machine a 0xAABBGGRR number lies in memory as
    // red, green, blue, alpha.
    const auto* bytes = reinterpret_cast<const uint8_t*>(texels.data());
    // An encoding that was not given equals neither text and goes on to the raw page. The casts
    // lose nothing, because a side is at most 32768 and 16 bits reach 65535.
    if (encoding == "fioq" || encoding == "2zoq") {
        if (format != 32)
            c.Error(JsonMember(at, "format"), "packed pages are 32-bit");
        return encoding == "fioq"
                   ? EncodePackedPage(bytes, static_cast<uint16_t>(width), static_cast<uint16_t>(height))
                   : EncodePackedPageBzip2(bytes, static_cast<uint16_t>(width), static_cast<uint16_t>(height));
    }
    // An unknown encoding is reported and then treated as raw.
    if (encoding.has_value() && encoding != "raw")
        c.Error(JsonMember(at, "encoding"), "is raw, fioq or 2zoq");
    if (format == 32)
        return RawPageBlob(width, height, texels);
    if (format != 16)
        c.Error(JsonMember(at, "format"), "is 32 or 16");
    // Copying into uint16_t keeps the low 16 bits of each number, which hold a whole 5-6-5 colour.
    return RawPageBlob565(width, height, std::vector<uint16_t>(texels.begin(), texels.end()));
}
} // namespace

// Each item that JsonEachObject hands over adds a page, with an empty blob where its content
// failed, so a bad page does not shift the numbers of those after it.
void MkGameReadTextures(MkGameContext& c, json_object* value, const std::string& path)
{
    size_t length = 0;
    if (!JsonArray(c, value, path, length))
        return;
    c.textures.emplace();
    const auto keys = {"file", "raw", "flags", "mipLimit"};
    JsonEachObject(c, value, path, length, keys, [&](json_object* item, const std::string& at) {
        TexturePageRecord page;
        Integer(c, item, at, "flags", page.flags);
        Integer(c, item, at, "mipLimit", page.mipLimit);
        json_object* fileValue = JsonGet(item, "file");
        json_object* rawValue = JsonGet(item, "raw");
        // The two tests agree when both members are given and when neither is, so this asks for
        // exactly one of them.
        if ((fileValue == nullptr) == (rawValue == nullptr)) {
            c.Error(at, "needs \"file\" or \"raw\"");
        } else if (rawValue != nullptr) {
            page.blob = RawPage(c, rawValue, at + ".raw");
        } else if (std::string file; JsonText(c, fileValue, at + ".file", file)) {
            std::string data;
            // File names are relative to the description's folder. A file that cannot be read is
            // an error, but the page is still added.
            if (!MkGameReadFile(c.folder + "/" + file, data))
                c.Error(at + ".file", "cannot read " + c.folder + "/" + file);
            page.blob.assign(data.begin(), data.end());
        }
        c.textures->push_back(std::move(page));
    });
}

void MkGameReadTextureGroups(MkGameContext& c, json_object* value, const std::string& path)
{
    size_t length = 0;
    if (!JsonArray(c, value, path, length))
        return;
    const auto keys = {"name", "textures", "sprites", "skeletonSprites", "fonts", "tilesets"};
    JsonEachObject(c, value, path, length, keys, [&](json_object* item, const std::string& at) {
        TextureGroupRecord group;
        Text(c, item, at, "name", group.name);
        // The lists stay optional in the record, so a group that leaves one out can be told from
        // one that gives it empty.
        IndexList(c, item, at, "textures", group.textures);
        IndexList(c, item, at, "sprites", group.sprites);
        IndexList(c, item, at, "skeletonSprites", group.skeletonSprites);
        IndexList(c, item, at, "fonts", group.fonts);
        IndexList(c, item, at, "tilesets", group.tilesets);
        c.textureGroups.push_back(std::move(group));
    });
}

void MkGameReadEmbeddedImages(MkGameContext& c, json_object* value, const std::string& path)
{
    size_t length = 0;
    if (!JsonArray(c, value, path, length))
        return;
    // The path of the section is kept beside the images for errors found after the reading, as the
    // texture entries do below.
    c.embeddedImagesPath = path;
    JsonEachObject(c, value, path, length, {"name", "entry"}, [&](json_object* item, const std::string& at) {
        MkGameEmbeddedImage image;
        Text(c, item, at, "name", image.name);
        // -1 is let through as the one number that cannot be an index.
        Integer(c, item, at, "entry", image.entry, -1);
        c.embeddedImages.push_back(std::move(image));
    });
}

void MkGameReadTextureEntries(MkGameContext& c, json_object* value, const std::string& path)
{
    size_t length = 0;
    if (!JsonArray(c, value, path, length))
        return;
    c.textureEntriesPath = path;
    const auto keys = {"x",         "y",          "width",     "height",     "offsetX", "offsetY",
                       "cropWidth", "cropHeight", "fullWidth", "fullHeight", "page"};
    JsonEachObject(c, value, path, length, keys, [&](json_object* item, const std::string& at) {
        TexturePageEntryRecord e;
        Integer(c, item, at, "x", e.x);
        Integer(c, item, at, "y", e.y);
        Integer(c, item, at, "width", e.width);
        Integer(c, item, at, "height", e.height);
        Integer(c, item, at, "offsetX", e.offsetX);
        Integer(c, item, at, "offsetY", e.offsetY);
        // The crop and full sizes default to the width and height just read, so this has to come
        // after those two and before the own keys are read. With width 32, height 16 and a
        // fullWidth of 40, the crop is 32 by 16 and the full size 40 by 16.
        e.cropWidth = e.width;
        e.cropHeight = e.height;
        Integer(c, item, at, "cropWidth", e.cropWidth);
        Integer(c, item, at, "cropHeight", e.cropHeight);
        e.fullWidth = e.width;
        e.fullHeight = e.height;
        Integer(c, item, at, "fullWidth", e.fullWidth);
        Integer(c, item, at, "fullHeight", e.fullHeight);
        // The page number has to fit a signed 16-bit field, hence the limit of 32767.
        Integer(c, item, at, "page", e.page, 0, INT16_MAX);
        c.textureEntries.push_back(e);
    });
}

void MkGameReadVariables(MkGameContext& c, json_object* value, const std::string& path)
{
    if (!JsonCheckObject(c, value, path, {"globals", "instances", "locals"}))
        return;
    // Pairs each key with the context field it sets. The braced list needs one element type, so
    // the three fields must have the same type.
    for (auto [key, field] : {std::pair{"globals", &c.globalCount}, std::pair{"instances", &c.instanceCount},
                              std::pair{"locals", &c.localSlotCount}}) {
        uint32_t count = 0;
        // The field is written when the key is there, so a count left out keeps what the context
        // holds; the local starts at 0 for each key.
        if (JsonGet(value, key) != nullptr) {
            Integer(c, value, path, key, count);
            *field = count;
        }
    }
}

void MkGameReadDebug(MkGameContext& c, json_object* value, const std::string& path)
{
    // This section is a bare true or false, so there are no keys to check and the path is that of
    // the section.
    JsonBool(c, value, path, c.debugSymbols);
}

void MkGameReadVerify(MkGameContext& c, json_object* value, const std::string& path)
{
    JsonBool(c, value, path, c.verify);
}

namespace {
// {"type", "subtype", "code"} of an event, or {"time", "code"} of a moment.
bool EventCode(MkGameContext& c, json_object* item, const std::string& at, bool moment, MkGameEventCode& out)
{
    // The type is spelled out because a bare braced list cannot stand in a conditional expression.
    // A moment with a "type", or an event with a "time", is refused as having an unknown key.
    if (!JsonCheckObject(c, item, at,
                         moment ? std::initializer_list<const char*>{"time", "code"}
                                : std::initializer_list<const char*>{"type", "subtype", "code"}))
        return false;
    int64_t value = 0;
    json_object* first = JsonGet(item, moment ? "time" : "type");
    json_object* code = JsonGet(item, "code");
    if (first == nullptr || code == nullptr) {
        c.Error(at, moment ? "needs \"time\" and \"code\"" : "needs \"type\" and \"code\"");
        return false;
    }
    // An event type may be a name or a number; a moment's time is a number, so a text falls
    // through to JsonInteger.
    if (!moment && json_object_is_type(first, json_type_string)) {
        const std::string name = json_object_get_string(first);
        const std::optional<int32_t> type = MkGameEventType(name);
        if (!type) {
            c.Error(JsonMember(at, "type"),
                    "no event type is named '" + name + "' (" + MkGameEventTypeHint(name) + ")");
            return false;
        }
        // The type has to be settled before the subtype is read, because it decides what a
        // subtype's name means.
        out.type = *type;
    } else if (JsonInteger(c, first, JsonMember(at, moment ? "time" : "type"), moment ? INT32_MIN : 0,
                           moment ? INT32_MAX : kObjectEventTypes - 1, value)) {
        // A moment keeps its time in `type`, so the range is the whole of int32_t; an event's
        // number must be below kObjectEventTypes.
        out.type = static_cast<int32_t>(value);
    } else {
        return false;
    }
    json_object* subtype = moment ? nullptr : JsonGet(item, "subtype");
    if (subtype != nullptr && json_object_is_type(subtype, json_type_string)) {
        const std::string name = json_object_get_string(subtype);
        // For a collision the subtype names the other object, so the text is kept as it is and not
        // looked up among the subtype names. It is not checked here against the objects of the
        // game.
        if (out.type == kEventCollision) {
            out.collisionObject = name;
        } else if (const std::optional<int32_t> number = MkGameEventSubtype(out.type, name)) {
            out.subtype = *number;
        } else {
            c.Error(JsonMember(at, "subtype"), "no subtype of this event type is named '" + name +
                                                   "' (known: " + MkGameEventSubtypeNames(out.type) + ")");
            return false;
        }
    } else if (subtype != nullptr) {
        // A subtype given as a number is taken for each type, collisions included. Left out, it
        // keeps the default of MkGameEventCode.
        Integer(c, item, at, "subtype", out.subtype);
    }
    // The path is set before the text is read so that a failure is reported at "code". A false
    // result makes EventCodes drop the event.
    out.code.path = JsonMember(at, "code");
    return JsonText(c, code, out.code.path, out.code.name);
}

// The optional array `key` of events (or moments) of an item.
void EventCodes(MkGameContext& c, json_object* item, const std::string& at, const char* key, bool moment,
                std::vector<MkGameEventCode>& out)
{
    json_object* list = JsonGet(item, key);
    if (list == nullptr)
        return;
    size_t count = 0;
    const std::string listPath = JsonMember(at, key);
    // Events that fail are left out and the rest keep their order, so an index in `out` may differ
    // from the one in the JSON. The paths use the JSON's own index.
    if (JsonArray(c, list, listPath, count))
        for (size_t k = 0; k < count; ++k) {
            MkGameEventCode event;
            if (EventCode(c, json_object_array_get_idx(list, k), JsonElement(listPath, k), moment, event))
                out.push_back(std::move(event));
        }
}

// The optional "creationCode" member.
void CreationCode(MkGameContext& c, json_object* item, const std::string& at, std::optional<MkGameCodeName>& out)
{
    if (json_object* v = JsonGet(item, "creationCode")) {
        MkGameCodeName code{"", at + ".creationCode"};
        // The result is stored after a successful read, so an unreadable code leaves the room or
        // instance without creation code.
        if (JsonText(c, v, code.path, code.name))
            out = code;
    }
}
} // namespace

// The object is built as a local and appended last: a wrong key or a missing name drops it, while
// a bad value elsewhere leaves a default and keeps the object. Sprite, mask and parent given by
// name are held beside the entry, whose index keeps its default meanwhile.
void MkGameReadObjects(MkGameContext& c, json_object* value, const std::string& path)
{
    NamedItems(c, value, path, c.objects, [&](json_object* item, const std::string& at) {
        if (!JsonCheckObject(c, item, at,
                             {"name", "sprite", "visible", "solid", "persistent", "managed", "depth", "parent", "mask",
                              "events", "physics"}))
            return;
        MkGameObject object;
        object.path = at;
        ObjectEntry& e = object.entry;
        if (!RequiredName(c, item, at, e.name))
            return;
        // Read as a signed number because NameOrIndex lets -1 through, then stored unsigned: an
        // object without a sprite, or with one still known by name, gets 0xFFFFFFFF. Real indices
        // stop at 0x0FFFFFFF.
        int32_t sprite = -1;
        if (json_object* v = JsonGet(item, "sprite"))
            NameOrIndex(c, item, at, "sprite", v, object.spriteName, sprite, 0x0FFFFFFF);
        e.sprite = static_cast<uint32_t>(sprite);
        // The four flags are read alike; a key that is absent leaves the default of ObjectEntry.
        for (auto [key, field] : {std::pair{"visible", &e.visible}, std::pair{"solid", &e.solid},
                                  std::pair{"persistent", &e.persistent}, std::pair{"managed", &e.managed}})
            if (json_object* v = JsonGet(item, key))
                JsonBool(c, v, JsonMember(at, key), *field);
        Integer(c, item, at, "depth", e.depth);
        if (json_object* v = JsonGet(item, "mask"))
            NameOrIndex(c, item, at, "mask", v, object.maskName, e.mask);
        if (json_object* parent = JsonGet(item, "parent"))
            NameOrIndex(c, item, at, "parent", parent, object.parentName, e.parent);
        EventCodes(c, item, at, "events", false, object.events);
        // Called for a given member alone, because MkGameReadObjectPhysics turns physics on for
        // the object.
        if (json_object* physics = JsonGet(item, "physics"))
            MkGameReadObjectPhysics(c, physics, JsonMember(at, "physics"), e);
        c.objects.push_back(std::move(object));
    });
}

void MkGameReadTimeLines(MkGameContext& c, json_object* value, const std::string& path)
{
    NamedItems(c, value, path, c.timelines, [&](json_object* item, const std::string& at) {
        if (!JsonCheckObject(c, item, at, {"name", "moments"}))
            return;
        MkGameTimeLine timeline;
        if (!RequiredName(c, item, at, timeline.name))
            return;
        // Moments share the event reader: `true` selects the keys "time" and "code", and the time
        // ends up in the `type` of the result.
        EventCodes(c, item, at, "moments", true, timeline.moments);
        c.timelines.push_back(std::move(timeline));
    });
}

void MkGameReadPaths(MkGameContext& c, json_object* value, const std::string& path)
{
    NamedItems(c, value, path, c.paths, [&](json_object* item, const std::string& at) {
        if (!JsonCheckObject(c, item, at, {"name", "smooth", "closed", "precision", "points"}))
            return;
        PathEntry entry;
        if (!RequiredName(c, item, at, entry.name))
            return;
        bool smooth = false;
        // `kind` is a number, so the bool is turned into 1 or 0, and a member that fails leaves
        // the default.
        if (json_object* v = JsonGet(item, "smooth"); v != nullptr && JsonBool(c, v, at + ".smooth", smooth))
            entry.kind = smooth ? 1 : 0;
        if (json_object* v = JsonGet(item, "closed"))
            JsonBool(c, v, at + ".closed", entry.closed);
        Integer(c, item, at, "precision", entry.precision, 0, 8);
        size_t length = 0;
        json_object* points = JsonGet(item, "points");
        if (points != nullptr && JsonArray(c, points, at + ".points", length)) {
            for (size_t i = 0; i < length; ++i) {
                const std::string where = JsonElement(at + ".points", i);
                json_object* point = json_object_array_get_idx(points, i);
                size_t numbers = 0;
                if (!JsonArray(c, point, where, numbers))
                    continue;
                // A point of the wrong length is left out and the path goes on with the next one.
                if (numbers != 2 && numbers != 3) {
                    c.Error(where, "a point is [x, y] or [x, y, speed]");
                    continue;
                }
                // The speed starts at 100, so [10, 20] becomes 10, 20, 100 and [10, 20, 50]
                // replaces it. A number that cannot be read keeps its start value and the point is
                // still added.
                double xyz[3] = {0.0, 0.0, 100.0};
                for (size_t k = 0; k < numbers; ++k)
                    JsonNumber(c, json_object_array_get_idx(point, k), JsonElement(where, k), xyz[k]);
                entry.points.push_back(
                    {static_cast<float>(xyz[0]), static_cast<float>(xyz[1]), static_cast<float>(xyz[2])});
            }
        }
        c.paths.push_back(std::move(entry));
    });
}

namespace {
// A room's views: giving any turns the room's views on; the list replaces the first views.
void ReadViews(MkGameContext& c, json_object* item, const std::string& at, RoomEntry& e)
{
    // The capacity is the size of the entry's own array of views, so the limit follows its type.
    // View k starts from its defaults, and a member left out does not change them.
    const bool given = FixedSlots(c, item, at, "views", e.views.size(),
                                  {"visible", "xview", "yview", "wview", "hview", "xport", "yport", "wport", "hport",
                                   "hborder", "vborder", "hspeed", "vspeed", "object"},
                                  [&](size_t k, json_object* entry, const std::string& where) {
                                      RoomViewEntry& view = e.views[k];
                                      if (json_object* v = JsonGet(entry, "visible"))
                                          JsonBool(c, v, where + ".visible", view.visible);
                                      Integer(c, entry, where, "xview", view.xview);
                                      Integer(c, entry, where, "yview", view.yview);
                                      Integer(c, entry, where, "wview", view.wview);
                                      Integer(c, entry, where, "hview", view.hview);
                                      Integer(c, entry, where, "xport", view.xport);
                                      Integer(c, entry, where, "yport", view.yport);
                                      Integer(c, entry, where, "wport", view.wport);
                                      Integer(c, entry, where, "hport", view.hport);
                                      Integer(c, entry, where, "hborder", view.hborder);
                                      Integer(c, entry, where, "vborder", view.vborder);
                                      Integer(c, entry, where, "hspeed", view.hspeed);
                                      Integer(c, entry, where, "vspeed", view.vspeed);
                                      Integer(c, entry, where, "object", view.object, -1);
                                  });
    // Sets bit 0 alone, in the low half of the flags, which ReadLayers and ReadRoomSequences
    // preserve when they set the format.
    if (given)
        e.flags |= 1;
}
// The eight backgrounds of a room without layers: the list replaces the first ones.
void ReadRoomBackgrounds(MkGameContext& c, json_object* item, const std::string& at, MkGameRoom& room)
{
    FixedSlots(c, item, at, "backgrounds", room.entry.backgrounds.size(),
               {"visible", "foreground", "background", "x", "y", "htiled", "vtiled", "hspeed", "vspeed", "stretch"},
               [&](size_t k, json_object* entry, const std::string& where) {
                   RoomBackgroundEntry& b = room.entry.backgrounds[k];
                   // A background that is listed is shown unless it says otherwise; slots that the
                   // list does not reach keep their own default. It has to come before the flag is
                   // read, or it would undo a false.
                   b.visible = true;
                   Flag(c, entry, where, "visible", b.visible);
                   Flag(c, entry, where, "foreground", b.foreground);
                   if (json_object* background = JsonGet(entry, "background")) {
                       std::optional<std::string> name;
                       NameOrIndex(c, entry, where, "background", background, name, b.index);
                       if (name)
                           room.backgroundNames.push_back({k, *name, where + ".background"});
                   }
                   Integer(c, entry, where, "x", b.x);
                   Integer(c, entry, where, "y", b.y);
                   Flag(c, entry, where, "htiled", b.htiled);
                   Flag(c, entry, where, "vtiled", b.vtiled);
                   Integer(c, entry, where, "hspeed", b.hspeed);
                   Integer(c, entry, where, "vspeed", b.vspeed);
                   Flag(c, entry, where, "stretch", b.stretch);
               });
}

// The tiles of a room without layers; ids left out follow the settings' last tile id.
void ReadRoomTiles(MkGameContext& c, json_object* item, const std::string& at, MkGameRoom& room)
{
    const auto keys = {"x",      "y",     "background", "left",   "top",    "width",
                       "height", "depth", "id",         "xscale", "yscale", "colour"};
    const auto readTile = [&](json_object* t, const std::string& where, RoomTileEntry& e) {
        // The tile is already in the list, so size() counts it: with a last tile id of 100, the
        // first tile gets 101 and the second 102. The settings must have been read before the
        // rooms for this to start at their number. An "id" in the tile replaces it further down.
        e.id = static_cast<int32_t>(c.settings.lastTileId + room.entry.tiles.size());
        Integer(c, t, where, "x", e.x);
        Integer(c, t, where, "y", e.y);
        if (json_object* background = JsonGet(t, "background")) {
            std::optional<std::string> name;
            NameOrIndex(c, t, where, "background", background, name, e.background);
            // size() - 1 is this tile's own index, which stays right when an earlier element was
            // refused.
            if (name)
                room.tileBackgroundNames.push_back({room.entry.tiles.size() - 1, *name, where + ".background"});
        }
        Integer(c, t, where, "left", e.left);
        Integer(c, t, where, "top", e.top);
        Integer(c, t, where, "width", e.width);
        Integer(c, t, where, "height", e.height);
        Integer(c, t, where, "depth", e.depth);
        Integer(c, t, where, "id", e.id);
        Real(c, t, where, "xscale", e.xscale);
        Real(c, t, where, "yscale", e.yscale);
        Integer(c, t, where, "colour", e.colour);
    };
    ObjectElements(c, item, at, "tiles", keys, room.entry.tiles, readTile);
}
} // namespace

// Reads a room into a local and appends it at the end, so a wrong key or a missing name drops it
// whole. The helpers fill the same entry in turn, and names that stand for indices are gathered in
// the MkGameRoom around it, each with the place it belongs to.
void MkGameReadRooms(MkGameContext& c, json_object* value, const std::string& path)
{
    NamedItems(c, value, path, c.rooms, [&](json_object* item, const std::string& at) {
        if (!JsonCheckObject(c, item, at,
                             {"name", "caption", "width", "height", "speed", "persistent", "physics", "colour",
                              "creationCode", "instances", "views", "layers", "backgrounds", "tiles", "sequences",
                              "gravity", "pixelsToMetres"}))
            return;
        MkGameRoom room;
        room.path = at;
        RoomEntry& e = room.entry;
        if (!RequiredName(c, item, at, e.name))
            return;
        Text(c, item, at, "caption", e.caption);
        Integer(c, item, at, "width", e.width, 1, 65535);
        Integer(c, item, at, "height", e.height, 1, 65535);
        Integer(c, item, at, "speed", e.speed, 1, 10000);
        if (json_object* v = JsonGet(item, "persistent"))
            JsonBool(c, v, at + ".persistent", e.persistent);
        if (json_object* v = JsonGet(item, "physics"))
            JsonBool(c, v, at + ".physics", e.physics);
        Integer(c, item, at, "colour", e.colour, 0, 0xFFFFFF);
        MkGameReadRoomPhysics(c, item, at, e);
        CreationCode(c, item, at, room.creationCode);
        ReadViews(c, item, at, e);
        ReadRoomBackgrounds(c, item, at, room);
        ReadRoomTiles(c, item, at, room);
        if (json_object* instances = JsonGet(item, "instances")) {
            size_t count = 0;
            const std::string listPath = at + ".instances";
            if (JsonArray(c, instances, listPath, count))
                for (size_t k = 0; k < count; ++k) {
                    const std::string where = JsonElement(listPath, k);
                    json_object* entry = json_object_array_get_idx(instances, k);
                    // An instance with a wrong key or without "object" is left out and the next
                    // one is read.
                    if (!JsonCheckObject(c, entry, where, {"x", "y", "object", "id", "creationCode", "layer"}))
                        continue;
                    MkGameRoomInstance instance;
                    instance.path = where;
                    Integer(c, entry, where, "x", instance.entry.x);
                    Integer(c, entry, where, "y", instance.entry.y);
                    json_object* object = JsonGet(entry, "object");
                    if (object == nullptr) {
                        c.Error(where, "needs \"object\"");
                        continue;
                    }
                    NameOrIndex(c, entry, where, "object", object, instance.objectName, instance.entry.object);
                    if (JsonGet(entry, "id") != nullptr) {
                        // Set apart from the number itself, so that a given id can be told from a
                        // default one. Given ids start at 100001.
                        instance.idGiven = true;
                        Integer(c, entry, where, "id", instance.entry.id, 100001);
                    }
                    CreationCode(c, entry, where, instance.creationCode);
                    // Just the name of the layer is noted; the instances are read before the
                    // layers, so there is nothing to look it up in yet.
                    Text(c, entry, where, "layer", instance.layer);
                    room.instances.push_back(std::move(instance));
                }
        }
        if (json_object* layers = JsonGet(item, "layers"))
            ReadLayers(c, layers, at + ".layers", room);
        // Comes after the layers, so ReadRoomSequences adds an empty list just where none was
        // read, and its format 3 replaces the layers' 2.
        if (json_object* sequences = JsonGet(item, "sequences"))
            ReadRoomSequences(c, sequences, at + ".sequences", room);
        c.rooms.push_back(std::move(room));
    });
}

void MkGameReadTags(MkGameContext& c, json_object* value, const std::string& path)
{
    size_t length = 0;
    if (!JsonArray(c, value, path, length))
        return;
    // Set once the value is known to be an array, so an empty list still counts as given.
    c.tags.emplace();
    const auto keys = {"type", "index", "object", "room", "tags"};
    JsonEachObject(c, value, path, length, keys, [&](json_object* item, const std::string& at) {
        MkGameTagAsset asset;
        asset.path = at;
        Integer(c, item, at, "type", asset.type, 0, 12);
        // The index is held to 24 bits, which leaves the top byte of a 32-bit number free.
        Integer(c, item, at, "index", asset.index, 0, 0xFFFFFF);
        Text(c, item, at, "object", asset.objectName);
        Text(c, item, at, "room", asset.roomName);
        // A name decides the type and overrides a "type" that was given: 0 for an object, 3 for a
        // room. The room is tested last, so it wins when both names are there.
        if (asset.objectName)
            asset.type = 0;
        if (asset.roomName)
            asset.type = 3;
        if (json_object* tags = JsonGet(item, "tags")) {
            size_t count = 0;
            if (JsonArray(c, tags, at + ".tags", count))
                for (size_t k = 0; k < count; ++k) {
                    std::string tag;
                    // Elements that are no text are skipped; repeated tags are kept as they come.
                    if (JsonText(c, json_object_array_get_idx(tags, k), JsonElement(at + ".tags", k), tag))
                        asset.tags.push_back(tag);
                }
        }
        c.tags->push_back(std::move(asset));
    });
}
