#pragma once
// mkgame: builds a game data file from a folder holding "game.json" and the ".zasm" files it names.
// Each top-level key of the description is one section with its own reader (MkGame_Sections.cpp);
// a later asset kind adds its section there and its chunk writer call to MkGameBuild.

#include "MkGame_Json.h"

#include "support/GameFileBuilder_Background.h"
#include "support/GameFileBuilder_Code.h"
#include "support/GameFileBuilder_Extension.h"
#include "support/GameFileBuilder_Font.h"
#include "support/GameFileBuilder_General.h"
#include "support/GameFileBuilder_Object.h"
#include "support/GameFileBuilder_Room.h"
#include "support/GameFileBuilder_Script.h"
#include "support/GameFileBuilder_Sequence.h"
#include "support/GameFileBuilder_Sprite.h"
#include "support/GameFileBuilder_Texture.h"
#include "support/GameFileBuilder_Path.h"
#include "support/GameFileBuilder_Sound.h"
#include "support/GameFileBuilder_Shader.h"
#include "support/GameFileBuilder_TimeLine.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct json_object;

// Where a build goes: the game file and the debug-symbol file are written as each is laid out (a
// large game is never whole in memory); the files beside them are handed back.
struct MkGameOutput {
    std::string gamePath;
    std::string debugPath; // the ".kkdebug" file, written when the description asks
    uint64_t gameSize = 0; // bytes written to gamePath
    // Files written beside the game file, by name: "audiogroup%d.dat" of audio groups 1 and up, and
    // the files of streamed sounds.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> sideFiles;
    // What builds but most likely not as meant, as "file:line: path: note: message" lines.
    std::vector<std::string> notes;
};

// Errors are "file:line: message" lines; nothing is written when there is any. A format given here
// replaces the description's settings.format (tests build a game in the older bytecode form so).
bool MkGameBuild(const std::string& folder, MkGameOutput& output, std::vector<std::string>& errors,
                 std::optional<uint8_t> format = std::nullopt);

// A code entry named by the description, with the path of the name for errors.
struct MkGameCodeName {
    std::string name;
    std::string path;
};

struct MkGameScript {
    std::string name;
    std::optional<MkGameCodeName> code; // default: the entry "zvl_Script_" + name, or the entry name
    bool constructor = false;
    std::string path;
};

// An event or timeline moment of the description: its code entry by name.
struct MkGameEventCode {
    int32_t type = 0; // the event type, or the moment's time
    int32_t subtype = 0;
    std::optional<std::string> collisionObject; // a collision event's other object, by name
    MkGameCodeName code;
};

// An object type; the parent, sprite and mask are named by their names (or given as indices).
struct MkGameObject {
    ObjectEntry entry; // events are filled from `events` when the code is known
    std::optional<std::string> parentName, spriteName, maskName;
    std::vector<MkGameEventCode> events;
    std::string path;
};

struct MkGameTimeLine {
    std::string name;
    std::vector<MkGameEventCode> moments; // type holds the time
};

// An instance placed in a room; the object is named by its name (or given as an index). Ids left
// out follow the last instance id of the settings in description order.
struct MkGameRoomInstance {
    RoomInstanceEntry entry;
    std::optional<std::string> objectName;
    std::optional<MkGameCodeName> creationCode;
    bool idGiven = false;
    std::optional<std::string> layer; // the name of an instance layer of the room
    std::string path;
};

// A background or tile set named where the room refers to it: the slot that takes its index.
struct MkGameBackgroundName {
    size_t slot = 0;
    std::string name;
    std::string path;
};

// A sequence element of a room's asset layer that names its sequence.
struct MkGameSequenceElementName {
    size_t layer = 0, element = 0;
    std::string name;
    std::string path;
};

// An entry of a room's own sequence list that names its sequence.
struct MkGameSequenceListName {
    size_t slot = 0;
    std::string name;
    std::string path;
};

struct MkGameRoom {
    RoomEntry entry; // instances are filled when objects and code are known
    std::optional<MkGameCodeName> creationCode;
    std::vector<MkGameRoomInstance> instances;
    // Names resolved once every background is known: room backgrounds, tiles and tilemap layers.
    std::vector<MkGameBackgroundName> backgroundNames, tileBackgroundNames, tileSetNames;
    // Resolved once every sequence is known.
    std::vector<MkGameSequenceElementName> sequenceNames;
    std::vector<MkGameSequenceListName> sequenceListNames;
    std::string path;
};

// A background or a tile set: its record and the image its page is made from (none: no page).
struct MkGameBackground {
    BackgroundEntry entry;
    std::optional<SpriteFrameImage> image;
    bool trim = false; // the page keeps only the image's non-transparent box
};

// An asset's tags: the asset by kind code and index, or an object or room by name.
struct MkGameTagAsset {
    int32_t type = 0;
    int32_t index = -1;
    std::optional<std::string> objectName, roomName;
    std::vector<std::string> tags;
    std::string path;
};

// An "EMBI" record: a name and the index of a texture entry (-1 for none).
struct MkGameEmbeddedImage {
    std::optional<std::string> name;
    int32_t entry = -1;
};

// A font rendered from a font file when the description is read; its page and texture entry are
// added after the description's own.
struct MkGameFont {
    FontRecordEntry record; // without its entry until written
    RenderedFont rendered;
};

// A sprite: its record, its frames, and what decides its box and masks.
struct MkGameSprite {
    SpriteEntry entry;
    std::vector<SpriteFrameImage> frames;
    SpriteMaskShape shape = SpriteMaskShape::Rectangle;
    bool separateMasks = true;
    std::array<int32_t, 4> manualBox{};
    bool vector = false; // the entry holds vector or skeletal data and no frames
};

// What the sections gather, and where errors go.
struct MkGameContext {
    MkGameContext(std::string folder_, std::string descriptionFile_, const JsonDocument& document_,
                  std::vector<std::string>& errors_)
        : folder(std::move(folder_)), descriptionFile(std::move(descriptionFile_)), document(document_), errors(errors_)
    {
    }

    std::string folder;
    std::string descriptionFile; // as errors show it
    const JsonDocument& document;
    std::vector<std::string>& errors;

    GeneralSettings settings;
    GameOptions options;
    std::optional<LanguageTable> languages;
    std::optional<std::vector<std::string>> codeFiles; // default: every ".zasm" file of the folder
    std::string codeFilesPath;
    // False once a code file could not be read or assembled: its error is told, and the entries and
    // functions it would have defined are not told missing besides.
    bool codeComplete = true;
    // Whether settings.rooms lists any entry, good or not: an order whose entries were all refused
    // is not told empty besides.
    bool roomOrderGiven = false;
    std::vector<std::optional<MkGameScript>> scripts;
    std::vector<MkGameCodeName> globalInit;
    std::optional<std::vector<MkGameCodeName>> gameEnd;
    std::optional<std::vector<std::optional<std::string>>> features;
    std::optional<std::vector<TexturePageRecord>> textures;
    std::vector<TexturePageEntryRecord> textureEntries;
    std::string textureEntriesPath;
    std::vector<TextureGroupRecord> textureGroups;
    std::vector<MkGameEmbeddedImage> embeddedImages;
    std::string embeddedImagesPath;
    std::optional<uint32_t> globalCount, instanceCount, localSlotCount;
    std::vector<std::optional<MkGameObject>> objects;
    std::vector<std::optional<MkGameTimeLine>> timelines;
    std::vector<std::optional<PathEntry>> paths;
    std::vector<std::optional<SoundEntry>> sounds;
    std::vector<std::vector<uint8_t>> audioData; // the "AUDO" entries of group 0
    std::vector<std::string> audioGroups;        // the "audiogroups" names; empty without the section
    // The "AUDO" entries of audio groups 1 and up, by group index.
    std::vector<std::vector<std::vector<uint8_t>>> groupAudioData;
    // Streamed sounds' files, written beside the game file: (file name, bytes).
    std::vector<std::pair<std::string, std::vector<uint8_t>>> streamedFiles;
    std::vector<std::optional<MkGameFont>> fonts;
    std::vector<std::optional<MkGameSprite>> sprites;
    // The background table: the backgrounds, then the tile sets.
    std::vector<std::optional<MkGameBackground>> backgrounds, tilesets;
    std::vector<std::optional<ShaderEntry>> shaders;
    std::vector<EffectEntry> effects;
    std::vector<std::optional<AnimCurveEntry>> curves;
    // The "sequences" array, read once every other section is known (MkGameResolveSequences).
    json_object* sequenceList = nullptr;
    std::string sequenceListPath;
    std::vector<std::optional<MkGameRoom>> rooms;
    std::optional<std::vector<MkGameTagAsset>> tags;
    std::vector<std::optional<ExtensionPackageEntry>> extensions;
    bool verify = true;
    bool debugSymbols = true; // run-time errors name the line; "debug": false leaves the file out
    int32_t nextLayerId = 1;

    void Error(const std::string& path, const std::string& message);
    void FileError(const std::string& message) { errors.push_back(message); }
};

// Typed reads of description values; each reports a wrong value at its path and returns false.
bool JsonCheckObject(MkGameContext& c, json_object* value, const std::string& path,
                     std::initializer_list<const char*> keys);
bool JsonInteger(MkGameContext& c, json_object* value, const std::string& path, int64_t low, int64_t high,
                 int64_t& out);
bool JsonUnsigned64(MkGameContext& c, json_object* value, const std::string& path, uint64_t& out);
bool JsonNumber(MkGameContext& c, json_object* value, const std::string& path, double& out);
bool JsonBool(MkGameContext& c, json_object* value, const std::string& path, bool& out);
bool JsonText(MkGameContext& c, json_object* value, const std::string& path, std::string& out);
bool JsonOptionalText(MkGameContext& c, json_object* value, const std::string& path, std::optional<std::string>& out);
bool JsonArray(MkGameContext& c, json_object* value, const std::string& path, size_t& length);

struct JsonFlagName {
    const char* name;
    uint32_t bit;
};
// An integer, or an array of flag names.
bool JsonFlags(MkGameContext& c, json_object* value, const std::string& path, std::initializer_list<JsonFlagName> names,
               uint32_t& out);

// The element of an array at the index; null when it is a JSON null.
json_object* JsonAt(json_object* array, size_t index);

// The elements of an array of named items; a null element keeps an empty slot. read(item, at)
// checks one element and adds it.
template <typename Item, typename Read>
void NamedItems(MkGameContext& c, json_object* value, const std::string& path, std::vector<Item>& items, Read read)
{
    size_t length = 0;
    if (!JsonArray(c, value, path, length))
        return;
    for (size_t i = 0; i < length; ++i) {
        json_object* item = JsonAt(value, i);
        if (item == nullptr)
            items.emplace_back(); // an empty slot
        else
            read(item, JsonElement(path, i));
    }
}

// The elements of an array that JsonArray has checked: each that is an object with no other keys
// than the given ones is read by read(item, at).
template <typename Read>
void JsonEachObject(MkGameContext& c, json_object* array, const std::string& path, size_t length,
                    std::initializer_list<const char*> keys, Read read)
{
    for (size_t i = 0; i < length; ++i) {
        const std::string at = JsonElement(path, i);
        json_object* item = JsonAt(array, i);
        if (JsonCheckObject(c, item, at, keys))
            read(item, at);
    }
}

// Section readers, one per top-level key.
void MkGameReadSettings(MkGameContext& c, json_object* value, const std::string& path);
void MkGameReadOptions(MkGameContext& c, json_object* value, const std::string& path);
void MkGameReadLanguages(MkGameContext& c, json_object* value, const std::string& path);
void MkGameReadCode(MkGameContext& c, json_object* value, const std::string& path);
void MkGameReadScripts(MkGameContext& c, json_object* value, const std::string& path);
void MkGameReadGlobalInit(MkGameContext& c, json_object* value, const std::string& path);
void MkGameReadGameEnd(MkGameContext& c, json_object* value, const std::string& path);
void MkGameReadFeatures(MkGameContext& c, json_object* value, const std::string& path);
void MkGameReadTextures(MkGameContext& c, json_object* value, const std::string& path);
void MkGameReadTextureEntries(MkGameContext& c, json_object* value, const std::string& path);
void MkGameReadTextureGroups(MkGameContext& c, json_object* value, const std::string& path);
void MkGameReadEmbeddedImages(MkGameContext& c, json_object* value, const std::string& path);
void MkGameReadVariables(MkGameContext& c, json_object* value, const std::string& path);
void MkGameReadDebug(MkGameContext& c, json_object* value, const std::string& path);
// "verify": false leaves the code unchecked (the verifier and the calls), for games that show the
// engine refusing bad code and for tests that load the game with functions of their own.
void MkGameReadVerify(MkGameContext& c, json_object* value, const std::string& path);
void MkGameReadObjects(MkGameContext& c, json_object* value, const std::string& path);
void MkGameReadTimeLines(MkGameContext& c, json_object* value, const std::string& path);
void MkGameReadFonts(MkGameContext& c, json_object* value, const std::string& path);
void MkGameReadPaths(MkGameContext& c, json_object* value, const std::string& path);
// "extensions" (MkGame_Extensions.cpp).
void MkGameReadExtensions(MkGameContext& c, json_object* value, const std::string& path);
void MkGameReadSounds(MkGameContext& c, json_object* value, const std::string& path);
// A sprite's "vector" member into its entry (MkGame_VectorSprites.cpp); after its collision shape is read.
bool MkGameReadVectorSprite(MkGameContext& c, json_object* item, const std::string& at, MkGameSprite& sprite);
// "skeleton": {"json", "atlas" (files of the folder), "pages" (pictures as a sprite's frames),
// "version" (3; 0-3)}: the sprite becomes a skeleton sprite.
bool MkGameReadSkeletonSprite(MkGameContext& c, json_object* item, const std::string& at, MkGameSprite& sprite);
void MkGameReadSprites(MkGameContext& c, json_object* value, const std::string& path);
void MkGameReadBackgrounds(MkGameContext& c, json_object* value, const std::string& path);
void MkGameReadTileSets(MkGameContext& c, json_object* value, const std::string& path);

// A picture: {"file"} (a PNG of the folder) or drawn {"width", "height", "fill", "rects"}.
bool MkGameReadFrame(MkGameContext& c, json_object* item, const std::string& at, SpriteFrameImage& frame);
// Paints the "rects" member of a drawn picture, [[x, y, width, height, colour], ...], into its
// width x height pixels; each rectangle is cut at the picture's right and bottom edges.
void MkGamePaintRects(MkGameContext& c, json_object* item, const std::string& at, int64_t width, int64_t height,
                      std::vector<uint32_t>& pixels);
void MkGameReadRooms(MkGameContext& c, json_object* value, const std::string& path);
// An object's "physics" member, and a room's "gravity" ([x, y]) and "pixelsToMetres".
void MkGameReadObjectPhysics(MkGameContext& c, json_object* value, const std::string& path, ObjectEntry& e);
void MkGameReadRoomPhysics(MkGameContext& c, json_object* item, const std::string& path, RoomEntry& e);
void MkGameReadTags(MkGameContext& c, json_object* value, const std::string& path);
void MkGameReadShaders(MkGameContext& c, json_object* value, const std::string& path);
void MkGameReadEffects(MkGameContext& c, json_object* value, const std::string& path);
void MkGameReadCurves(MkGameContext& c, json_object* value, const std::string& path);
void MkGameReadSequences(MkGameContext& c, json_object* value, const std::string& path);
// One sequence description (a "sequences" entry, or a sprite's own "sequence").
SequenceEntry MkGameReadSequence(MkGameContext& c, json_object* item, const std::string& at);

// The "channels" member of a curve, named or embedded, into the curve.
void MkGameReadCurveChannels(MkGameContext& c, json_object* item, const std::string& at, AnimCurveEntry& curve);
// The index of the item whose nameOf is the name, or -1.
template <typename Item, typename Name>
int32_t MkGameIndexByName(const std::vector<std::optional<Item>>& items, std::string_view name, Name nameOf)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] && nameOf(*items[i]) == name)
            return static_cast<int32_t>(i);
    return -1;
}
// The index in the background table (backgrounds, then tile sets) of the one named so, or -1.
int32_t MkGameBackgroundIndex(const MkGameContext& c, std::string_view name);
// The index of the asset named so, of any kind that code refers to by index: sounds, sprites,
// objects, rooms, fonts, paths, sequences, curves, shaders, timelines, backgrounds and tile sets.
std::optional<int64_t> MkGameAssetIndex(const MkGameContext& c, std::string_view name);
// The names of every asset of those kinds, for hints at a name that matched none; they point into
// the context and its description.
std::vector<std::string_view> MkGameAssetNames(const MkGameContext& c);
std::vector<std::string_view> MkGameSequenceNames(const MkGameContext& c);
int32_t MkGameCurveIndex(const MkGameContext& c, const std::string& name);
int32_t MkGameSequenceIndex(const MkGameContext& c, const std::string& name);
// The sequences, with the sprites, objects, fonts, curves and sequences their keys name resolved.
std::vector<std::optional<SequenceEntry>> MkGameResolveSequences(MkGameContext& c);

bool MkGameReadFile(const std::string& path, std::string& data);
void MkGameReadAudioGroups(MkGameContext& c, json_object* value, const std::string& path);
