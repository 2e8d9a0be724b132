// Fonts made at run time: a font file read whole, opened with FreeType, every character of its
// Unicode map given a glyph record (metrics and kerning) at once; images are rasterised into the
// glyph cache when a glyph is first looked up.

#include "Files/Font/Font_FreeType.h"
#include "Files/Font/Font_Main.h"

#include "Files/Base/Console.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/Support/LoadSave.h"
#include "Host/Font/FreeTypeLibrary.h"
#include "Platform/MemoryManager.h"

#include <ft2build.h>
#include <freetype/freetype.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {
// Null until the first successful start and again after FontFreeType_Done; a failed start also
// leaves it null, so the next font made from a file tries once more.
FT_Library s_library = nullptr;

// The largest size, positive or negative, a font is made at, in points: an em of 4096 pixels at 96
// dots an inch. Beyond it glyph images outgrow any page and soon FreeType's 26.6 size itself.
constexpr float kLargestSize = 3072.0f;

// 26.6 values become whole pixels, rounding up.
int32_t Pixels(FT_Pos value)
{
    // Adding 63 before the shift lifts any fraction to the next whole pixel: 64 gives 1, 65 gives
    // 2. Negative values move toward zero, so a kerning of -65 becomes -1 and one of -32 becomes
    // 0.
    return static_cast<int32_t>((value + 63) >> 6);
}

// Glyph record fields are 16 bits wide; a value beyond that range is held at its end instead of
// wrapping to the other sign.
int16_t Short(int32_t value)
{
    return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
}

// The whole file from the save area, the bundle or the system fonts; false when none has it.
bool ReadFontFile(const char* name, std::vector<uint8_t>& bytes)
{
    // The game's own file wins over a system font of the same name. The system folders are
    // searched just when no such game file exists, not when one exists but cannot be read.
    if (!LoadSave_GameFileExists(name))
        return Font_SystemFileExists(name) && Font_ReadSystemFile(name, bytes);
    int32_t size = 0;
    char* data = LoadSave_ReadGameFile(name, &size);
    if (data == nullptr)
        return false;
    // The bytes are copied because the loader's buffer has to go back to MemoryManager, while the
    // font keeps its own vector. A negative size counts as an empty file.
    bytes.assign(data, data + std::max(size, 0));
    MemoryManager::Free(data);
    return true;
}

// Record and kerning pairs share one zeroed allocation, the pairs following the record, so a
// single std::free releases both. CFontZV::Clear does that when the owner is EachRecord.
GlyphRecord* NewGlyph(const std::vector<KerningPair>& pairs)
{
    auto* glyph = static_cast<GlyphRecord*>(std::calloc(1, sizeof(GlyphRecord) + pairs.size() * sizeof(KerningPair)));
    // The count fits 16 bits because the file-name constructor holds the kerning range within 0 to
    // 255, which allows at most 256 pairs per glyph.
    glyph->kerningCount = static_cast<int16_t>(pairs.size());
    if (!pairs.empty())
        std::memcpy(glyph->Pairs(), pairs.data(), pairs.size() * sizeof(KerningPair));
    return glyph;
}
} // namespace

void FontFreeType_Init()
{
    // Called for each font made from a file, so a library that is already running is kept.
    if (s_library != nullptr)
        return;
    std::string reason;
    const host::FreeTypeFunctions* freeType = host::FreeTypeLoad(&reason);
    if (freeType == nullptr) {
        ErrorConsole->Output("Fonts cannot be made at run time: %s\n", reason.c_str());
        return;
    }
    if (const FT_Error error = freeType->Init_FreeType(&s_library); error != 0) {
        DebugConsole.Output("Error while initialising FreeType %d\n", error);
        // LoadFreeType judges the start by this handle alone, so a failure must leave it null.
        s_library = nullptr;
    }
}

// Must come after the last face is closed, since FreeType destroys the library's remaining faces
// with it. Font_Shutdown deletes the fonts first for that reason.
void FontFreeType_Done()
{
    if (s_library != nullptr)
        host::FreeType().Done_FreeType(s_library);
    s_library = nullptr;
}

void FontFreeType_DoneFace(void* face)
{
    host::FreeType().Done_Face(static_cast<FT_Face>(face));
}

// Reads the file, opens the face, sets its size, selects its character map and then builds the
// records, each step needing the one before. A failure is printed or passed up and sets m_valid to
// 0; Font_Add then deletes the font.
void CFontZV::LoadFreeType()
{
    // Written as a negated comparison so that NaN, for which any comparison is false, is refused
    // along with sizes that are too large.
    if (!(std::fabs(m_size) <= kLargestSize)) {
        DebugConsole.Output("FreeType :: font size %g is out of range for font file %s\n", m_size, m_name.c_str());
        m_valid = 0;
        return;
    }
    // FreeType does not copy a memory font: the face goes on reading m_fileBytes when glyphs are
    // rasterised later, so the vector must not be changed while the font is in use.
    if (!ReadFontFile(m_name.c_str(), m_fileBytes)) {
        DebugConsole.Output("FreeType :: unable to find font file %s\n", m_name.c_str());
        m_valid = 0;
        return;
    }
    FontFreeType_Init();
    FT_Face face = nullptr;
    // A library that did not start is turned into a FreeType error code, so one branch below
    // reports both cases.
    FT_Error error = s_library == nullptr ? FT_Err_Invalid_Library_Handle : 0;
    if (error == 0)
        error = host::FreeType().New_Memory_Face(s_library, m_fileBytes.data(),
                                                 static_cast<FT_Long>(m_fileBytes.size()), 0, &face);
    if (error != 0) {
        DebugConsole.Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", error, error,
                            m_name.c_str());
        m_valid = 0;
        return;
    }
    // Stored before the remaining steps, so that Clear closes the face even when one of them
    // fails.
    m_face = face;
    // A width of 0 means the same as the height. The size is in 1/64 points: 12 points become 768,
    // which at 96 dots an inch is an em of 16 pixels.
    if ((error = host::FreeType().Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(m_size * 64.0f), 96, 96)) != 0) {
        DebugConsole.Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", error, error);
        m_valid = 0;
        return;
    }
    // Both the walk in BuildFromFace and the index lookup in GlyphCache::Insert go through the
    // selected map, so their character codes agree.
    if ((error = host::FreeType().Select_Charmap(face, FT_ENCODING_UNICODE)) != 0) {
        DebugConsole.Output("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n", error,
                            error);
        m_valid = 0;
        return;
    }
    if (!BuildFromFace())
        m_valid = 0;
}

// Collects the codes, makes a record for each, sorts them and then sizes the cache. Nothing is
// rasterised here; the records get measurements that GlyphCache::Insert later replaces with those
// of the drawn image.
bool CFontZV::BuildFromFace()
{
    auto face = static_cast<FT_Face>(m_face);
    struct Code {
        FT_ULong code;
        FT_UInt index;
    };
    std::vector<Code> codes; // below 0x10000, in map order
    int32_t codesMet = 0;
    FT_UInt index = 0;
    for (FT_ULong code = host::FreeType().Get_First_Char(face, &index); index != 0;
         code = host::FreeType().Get_Next_Char(face, code, &index)) {
        // Codes of 0x10000 and above get no record, as ch holds 16 bits, but they still count
        // toward the page size and the number of cells.
        ++codesMet;
        if (code < 0x10000)
            codes.push_back({code, index});
    }
    const FT_Size_Metrics& size = face->size->metrics;
    // Set before the first record is stored, so that Clear frees them one by one even if a later
    // step fails.
    m_glyphOwner = Owner::EachRecord;

    // Entry 0: a space that is never rasterised.
    GlyphRecord* space = NewGlyph({});
    // x and y keep the zeros of calloc, where the records below get -1. The map may hold character
    // 32 too, in which case two records carry it.
    space->ch = 32;
    if (host::FreeType().Load_Glyph(face, host::FreeType().Get_Char_Index(face, 32), 0) == 0)
        space->shift = Short(Pixels(face->glyph->metrics.horiAdvance));
    m_glyphs.push_back(space);

    const bool kerning = FT_HAS_KERNING(face);
    std::vector<KerningPair> pairs;
    pairs.reserve(128);
    for (const Code& c : codes) {
        pairs.clear();
        // The inner loop runs over the codes again, so the range limits the work: with 0 to 255 it
        // makes at most 65,536 kerning calls.
        if (kerning && static_cast<int64_t>(c.code) >= m_first && static_cast<int64_t>(c.code) <= m_last)
            for (const Code& other : codes) {
                if (static_cast<int64_t>(other.code) < m_first || static_cast<int64_t>(other.code) > m_last)
                    continue;
                // The pair applies when the other character precedes this one.
                FT_Vector amount{};
                // FreeType takes the left glyph first, hence other before c. Pairs are added in
                // the ascending order of the map, which the binary search in FindKerning relies
                // on.
                if (host::FreeType().Get_Kerning(face, other.index, c.index, FT_KERNING_DEFAULT, &amount) == 0 &&
                    amount.x != 0)
                    pairs.push_back({static_cast<int16_t>(other.code), Short(Pixels(amount.x))});
            }
        GlyphRecord* glyph = NewGlyph(pairs);
        glyph->ch = static_cast<uint16_t>(c.code);
        // Marks the glyph as being in no cell, so its first Lookup has it rasterised.
        glyph->x = glyph->y = -1;
        if (host::FreeType().Load_Glyph(face, c.index, 0) == 0) {
            const FT_Glyph_Metrics& m = face->glyph->metrics;
            glyph->w = Short(Pixels(m.width));
            // The height runs from the top of the line to the bottom of the glyph. With an
            // ascender of 15 pixels, a glyph 13 high that rises 8 above the baseline gets 15 + 13
            // - 8 = 20.
            glyph->h = Short(Pixels(size.ascender + m.height - m.horiBearingY));
            glyph->shift = Short(Pixels(m.horiAdvance));
            glyph->offset = Short(Pixels(m.horiBearingX));
        }
        m_glyphs.push_back(glyph);
    }
    // Lookup searches by halves and needs ascending characters. The sort must also come before
    // m_cacheSlots is sized, since both vectors are addressed by the same index.
    std::stable_sort(m_glyphs.begin(), m_glyphs.end(),
                     [](const GlyphRecord* a, const GlyphRecord* b) { return a->ch < b->ch; });
    m_lineHeight = Pixels(size.height);

    // The page (font_texture_page_size): no larger than four cells per glyph, nor than the device takes.
    const int64_t cellArea = int64_t{Pixels(size.max_advance) + 4} * (Pixels(size.height) + 4);
    const int64_t wanted = 4 * int64_t{1 + codesMet};
    int32_t page = std::clamp(g_FontTexturePageSize, 16, GR_D3D_GetMaxTextureSize());
    // Halves the page while it would hold more cells than wanted. With cells of 16 by 20 and 99
    // codes, wanted is 400: a page of 2048 holds 13107, 1024 holds 3276, 512 holds 819, and 256,
    // holding 204, ends the loop.
    while (page > 16 && cellArea > 0 && int64_t{page} * page / cellArea > wanted)
        page /= 2;
    if (!m_cache.Init(page, page, face, 1 + codesMet))
        return false;
    // A filled vector is what tells Lookup that this font rasterises on demand; fonts with a
    // ready-made image leave it empty.
    m_cacheSlots.assign(m_glyphs.size(), nullptr);
    // The font takes over the texture here and frees it in FreeTexture; the cache merely forgets
    // its number.
    m_texture = m_cache.texture;
    m_edgeMargin = 0.0f;
    return true;
}

// The system fonts.

namespace {
std::vector<std::string> SystemFontFolders()
{
    // A set variable replaces the default folders instead of adding to them, even if it holds
    // nothing but colons and yields an empty list.
    if (const char* folders = std::getenv("ZV_FONT_DIRS"); folders != nullptr && folders[0] != '\0') {
        std::vector<std::string> list;
        std::string all = folders;
        size_t start = 0;
        // Empty pieces are skipped: "/a::/b" gives "/a" and "/b". Past the last colon find returns
        // npos, which std::min turns into the end of the text, and start then passes it and ends
        // the loop.
        while (start <= all.size()) {
            const size_t end = std::min(all.find(':', start), all.size());
            if (end > start)
                list.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        return list;
    }
    return {"/usr/share/fonts", "/usr/local/share/fonts"};
}

// Joining paths with an absolute name would drop the folder altogether, and ".." would climb out
// of it.
bool BareName(const char* name)
{
    return name != nullptr && name[0] != '\0' && std::strpbrk(name, "/\\") == nullptr && std::strcmp(name, ".") != 0 &&
           std::strcmp(name, "..") != 0;
}

// The first regular file of that exact name under the folders; empty when none.
std::string FindInFolders(const std::string& name)
{
    namespace fs = std::filesystem;
    for (const std::string& folder : SystemFontFolders()) {
        std::error_code error;
        // Tries the folder itself before the much slower walk through its subfolders.
        if (fs::is_regular_file(fs::path(folder) / name, error))
            return (fs::path(folder) / name).string();
        // The error-code forms keep a missing or unreadable folder from throwing; the search goes
        // on with the next one.
        for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
             !error && it != end; it.increment(error))
            if (it->path().filename() == name && it->is_regular_file(error))
                return it->path().string();
    }
    return {};
}

std::string SystemFontPath(const char* name)
{
    if (!BareName(name))
        return {};
    // The exact name is sought in every folder before ".ttf" is tried in the first, so a file
    // "sans" in the last folder wins over "sans.ttf" in the first.
    std::string path = FindInFolders(name);
    if (path.empty())
        path = FindInFolders(std::string(name) + ".ttf");
    return path;
}
} // namespace

bool Font_SystemFileExists(const char* name)
{
    return !SystemFontPath(name).empty();
}

bool Font_ReadSystemFile(const char* name, std::vector<uint8_t>& bytes)
{
    const std::string path = SystemFontPath(name);
    if (path.empty())
        return false;
    int32_t size = 0;
    char* data = LoadSave_ReadWholeFile(path.c_str(), &size);
    if (data == nullptr)
        return false;
    bytes.assign(data, data + std::max(size, 0));
    MemoryManager::Free(data);
    return true;
}
