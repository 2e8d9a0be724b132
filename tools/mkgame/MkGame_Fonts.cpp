// The "fonts" section: fonts rendered from font files into texture pages while the game is built.

#include "MkGame.h"

#include <json-c/json.h>

namespace {
// Reads an optional integer, leaving the field's default when the key is missing or the value is
// refused. The caller picks limits that fit the field, as the cast does no check of its own.
template <typename T>
void Integer(MkGameContext& c, json_object* item, const std::string& at, const char* key, T& field, int64_t low,
             int64_t high)
{
    int64_t value = 0;
    if (json_object* v = JsonGet(item, key); v != nullptr && JsonInteger(c, v, JsonMember(at, key), low, high, value))
        field = static_cast<T>(value);
}

// Parsed as double and narrowed to the float that the font structures hold; no range is applied.
void Number(MkGameContext& c, json_object* item, const std::string& at, const char* key, float& field)
{
    double value = 0;
    if (json_object* v = JsonGet(item, key); v != nullptr && JsonNumber(c, v, JsonMember(at, key), value))
        field = static_cast<float>(value);
}

void Bool(MkGameContext& c, json_object* item, const std::string& at, const char* key, bool& field)
{
    if (json_object* v = JsonGet(item, key))
        JsonBool(c, v, JsonMember(at, key), field);
}
} // namespace

void MkGameReadFonts(MkGameContext& c, json_object* value, const std::string& path)
{
    NamedItems(c, value, path, c.fonts, [&](json_object* item, const std::string& at) {
        if (!JsonCheckObject(c, item, at,
                             {"name", "file", "size", "bold", "italic", "first", "last", "antialias", "extra",
                              "charset", "scaleX", "scaleY", "ascenderOffset", "pageWidth"}))
            return;
        FontRenderRequest request;
        std::string name, file;
        // A missing key and an unreadable value both end here with the name left empty. Reading
        // goes on, so a font lacking both "name" and "file" reports both at once.
        if (json_object* v = JsonGet(item, "name"); v == nullptr || !JsonText(c, v, JsonMember(at, "name"), name))
            c.Error(at, "needs a \"name\"");
        if (json_object* v = JsonGet(item, "file"); v == nullptr || !JsonText(c, v, JsonMember(at, "file"), file))
            c.Error(at, "needs a \"file\"");
        Number(c, item, at, "size", request.size);
        // Both ends of the character range, like the extra characters below, are limited to 16-bit
        // codes.
        Integer(c, item, at, "first", request.first, 0, 0xFFFF);
        Integer(c, item, at, "last", request.last, 0, 0xFFFF);
        Bool(c, item, at, "antialias", request.antialias);
        Integer(c, item, at, "pageWidth", request.pageWidth, 16, 8192);
        if (json_object* extra = JsonGet(item, "extra")) {
            size_t count = 0;
            if (JsonArray(c, extra, JsonMember(at, "extra"), count))
                for (size_t k = 0; k < count; ++k) {
                    // A refused code is left out of the list, and the ones after it are still
                    // read.
                    int64_t code = 0;
                    if (JsonInteger(c, json_object_array_get_idx(extra, k), JsonElement(JsonMember(at, "extra"), k), 0,
                                    0xFFFF, code))
                        request.extra.push_back(static_cast<uint32_t>(code));
                }
        }
        // Placed after the other settings so that their errors are reported as well. An empty
        // string given for either key also stops here, before any rendering.
        if (name.empty() || file.empty())
            return;
        // A font file named relative to the game folder, or by its absolute path (the system fonts).
        request.file = file.starts_with('/') ? file : c.folder + "/" + file;
        MkGameFont font;
        std::string error;
        // Rendering happens during reading, so a font file that cannot be rendered is reported
        // against its "file" key, and no font is stored.
        if (!RenderFontPage(request, font.rendered, error)) {
            c.Error(JsonMember(at, "file"), error);
            return;
        }
        // The face name is the file name without folder and last extension: "fonts/Sans.ttf" gives
        // "Sans". The folder goes first so that a dot in it cannot cut the name. Without a slash
        // or a dot, that step keeps the whole text.
        const size_t slash = file.find_last_of('/');
        const std::string face = file.substr(slash == std::string::npos ? 0 : slash + 1);
        font.record = FontRecordFromRender(name, face.substr(0, face.find_last_of('.')), request, font.rendered, 0);
        font.record.entry.reset();
        // These overrides must follow FontRecordFromRender, whose result replaces the whole
        // record. The page is already rendered by now, so bold, italic and the scales change only
        // what the record says, not the glyph images.
        Bool(c, item, at, "bold", font.record.bold);
        Bool(c, item, at, "italic", font.record.italic);
        Integer(c, item, at, "charset", font.record.charset, 0, 255);
        Number(c, item, at, "scaleX", font.record.scaleX);
        Number(c, item, at, "scaleY", font.record.scaleY);
        Integer(c, item, at, "ascenderOffset", font.record.ascenderOffset, INT16_MIN, INT16_MAX);
        // The rendered page moves into the list along with its record, avoiding a copy of the
        // page.
        c.fonts.push_back(std::move(font));
    });
}
