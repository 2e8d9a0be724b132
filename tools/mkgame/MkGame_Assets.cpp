// Asset names in code: "push.i snd_beep" pushes the sound's index. One walk over the named assets
// serves both the lookup of a name and the hints at a name that matched none.
#include "MkGame.h"
#include "MkGame_Suggest.h"

#include <json-c/json.h>

namespace {
const std::string* NameText(const std::string& name)
{
    return &name;
}
const std::string* NameText(const std::optional<std::string>& name)
{
    return name ? &*name : nullptr;
}

// Hands each item of the list that has a name, with its index (counted from `first`), to visit
// until visit answers true; true when it did.
template <typename Item, typename Name, typename Visit>
bool VisitNamed(const std::vector<std::optional<Item>>& items, Name nameOf, Visit& visit, size_t first = 0)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i])
            if (const std::string* name = NameText(nameOf(*items[i]));
                name != nullptr && visit(std::string_view(*name), static_cast<int32_t>(first + i)))
                return true;
    return false;
}

// The background table: the backgrounds, then the tile sets.
template <typename Visit> bool VisitBackgrounds(const MkGameContext& c, Visit& visit)
{
    const auto nameOf = [](const MkGameBackground& b) -> const auto&
    {
        return b.entry.name;
    };
    return VisitNamed(c.backgrounds, nameOf, visit) || VisitNamed(c.tilesets, nameOf, visit, c.backgrounds.size());
}

// The sequences of the description that have a name, by their place in its list.
template <typename Visit> bool VisitSequences(const MkGameContext& c, Visit& visit)
{
    if (c.sequenceList != nullptr)
        for (size_t i = 0; i < json_object_array_length(c.sequenceList); ++i) {
            json_object* item = JsonAt(c.sequenceList, i);
            json_object* name = json_object_is_type(item, json_type_object) ? JsonGet(item, "name") : nullptr;
            if (json_object_is_type(name, json_type_string) &&
                visit(std::string_view(json_object_get_string(name)), static_cast<int32_t>(i)))
                return true;
        }
    return false;
}

// Every asset kind that code refers to by index, in the order a name is looked up in: the first
// kind that has the name gives its index.
template <typename Visit> bool VisitAssets(const MkGameContext& c, Visit& visit)
{
    return VisitNamed(
               c.sounds, [](const SoundEntry& s) -> const auto& { return s.name; }, visit) ||
           VisitNamed(
               c.sprites, [](const MkGameSprite& s) -> const auto& { return s.entry.name; }, visit) ||
           VisitNamed(
               c.objects, [](const MkGameObject& o) -> const auto& { return o.entry.name; }, visit) ||
           VisitNamed(
               c.rooms, [](const MkGameRoom& r) -> const auto& { return r.entry.name; }, visit) ||
           VisitNamed(
               c.fonts, [](const MkGameFont& f) -> const auto& { return f.record.name; }, visit) ||
           VisitNamed(
               c.paths, [](const PathEntry& p) -> const auto& { return p.name; }, visit) ||
           VisitNamed(
               c.curves, [](const AnimCurveEntry& a) -> const auto& { return a.name; }, visit) ||
           VisitNamed(
               c.shaders, [](const ShaderEntry& s) -> const auto& { return s.name; }, visit) ||
           VisitNamed(
               c.timelines, [](const MkGameTimeLine& t) -> const auto& { return t.name; }, visit) ||
           VisitSequences(c, visit) || VisitBackgrounds(c, visit);
}

// The index of the first thing the walk hands over under the name, or -1.
template <typename Walk> int32_t FirstIndexNamed(std::string_view name, Walk walk)
{
    int32_t found = -1;
    auto visit = [name, &found](std::string_view candidate, int32_t index) {
        if (candidate != name)
            return false;
        found = index;
        return true;
    };
    walk(visit);
    return found;
}

// Every name the walk hands over.
template <typename Walk> std::vector<std::string_view> NamesWalked(Walk walk)
{
    std::vector<std::string_view> names;
    auto visit = [&names](std::string_view name, int32_t) {
        names.push_back(name);
        return false;
    };
    walk(visit);
    return names;
}
} // namespace

int32_t MkGameBackgroundIndex(const MkGameContext& c, std::string_view name)
{
    return FirstIndexNamed(name, [&c](auto& visit) { return VisitBackgrounds(c, visit); });
}

std::optional<int64_t> MkGameAssetIndex(const MkGameContext& c, std::string_view name)
{
    const int32_t index = FirstIndexNamed(name, [&c](auto& visit) { return VisitAssets(c, visit); });
    return index >= 0 ? std::optional<int64_t>(index) : std::nullopt;
}

std::vector<std::string_view> MkGameAssetNames(const MkGameContext& c)
{
    return NamesWalked([&c](auto& visit) { return VisitAssets(c, visit); });
}

int32_t MkGameSequenceIndex(const MkGameContext& c, const std::string& name)
{
    return FirstIndexNamed(name, [&c](auto& visit) { return VisitSequences(c, visit); });
}

std::vector<std::string_view> MkGameSequenceNames(const MkGameContext& c)
{
    return NamesWalked([&c](auto& visit) { return VisitSequences(c, visit); });
}
