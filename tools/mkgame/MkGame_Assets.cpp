// Asset names in code: "push.i snd_beep" pushes the sound's index.
#include "MkGame.h"
#include "MkGame_Suggest.h"

#include <json-c/json.h>

int32_t MkGameBackgroundIndex(const MkGameContext& c, std::string_view name)
{
    size_t index = 0;
    for (const auto* list : {&c.backgrounds, &c.tilesets})
        for (const std::optional<MkGameBackground>& background : *list) {
            if (background && background->entry.name == name)
                return static_cast<int32_t>(index);
            ++index;
        }
    return -1;
}

std::optional<int64_t> MkGameAssetIndex(const MkGameContext& c, std::string_view name)
{
    const int32_t indices[] = {
        MkGameIndexByName(c.sounds, name, [](const SoundEntry& s) { return s.name; }),
        MkGameIndexByName(c.sprites, name, [](const MkGameSprite& s) { return s.entry.name; }),
        MkGameIndexByName(c.objects, name, [](const MkGameObject& o) { return o.entry.name; }),
        MkGameIndexByName(c.rooms, name, [](const MkGameRoom& r) { return r.entry.name; }),
        MkGameIndexByName(c.fonts, name, [](const MkGameFont& f) { return f.record.name; }),
        MkGameIndexByName(c.paths, name, [](const PathEntry& p) { return p.name; }),
        MkGameCurveIndex(c, std::string(name)),
        MkGameIndexByName(c.shaders, name, [](const ShaderEntry& s) { return s.name; }),
        MkGameIndexByName(c.timelines, name, [](const MkGameTimeLine& t) { return t.name; }),
        MkGameSequenceIndex(c, std::string(name)),
        MkGameBackgroundIndex(c, name),
    };
    for (const int32_t index : indices)
        if (index >= 0)
            return index;
    return std::nullopt;
}

std::vector<std::string_view> MkGameAssetNames(const MkGameContext& c)
{
    std::vector<std::string_view> names;
    const auto add = [&names](const auto& items, auto nameOf) {
        for (const auto& item : items)
            if (item)
                MkGameAddName(names, nameOf(*item));
    };
    add(
        c.sounds, [](const SoundEntry& s) -> const auto& { return s.name; });
    add(
        c.sprites, [](const MkGameSprite& s) -> const auto& { return s.entry.name; });
    add(
        c.objects, [](const MkGameObject& o) -> const auto& { return o.entry.name; });
    add(
        c.rooms, [](const MkGameRoom& r) -> const auto& { return r.entry.name; });
    add(
        c.fonts, [](const MkGameFont& f) -> const auto& { return f.record.name; });
    add(
        c.paths, [](const PathEntry& p) -> const auto& { return p.name; });
    add(
        c.curves, [](const AnimCurveEntry& a) -> const auto& { return a.name; });
    add(
        c.shaders, [](const ShaderEntry& s) -> const auto& { return s.name; });
    add(
        c.timelines, [](const MkGameTimeLine& t) -> const auto& { return t.name; });
    add(
        c.backgrounds, [](const MkGameBackground& b) -> const auto& { return b.entry.name; });
    add(
        c.tilesets, [](const MkGameBackground& b) -> const auto& { return b.entry.name; });
    for (const std::string_view name : MkGameSequenceNames(c))
        names.push_back(name);
    return names;
}

std::vector<std::string_view> MkGameSequenceNames(const MkGameContext& c)
{
    std::vector<std::string_view> names;
    if (c.sequenceList != nullptr)
        for (size_t i = 0; i < json_object_array_length(c.sequenceList); ++i) {
            json_object* item = JsonAt(c.sequenceList, i);
            json_object* name = json_object_is_type(item, json_type_object) ? JsonGet(item, "name") : nullptr;
            if (json_object_is_type(name, json_type_string))
                names.emplace_back(json_object_get_string(name));
        }
    return names;
}
