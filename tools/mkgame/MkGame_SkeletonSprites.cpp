// Skeleton sprites of a description: the skeleton's JSON and atlas files and its page images
// become the sprite's skeletal block.

#include "MkGame.h"

#include "support/GameFileBuilder_Skeleton.h"
#include "support/GameFileBuilder_Texture.h"

#include <json-c/json.h>

// The sprite is written only after the files, the version and the pages have all been read, so a
// false return leaves it as the caller passed it.
bool MkGameReadSkeletonSprite(MkGameContext& c, json_object* item, const std::string& at, MkGameSprite& sprite)
{
    if (!JsonCheckObject(c, item, at, {"json", "atlas", "pages", "version"}))
        return false;
    std::string texts[2];
    const char* keys[2] = {"json", "atlas"};
    for (int i = 0; i < 2; ++i) {
        std::string file;
        json_object* value = JsonGet(item, keys[i]);
        if (value == nullptr || !JsonText(c, value, JsonMember(at, keys[i]), file)) {
            // Only a missing member is reported here; for one that is present, JsonText has
            // already been given the path.
            if (value == nullptr)
                c.Error(at, std::string("needs a \"") + keys[i] + "\" file");
            return false;
        }
        if (!MkGameReadFile(c.folder + "/" + file, texts[i])) {
            c.Error(JsonMember(at, keys[i]), "cannot read '" + file + "'");
            return false;
        }
    }
    int64_t version = 3;
    if (json_object* value = JsonGet(item, "version");
        value != nullptr && !JsonInteger(c, value, JsonMember(at, "version"), 0, 3, version))
        return false;
    std::vector<SkeletonBlockPage> pages;
    json_object* list = JsonGet(item, "pages");
    size_t count = 0;
    if (list != nullptr && !JsonArray(c, list, JsonMember(at, "pages"), count))
        return false;
    // A missing "pages" leaves count at 0 and so fails here too, while versions 2 and 3 go on with
    // no page at all.
    if (version <= 1 && count != 1) {
        c.Error(JsonMember(at, "pages"), "versions 0 and 1 hold exactly one page");
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        SpriteFrameImage image;
        if (!MkGameReadFrame(c, json_object_array_get_idx(list, i), JsonElement(JsonMember(at, "pages"), i), image))
            return false;
        pages.push_back({uint32_t(image.width), uint32_t(image.height),
                         RawPageBlob(uint32_t(image.width), uint32_t(image.height), image.pixels)});
    }
    SpriteEntry& e = sprite.entry;
    // MkGameReadSprites reads "extended" before it calls this method, so a number given there
    // stays, even 0; only an absent one becomes 1.
    e.extendedVersion = e.extendedVersion.value_or(1);
    e.type = 2;
    e.width = e.height = 1;
    e.bboxLeft = e.bboxTop = e.bboxRight = e.bboxBottom = 0;
    e.frames.clear();
    // The order of keys above decides which text is which: texts[0] is the JSON and texts[1] the
    // atlas.
    e.body = SkeletonSpriteBody(uint32_t(version), texts[0], texts[1], pages);
    sprite.vector = true;
    return true;
}
