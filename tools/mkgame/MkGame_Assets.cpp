// Asset names in code: "push.i snd_beep" pushes the sound's index.
#include "MkGame.h"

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
