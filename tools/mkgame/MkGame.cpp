/*
 * Turns a folder with a description and code files into one game file, with a file of debug
 * symbols when asked. The sections are read into a MkGameContext, the code files are assembled
 * into a CodeTable, and then the names of code entries, objects, sprites and other assets are
 * resolved to indices. That order is needed because a name may stand before the thing it names.
 * Problems are gathered in one error list, and writing starts only if the list has not grown.
 * Output goes to partial files that are renamed at the end.
 */
#include "MkGame.h"
#include "MkGame_SourceFile.h"
#include "MkGame_Suggest.h"
#include "MkGame_Verify.h"

#include "Files/Function/Function_Constants.h"
#include "support/GameFileBuilder_Debug.h"

#include <json-c/json.h>
#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>

namespace {
// Ties a key to the function that reads its value into the context. The string argument is the
// path used in error messages; MkGameBuild passes the key itself.
struct Section {
    const char* key;
    void (*read)(MkGameContext&, json_object*, const std::string&);
};

// One reader per top-level key of "game.json".
constexpr Section kSections[] = {
    {"settings", MkGameReadSettings},
    {"options", MkGameReadOptions},
    {"languages", MkGameReadLanguages},
    {"code", MkGameReadCode},
    {"scripts", MkGameReadScripts},
    {"globalInit", MkGameReadGlobalInit},
    {"gameEnd", MkGameReadGameEnd},
    {"features", MkGameReadFeatures},
    {"textures", MkGameReadTextures},
    {"textureEntries", MkGameReadTextureEntries},
    {"variables", MkGameReadVariables},
    {"debug", MkGameReadDebug},
    {"verify", MkGameReadVerify},
    {"objects", MkGameReadObjects},
    {"timelines", MkGameReadTimeLines},
    {"paths", MkGameReadPaths},
    {"sounds", MkGameReadSounds},
    {"audiogroups", MkGameReadAudioGroups},
    {"fonts", MkGameReadFonts},
    {"rooms", MkGameReadRooms},
    {"sprites", MkGameReadSprites},
    {"backgrounds", MkGameReadBackgrounds},
    {"tilesets", MkGameReadTileSets},
    {"tags", MkGameReadTags},
    {"textureGroups", MkGameReadTextureGroups},
    {"embeddedImages", MkGameReadEmbeddedImages},
    {"shaders", MkGameReadShaders},
    {"effects", MkGameReadEffects},
    {"curves", MkGameReadCurves},
    {"sequences", MkGameReadSequences},
    {"extensions", MkGameReadExtensions},
};

constexpr const char* kDescription = "game.json";

// Lists the .zasm files directly inside the folder, for a description that gives no list of code
// files. A folder that cannot be opened gives an empty list.
std::vector<std::string> ZasmFilesOf(const std::string& folder)
{
    std::vector<std::string> files;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            // The length test passes over a file named just ".zasm", whose stem would be empty.
            if (name.size() > 5 && name.ends_with(".zasm"))
                files.push_back(name);
        }
        closedir(dir);
    }
    // readdir promises no order. Sorting fixes the order in which units are added to the table,
    // and which file keeps a name that two files define.
    std::sort(files.begin(), files.end());
    return files;
}

// The file name without its folders and last extension: "code/a.b.zasm" gives "a.b". A name
// without a dot stays whole, since npos makes substr take everything. The result is the default
// entry name of a code file.
std::string Stem(const std::string& file)
{
    const size_t slash = file.find_last_of('/');
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    return name.substr(0, name.find_last_of('.'));
}

// Assembles every code file into the table; the first file to define an entry keeps it. Returns
// the file of each entry.
MkGameEntryFiles AssembleCode(MkGameContext& c, CodeTable& code)
{
    const bool given = c.codeFiles.has_value();
    const std::vector<std::string> files = given ? *c.codeFiles : ZasmFilesOf(c.folder);
    MkGameEntryFiles definedIn;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string shown = c.folder + "/" + files[i];
        std::shared_ptr<const std::string> text = ZasmReadFile(shown);
        if (text == nullptr) {
            // From here on a name that is not found may lie in the file that failed, so Resolve
            // and ResolveScripts report no missing entries once this is false. One broken file
            // then does not set off a row of errors elsewhere.
            c.codeComplete = false;
            if (given)
                c.Error(JsonElement(c.codeFilesPath, i), "cannot read " + shown);
            else
                c.FileError(shown + ": cannot read the file");
            continue;
        }
        ZasmOptions options;
        options.form = code.Form();
        options.file = shown;
        options.defaultName = Stem(files[i]);
        // Function_ConstantValue is asked first, so a constant hides an asset of the same name.
        // Assets can be found here because the sections were read before the code is assembled.
        options.constant = [&c](std::string_view name) {
            if (const std::optional<int64_t> value = Function_ConstantValue(name))
                return value;
            return MkGameAssetIndex(c, name);
        };
        options.debugInfo = true; // errors and the debug symbols name lines
        ZasmUnit unit;
        std::vector<ZasmError> errors;
        if (!ZasmAssemble(std::move(text), options, unit, errors)) {
            c.codeComplete = false;
            for (const ZasmError& error : errors)
                c.FileError(error.Text());
            continue;
        }
        MkGameNameSourceFile(unit, files[i]);
        // A failed emplace leaves the first definition in place and returns it, which gives the
        // message the other file's name. One clash keeps the whole unit out of the table; the loop
        // still checks the remaining files.
        bool clash = false;
        for (const ZasmCode& block : unit.blocks)
            for (const ZasmEntry& entry : block.entries)
                if (const auto [it, added] = definedIn.emplace(entry.name, shown); !added) {
                    c.FileError(shown + ": code entry '" + entry.name + "' is also defined in " + it->second);
                    clash = true;
                }
        if (!clash)
            code.Add(std::move(unit));
    }
    return definedIn;
}

// Looks up one entry name and reports a missing one at the place in the description that used it.
// While codeComplete is false the result is empty without a report, so callers must handle an
// empty result in both cases.
std::optional<uint32_t> Resolve(MkGameContext& c, const CodeTable& code, const MkGameCodeName& name)
{
    const auto index = code.IndexOf(name.name);
    if (!index && c.codeComplete)
        c.Error(name.path,
                "no code entry is named '" + name.name + "'" + MkGameDidYouMean(name.name, MkGameEntryNames(code)));
    return index;
}

// Names that are not found are left out, so the result can be shorter than the list. The order of
// the others is kept.
std::vector<uint32_t> ResolveList(MkGameContext& c, const CodeTable& code, const std::vector<MkGameCodeName>& names)
{
    std::vector<uint32_t> indices;
    for (const MkGameCodeName& name : names)
        if (const auto index = Resolve(c, code, name))
            indices.push_back(*index);
    return indices;
}

// An empty slot of the description stays an empty slot here, because leaving it out would shift
// the index of each script after it. The objects, timelines and rooms below are treated the same
// way.
std::vector<std::optional<ScriptEntry>> ResolveScripts(MkGameContext& c, const CodeTable& code)
{
    std::vector<std::optional<ScriptEntry>> scripts;
    for (const auto& script : c.scripts) {
        if (!script) {
            scripts.emplace_back();
            continue;
        }
        // If "code" is given, that name alone counts. Otherwise the conditions below try
        // zvl_Script_NAME first and the plain name after it, and index stays empty when both fail.
        std::optional<uint32_t> index;
        if (script->code)
            index = Resolve(c, code, *script->code);
        else if (!(index = code.IndexOf("zvl_Script_" + script->name)) && !(index = code.IndexOf(script->name)) &&
                 c.codeComplete)
            c.Error(script->path, "no code entry is named 'zvl_Script_" + script->name + "' or '" + script->name +
                                      "' (give \"code\")");
        // Index 0 takes the place of an entry that was not found. It does not reach a game file,
        // since the lookup or the code file that failed has recorded an error, and that ends the
        // build before writing.
        scripts.push_back(ScriptEntry{script->name, index.value_or(0), script->constructor, std::nullopt});
    }
    return scripts;
}
const std::string& ObjectName(const MkGameObject& object)
{
    return object.entry.name;
}

// The index of the object named so, or -1.
int32_t ObjectIndex(const MkGameContext& c, const std::string& name)
{
    return MkGameIndexByName(c.objects, name, ObjectName);
}

// The names of the items, for hints at a name that matched none.
template <typename Item, typename Name>
std::vector<std::string_view> NamesOf(const std::vector<std::optional<Item>>& items, Name nameOf)
{
    // The views point at names inside the items, so the items must outlive the result. nameOf has
    // to return a reference for the same reason: a view of a returned copy would be left dangling.
    std::vector<std::string_view> names;
    for (const auto& item : items)
        if (item)
            MkGameAddName(names, nameOf(*item));
    return names;
}

std::string NoObjectNamed(const MkGameContext& c, const std::string& name, const std::string& role = "")
{
    return "no object is named '" + name + "'" + role + MkGameDidYouMean(name, NamesOf(c.objects, ObjectName));
}

// The index of the sprite an object names by its name; an error and -1 when none has it.
int32_t SpriteIndex(MkGameContext& c, const std::string& name, const std::string& path)
{
    const auto nameOf = [](const MkGameSprite& s) -> const std::string& { return s.entry.name; };
    const int32_t index = MkGameIndexByName(c.sprites, name, nameOf);
    if (index < 0)
        c.Error(path, "no sprite is named '" + name + "'" + MkGameDidYouMean(name, NamesOf(c.sprites, nameOf)));
    return index;
}

// Object types with their parents and event code resolved; errors for names that match nothing.
std::vector<std::optional<ObjectEntry>> ResolveObjects(MkGameContext& c, const CodeTable& code)
{
    std::vector<std::optional<ObjectEntry>> objects;
    for (const auto& object : c.objects) {
        if (!object) {
            objects.emplace_back();
            continue;
        }
        // Works on a copy, so the description keeps what was read. References given as numbers
        // stand, and those given as names are filled in below.
        ObjectEntry entry = object->entry;
        if (object->parentName) {
            entry.parent = ObjectIndex(c, *object->parentName);
            if (entry.parent < 0)
                c.Error(object->path + ".parent", NoObjectNamed(c, *object->parentName));
        }
        // The -1 of a failed lookup would be 0xFFFFFFFF in this unsigned field, but SpriteIndex
        // has then recorded an error and nothing is written.
        if (object->spriteName)
            entry.sprite = static_cast<uint32_t>(SpriteIndex(c, *object->spriteName, object->path + ".sprite"));
        if (object->maskName)
            entry.mask = SpriteIndex(c, *object->maskName, object->path + ".mask");
        for (const MkGameEventCode& event : object->events) {
            // For a collision event the subtype is the index of the other object. It is looked up
            // here and not while reading, so an event can name an object that is listed later.
            int32_t subtype = event.subtype;
            if (event.collisionObject) {
                subtype = ObjectIndex(c, *event.collisionObject);
                if (subtype < 0)
                    c.Error(event.code.path, NoObjectNamed(c, *event.collisionObject, " for the collision"));
            }
            if (const auto index = Resolve(c, code, event.code))
                entry.events.push_back(ObjectEventEntry{event.type, subtype, *index});
        }
        objects.push_back(std::move(entry));
    }
    return objects;
}

std::vector<std::optional<TimeLineEntry>> ResolveTimeLines(MkGameContext& c, const CodeTable& code)
{
    std::vector<std::optional<TimeLineEntry>> timelines;
    for (const auto& timeline : c.timelines) {
        if (!timeline) {
            timelines.emplace_back();
            continue;
        }
        // Moments use the same type as object events. Here its type field carries the moment's own
        // value, and subtype and collisionObject are not looked at.
        TimeLineEntry entry{timeline->name, {}};
        for (const MkGameEventCode& moment : timeline->moments)
            if (const auto index = Resolve(c, code, moment.code))
                entry.moments.push_back(TimeLineMomentEntry{moment.type, *index});
        timelines.push_back(std::move(entry));
    }
    return timelines;
}

// Room backgrounds, tiles and tilemap layers that name their background or tile set.
void ResolveBackgroundNames(MkGameContext& c, const MkGameRoom& room, RoomEntry& entry)
{
    // Write puts backgrounds and tile sets in one list, and a name may mean either, so the hints
    // draw on both.
    const auto resolve = [&](const MkGameBackgroundName& named) {
        const int32_t index = MkGameBackgroundIndex(c, named.name);
        if (index < 0) {
            const auto nameOf = [](const MkGameBackground& b) -> const auto&
            {
                return b.entry.name;
            };
            std::vector<std::string_view> known = NamesOf(c.backgrounds, nameOf);
            for (const std::string_view tileSet : NamesOf(c.tilesets, nameOf))
                known.push_back(tileSet);
            c.Error(named.path,
                    "no background or tile set is named '" + named.name + "'" + MkGameDidYouMean(named.name, known));
        }
        return index;
    };
    const auto resolveSequence = [&](const std::string& name, const std::string& path) {
        const int32_t index = MkGameSequenceIndex(c, name);
        if (index < 0) {
            c.Error(path, "no sequence is named '" + name + "'" + MkGameDidYouMean(name, MkGameSequenceNames(c)));
        }
        return index;
    };
    // The slots are positions in the entry's own lists, so this has to run while those lists are
    // as they were read. Records for layers and sequences need the optional lists to be present.
    for (const MkGameBackgroundName& named : room.backgroundNames)
        entry.backgrounds[named.slot].index = resolve(named);
    for (const MkGameBackgroundName& named : room.tileBackgroundNames)
        entry.tiles[named.slot].background = resolve(named);
    for (const MkGameBackgroundName& named : room.tileSetNames)
        (*entry.layers)[named.slot].tileSet = resolve(named);
    for (const MkGameSequenceElementName& named : room.sequenceNames)
        (*(*entry.layers)[named.layer].sequences)[named.element].sequence = resolveSequence(named.name, named.path);
    for (const MkGameSequenceListName& named : room.sequenceListNames)
        (*entry.sequences)[named.slot] = resolveSequence(named.name, named.path);
}

// Rooms with their objects and code resolved; instances without an id take the ids after the
// settings' last instance id, which then covers every id given.
std::vector<std::optional<RoomEntry>> ResolveRooms(MkGameContext& c, const CodeTable& code)
{
    std::vector<std::optional<RoomEntry>> rooms;
    // Wider than the 32-bit ids, so counting on from a large one does not overflow here.
    int64_t lastId = c.settings.lastInstanceId;
    for (const auto& room : c.rooms) {
        if (!room) {
            rooms.emplace_back();
            continue;
        }
        RoomEntry entry = room->entry;
        ResolveBackgroundNames(c, *room, entry);
        if (room->creationCode)
            if (const auto index = Resolve(c, code, *room->creationCode))
                entry.creationCode = static_cast<int32_t>(*index);
        for (const MkGameRoomInstance& instance : room->instances) {
            RoomInstanceEntry placed = instance.entry;
            if (instance.objectName) {
                placed.object = ObjectIndex(c, *instance.objectName);
                if (placed.object < 0)
                    c.Error(instance.path + ".object", NoObjectNamed(c, *instance.objectName));
            }
            if (instance.creationCode)
                if (const auto index = Resolve(c, code, *instance.creationCode))
                    placed.creationCode = static_cast<int32_t>(*index);
            // With a last id of 100000, an instance without an id gets 100001. One that gives
            // 100010 raises the mark, and the next without an id gets 100011. The count runs on
            // from room to room.
            if (!instance.idGiven)
                placed.id = static_cast<int32_t>(++lastId);
            lastId = std::max<int64_t>(lastId, placed.id);
            entry.instances.push_back(placed);
            // The layer lists its instances by id, so this needs the final id from above. The
            // first layer of type 2 with the name takes the instance; a layer of another type does
            // not count even if its name matches, and the hints leave such layers out too.
            if (instance.layer) {
                RoomLayerEntry* found = nullptr;
                if (entry.layers)
                    for (RoomLayerEntry& layer : *entry.layers)
                        if (!found && layer.type == 2 && layer.name == instance.layer)
                            found = &layer;
                if (found != nullptr) {
                    found->instances.push_back(placed.id);
                } else {
                    std::vector<std::string_view> layers;
                    if (entry.layers)
                        for (const RoomLayerEntry& layer : *entry.layers)
                            if (layer.type == 2)
                                MkGameAddName(layers, layer.name);
                    c.Error(instance.path + ".layer", "the room has no instance layer named '" + *instance.layer + "'" +
                                                          MkGameDidYouMean(*instance.layer, layers));
                }
            }
        }
        rooms.push_back(std::move(entry));
    }
    // Write passes these settings to WriteGeneralSettings, so the rooms have to be resolved before
    // it runs.
    c.settings.lastInstanceId = static_cast<uint32_t>(lastId);
    return rooms;
}

// The room order names the rooms the game plays, the first being where it starts: with rooms it
// may not be empty, and every entry must be a room of the description.
void CheckRoomOrder(MkGameContext& c)
{
    const std::vector<uint32_t>& order = c.settings.roomOrder;
    const std::string path = "settings.rooms";
    if (order.empty() && !c.rooms.empty() && !c.roomOrderGiven)
        c.Error(path, "the room order is empty: list the room indices to play, the first room first");
    // An index within range may still point at an empty slot, which is no room either. The range
    // is tested first so that the slot is not read past the end.
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i] >= c.rooms.size() || !c.rooms[order[i]])
            c.Error(JsonElement(path, i), "room " + std::to_string(order[i]) + " is not one of the " +
                                              std::to_string(c.rooms.size()) + " rooms");
}

// A file being written takes this name beside its own until the whole build has succeeded: a
// build that fails half-way leaves the files it replaces as they were.
std::string PartialPath(const std::string& path)
{
    return path + ".partial";
}

// Lays the builder's file out into the partial file of path, piece by piece; its size. Throws when
// the file cannot be written.
uint64_t FinishInto(GameFileBuilder& builder, const std::string& path)
{
    // Cleared so that the message cannot give the reason of some earlier failure. If errno is
    // still 0 when the stream fails, the message says "write failed".
    errno = 0;
    std::ofstream out(PartialPath(path), std::ios::binary | std::ios::trunc);
    const auto failed = [&path] {
        const int error = errno;
        return std::runtime_error("cannot write " + path + " (" + (error != 0 ? std::strerror(error) : "write failed") +
                                  ")");
    };
    if (!out)
        throw failed();
    uint64_t size = 0;
    // The builder hands the file over in pieces, which go straight to the stream. A failed write
    // leaves the stream in a failed state and later writes then do nothing, so the one test after
    // the loop of pieces catches a failure in any of them.
    builder.Finish([&](std::span<const uint8_t> piece) {
        out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
        size += piece.size();
    });
    if (!out.flush())
        throw failed();
    return size;
}

// Writes the chunks of a description that has no errors.
void Write(MkGameContext& c, CodeTable& code, const std::vector<std::optional<ScriptEntry>>& scripts,
           const std::vector<uint32_t>& globalInit, const std::vector<uint32_t>& gameEnd,
           const std::vector<std::optional<ObjectEntry>>& objects,
           const std::vector<std::optional<TimeLineEntry>>& timelines,
           const std::vector<std::optional<SequenceEntry>>& sequences,
           const std::vector<std::optional<RoomEntry>>& rooms, MkGameOutput& output)
{
    // Chunks in the order the engine's own files have them; "TPAG" before "TXTR", "GEN8" before "VARI".
    GameFileBuilder b;
    WriteGeneralSettings(b, c.settings);
    WriteOptions(b, c.options);
    if (c.languages)
        WriteLanguages(b, *c.languages);
    if (!c.extensions.empty())
        WriteExtensions(b, c.extensions);
    // Sprite frames and fonts go on pages after the described ones, with their entries after the
    // described ones.
    std::vector<TexturePageRecord> pages = c.textures.value_or(std::vector<TexturePageRecord>());
    // pages and entries grow through the sprite, background and font steps and are written near
    // the end. The described entries go in first, so entry i of the description has label i, which
    // the embedded images below rely on.
    TexturePageEntries entries;
    for (const TexturePageEntryRecord& entry : c.textureEntries)
        entries.Add(b, entry);
    if (!c.sprites.empty()) {
        SpriteSheet sheet{pages, entries, b};
        std::vector<std::optional<SpriteEntry>> sprites;
        for (const std::optional<MkGameSprite>& sprite : c.sprites) {
            if (!sprite) {
                sprites.emplace_back();
                continue;
            }
            SpriteEntry entry = sprite->entry;
            if (!sprite->vector)
                sheet.Fill(entry, sprite->frames, sprite->shape, sprite->separateMasks, sprite->manualBox);
            sprites.push_back(std::move(entry));
        }
        WriteSprites(b, sprites, c.settings.majorVersion >= 2);
    }
    // Background and tile-set images follow the sprites' pages.
    if (!c.backgrounds.empty() || !c.tilesets.empty()) {
        BackgroundSheet sheet{pages, entries, b};
        std::vector<std::optional<BackgroundEntry>> backgrounds;
        // Both kinds go into one list, backgrounds first, so with three background slots the first
        // tile set has index 3. Empty slots count as well.
        for (const auto* list : {&c.backgrounds, &c.tilesets})
            for (const std::optional<MkGameBackground>& background : *list) {
                if (!background) {
                    backgrounds.emplace_back();
                    continue;
                }
                BackgroundEntry entry = background->entry;
                if (background->image)
                    sheet.Fill(entry, *background->image, background->trim);
                backgrounds.push_back(std::move(entry));
            }
        WriteBackgrounds(b, backgrounds);
    }
    WriteScripts(b, scripts);
    WriteCodeList(b, "GLOB", globalInit);
    if (c.gameEnd)
        WriteCodeList(b, "ZVEN", gameEnd);
    if (!c.paths.empty())
        WritePaths(b, c.paths);
    // The groups before the sounds' data: which sounds the game file's data holds depends on them.
    if (!c.sounds.empty())
        WriteSounds(b, c.sounds);
    if (!c.audioGroups.empty())
        WriteAudioGroups(b, c.audioGroups);
    if (!c.sounds.empty())
        WriteAudioData(b, c.audioData);
    // Starts at 1, so the first side file is audiogroup1.dat. Each group is laid out by a builder
    // of its own, and its bytes go into output.sideFiles, which MkGameBuild itself does not write
    // to disk.
    for (size_t g = 1; g < c.groupAudioData.size(); ++g) {
        GameFileBuilder group;
        WriteAudioData(group, c.groupAudioData[g]);
        output.sideFiles.emplace_back("audiogroup" + std::to_string(g) + ".dat", group.Finish().bytes);
    }
    for (const auto& file : c.streamedFiles)
        output.sideFiles.push_back(file);
    if (!c.shaders.empty())
        WriteShaders(b, c.shaders);
    // Each font's page and entry follow those of the sprites.
    if (!c.fonts.empty()) {
        std::vector<std::optional<FontRecordEntry>> fonts;
        for (const std::optional<MkGameFont>& font : c.fonts) {
            if (!font) {
                fonts.emplace_back();
                continue;
            }
            const RenderedFont& page = font->rendered;
            TexturePageEntryRecord entry;
            entry.width = entry.cropWidth = entry.fullWidth = static_cast<int16_t>(page.width);
            entry.height = entry.cropHeight = entry.fullHeight = static_cast<int16_t>(page.height);
            // Taken before the page is added: with three pages there already, the entry names page
            // 3, which is the one pushed on the next line.
            entry.page = static_cast<int16_t>(pages.size());
            pages.push_back({0, 0, RawPageBlob(page.width, page.height, page.texels), false, std::nullopt});
            fonts.push_back(font->record);
            fonts.back()->entry = entries.Add(b, entry);
        }
        WriteFonts(b, fonts, c.settings.formatVersion);
    }
    if (!c.timelines.empty())
        WriteTimeLines(b, timelines);
    if (!c.objects.empty())
        WriteObjects(b, objects, c.settings.formatVersion);
    if (!c.effects.empty())
        WriteEffects(b, c.effects);
    // Curves before sequences: the curves that tracks embed take the table slots after them.
    if (!c.curves.empty())
        WriteAnimCurves(b, c.curves);
    if (!sequences.empty())
        WriteSequences(b, sequences);
    if (!c.rooms.empty())
        WriteRooms(b, rooms);
    if (c.tags) {
        std::vector<std::string> names;
        std::vector<TagAssetEntry> assets;
        for (const MkGameTagAsset& asset : *c.tags) {
            int32_t index = asset.index;
            if (asset.objectName)
                index = ObjectIndex(c, *asset.objectName);
            if (asset.roomName)
                for (size_t r = 0; r < c.rooms.size(); ++r)
                    if (c.rooms[r] && c.rooms[r]->entry.name == *asset.roomName)
                        index = static_cast<int32_t>(r);
            if (index < 0) {
                c.Error(asset.path, "the asset of these tags does not exist");
                continue;
            }
            TagAssetEntry& entry = assets.emplace_back();
            // The type fills the top byte and the index the low 24 bits: type 1 with index 5 gives
            // 0x01000005.
            entry.key = (static_cast<uint32_t>(asset.type) << 24) | (static_cast<uint32_t>(index) & 0xFFFFFFu);
            for (const std::string& tag : asset.tags) {
                // Each tag name is stored once, and assets refer to it by position. For a new name
                // the search ends at names.end(), so the difference is the position the name is
                // about to take. It must be computed before push_back, which can move the vector's
                // contents and make the iterator invalid.
                const auto at = std::find(names.begin(), names.end(), tag);
                entry.tags.push_back(static_cast<size_t>(at - names.begin()));
                if (at == names.end())
                    names.push_back(tag);
            }
        }
        WriteTags(b, names, assets);
    }
    // The steps for these lists can add texture entries and pages. The two chunks are written far
    // apart, but under this one flag, so that they appear together or not at all.
    const bool textures = c.textures || !c.textureEntries.empty() || !c.sprites.empty() || !c.fonts.empty() ||
                          !c.backgrounds.empty() || !c.tilesets.empty();
    if (!c.embeddedImages.empty()) {
        // A negative entry means an image without a texture entry. The others were checked in
        // MkGameBuild to lie among the described entries, so the label they index exists.
        std::vector<EmbeddedImageRecord> images;
        for (const MkGameEmbeddedImage& image : c.embeddedImages)
            images.push_back({image.name, image.entry >= 0
                                              ? std::optional(entries.labels[static_cast<size_t>(image.entry)])
                                              : std::nullopt});
        WriteEmbeddedImages(b, images);
    }
    if (textures)
        WriteTexturePageEntries(b, entries);
    if (!c.textureGroups.empty())
        WriteTextureGroups(b, c.textureGroups);
    WriteCode(b, code);
    WriteVariables(b, code);
    WriteFunctions(b, code);
    b.StringChunk();
    if (textures)
        WriteTexturePages(b, pages);
    if (c.features)
        WriteFeatures(b, *c.features);
    output.gameSize = FinishInto(b, output.gamePath);
}

// Writes the debug symbols first, then lets go of what only they need, so that the code's texts
// and line records are not held while the game file is laid out.
void WriteDebugSymbolsOf(CodeTable& code, MkGameOutput& output)
{
    GameFileBuilder debug;
    WriteDebugSymbols(debug, DebugSymbolsOf(code));
    FinishInto(debug, output.debugPath);
    code.ForgetDebugInfo();
    // The texts lay among smaller blocks that stay: the pages they freed go back to the system,
    // which the game file's chunks then take again.
    malloc_trim(0);
}
} // namespace

// Builds the game in folder into output.gamePath, with the debug symbols at output.debugPath if
// they are asked for. Errors are added to the caller's list and the result is then false; entries
// that were in the list before do not count against this build. A given format replaces the format
// version from the settings.
bool MkGameBuild(const std::string& folder, MkGameOutput& output, std::vector<std::string>& errors,
                 std::optional<uint8_t> format)
{
    const size_t errorsBefore = errors.size();
    const std::string descriptionPath = folder + "/" + kDescription;
    std::string text;
    errno = 0;
    if (!MkGameReadFile(descriptionPath, text)) {
        // Saved at once, because the file system checks below can change errno. They replace the
        // plain reason when a missing folder or a missing description explains the failure better.
        const int error = errno;
        std::error_code ignored;
        std::string why = error != 0 ? std::strerror(error) : "a read failed";
        if (!std::filesystem::is_directory(folder, ignored))
            why = "there is no folder " + folder;
        else if (!std::filesystem::exists(descriptionPath, ignored))
            why =
                "a game folder holds a " + std::string(kDescription) + "; tools/mkgame/TUTORIAL.md writes a first one";
        errors.push_back(descriptionPath + ": cannot read the game description (" + why + ")");
        return false;
    }
    JsonDocument document;
    std::string parseError;
    int parseLine = 0;
    if (!document.Parse(text, parseError, parseLine)) {
        errors.push_back(descriptionPath + ":" + std::to_string(parseLine) + ": " + parseError);
        return false;
    }
    MkGameContext c(folder, descriptionPath, document, errors);
    json_object* root = document.Root();
    if (!json_object_is_type(root, json_type_object)) {
        c.Error("", "the description is not a JSON object");
        return false;
    }
    // json-c goes through the keys in the order the description lists them, not in the order of
    // kSections, so a reader cannot count on another section having been read. An unknown key is
    // reported and the rest are still read.
    json_object_object_foreach(root, key, value)
    {
        const Section* section = nullptr;
        std::string known;
        for (const Section& s : kSections) {
            if (key == std::string_view(s.key))
                section = &s;
            known += (known.empty() ? "" : ", ") + std::string(s.key);
        }
        if (section == nullptr)
            c.Error(key, "unknown section '" + std::string(key) + "' (known: " + known + ")");
        else
            section->read(c, value, key);
    }

    // Comes after the sections, so that it wins over the settings, and before the code table,
    // whose form depends on it: 14 gives the older bytecode and 15 the newer.
    if (format)
        c.settings.formatVersion = *format;
    CodeTable code(c.settings.formatVersion >= 15 ? ZasmForm::Newer : ZasmForm::Older);
    code.globalCount = c.globalCount;
    code.instanceCount = c.instanceCount;
    code.localSlotCount = c.localSlotCount;
    const MkGameEntryFiles entryFiles = AssembleCode(c, code);
    // The check of calls also needs codeComplete: if a file failed, a call to an entry in it could
    // not be told from a call to one that does not exist.
    if (c.verify) {
        MkGameVerifyCode(c, code, entryFiles);
        if (c.codeComplete)
            MkGameCheckCalls(c, code, entryFiles);
    }
    // The steps from here to the checks run even after errors, so that one build reports as many
    // problems as it can.
    const auto scripts = ResolveScripts(c, code);
    const auto globalInit = ResolveList(c, code, c.globalInit);
    const auto gameEnd = c.gameEnd ? ResolveList(c, code, *c.gameEnd) : std::vector<uint32_t>();
    const auto objects = ResolveObjects(c, code);
    const auto timelines = ResolveTimeLines(c, code);
    const auto sequences = MkGameResolveSequences(c);
    const auto rooms = ResolveRooms(c, code);
    CheckRoomOrder(c);
    const size_t pages = c.textures ? c.textures->size() : 0;
    // The cast turns a negative page into a huge number, so the one comparison refuses that as
    // well. Without textures in the description the limit is 0 and each described entry is an
    // error.
    for (size_t i = 0; i < c.textureEntries.size(); ++i)
        if (static_cast<size_t>(c.textureEntries[i].page) >= pages)
            c.Error(JsonMember(JsonElement(c.textureEntriesPath, i), "page"),
                    "page " + std::to_string(c.textureEntries[i].page) + " is not one of the " + std::to_string(pages) +
                        " textures");
    // Compared as signed numbers, so a negative entry passes; Write takes it as no entry.
    for (size_t i = 0; i < c.embeddedImages.size(); ++i)
        if (c.embeddedImages[i].entry >= static_cast<int32_t>(c.textureEntries.size()))
            c.Error(JsonMember(JsonElement(c.embeddedImagesPath, i), "entry"),
                    "entry " + std::to_string(c.embeddedImages[i].entry) + " is not one of the " +
                        std::to_string(c.textureEntries.size()) + " texture entries");
    // Past this point the results are written as they are, and the 0 or -1 left by a failed lookup
    // would pass for a real index.
    if (errors.size() != errorsBefore)
        return false;
    // Only the engine's mixer plays a game file's sounds, and only a game that asks for it has one.
    const bool anySound = std::any_of(c.sounds.begin(), c.sounds.end(), [](const auto& s) { return s.has_value(); });
    if (anySound && (c.options.flags & OptionFlag::AudioGroups) == 0)
        output.notes.push_back(descriptionPath + ":" + std::to_string(document.LineOf("sounds")) +
                               ": sounds: note: no sound plays without \"options\": {\"flags\": [\"audioGroups\"]}");

    std::vector<std::string> written = {output.gamePath};
    if (c.debugSymbols)
        written.push_back(output.debugPath);
    try {
        if (c.debugSymbols)
            WriteDebugSymbolsOf(code, output);
        Write(c, code, scripts, globalInit, gameEnd, objects, timelines, sequences, rooms, output);
        // Runs after each file in the list has been written in full. Until then the names the
        // caller gave still belong to the previous build's files.
        for (const std::string& path : written)
            std::filesystem::rename(PartialPath(path), path);
    } catch (const std::exception& error) {
        // This form of remove reports through the error code instead of throwing, and a partial
        // file that was not made yet is no failure. The clean-up thus goes through the whole list,
        // and the error reported is the one that stopped the build.
        for (const std::string& path : written) {
            std::error_code ignored;
            std::filesystem::remove(PartialPath(path), ignored);
        }
        errors.push_back(folder + ": " + error.what());
        return false;
    }
    return true;
}
