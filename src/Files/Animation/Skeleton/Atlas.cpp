/*
 * Turns atlas text into pages and named regions with finished texture coordinates. Parse first
 * splits the text into trimmed, numbered lines, then walks them once, tracking the open page, the
 * open region and whether the page header is still being read. Two closing steps, finishHeader and
 * finishRegion, run when a blank line, a new region name or the end of the text ends what was
 * open. The header closes first, because the create callback may change the page size that region
 * coordinates are divided by.
 */
#include "Files/Animation/Skeleton/Atlas.h"

#include <charconv>
#include <cstdio>
#include <vector>

namespace skel {
namespace {
// The result is a view into the same characters, so it is valid only while the caller's text is.
// Dropping '\r' lets text with Windows line ends parse alike.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Up to count comma-separated integers; false when a value is not a number or too few are given.
bool ReadInts(std::string_view value, int* out, int count)
{
    for (int i = 0; i < count; ++i) {
        const size_t comma = value.find(',');
        const std::string_view item = Trim(value.substr(0, comma));
        const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), out[i]);
        // The number must fill the whole item: "12px" stops at 'p' and fails, as does an empty
        // item.
        if (ec != std::errc() || end != item.data() + item.size() || item.empty())
            return false;
        // Running out of items early fails: "64" with count 2 ends at i = 0. Values beyond count
        // are ignored, so "1, 2, 3" with count 2 succeeds.
        if (comma == std::string_view::npos)
            return i == count - 1;
        value.remove_prefix(comma + 1);
    }
    return true;
}

struct Line {
    std::string_view text;
    bool indented;
    int number;
};

std::string Fail(int line, const char* what)
{
    char message[128];
    std::snprintf(message, sizeof message, "Atlas line %d: %s", line, what);
    return message;
}
} // namespace

Atlas::Atlas(const AtlasTextureCallbacks* callbacks)
{
    // The struct is copied, so the caller's may go away, but its user pointer is still handed to
    // dispose in the destructor.
    if (callbacks != nullptr)
        m_callbacks = *callbacks;
}

Atlas::~Atlas()
{
    if (m_callbacks.dispose != nullptr)
        for (AtlasPage& page : pages)
            m_callbacks.dispose(page, m_callbacks.user);
}

AtlasPage& Atlas::AddPage(std::string name)
{
    // Growing a deque at its end keeps references to its elements valid; AtlasRegion::page and the
    // returned references rely on this.
    AtlasPage& page = pages.emplace_back();
    page.name = std::move(name);
    return page;
}

AtlasRegion& Atlas::AddRegion(std::string name, AtlasPage& page)
{
    AtlasRegion& region = regions.emplace_back();
    region.name = std::move(name);
    region.page = &page;
    return region;
}

const AtlasRegion* Atlas::FindRegion(std::string_view name) const
{
    // With duplicate names the first region added wins.
    for (const AtlasRegion& region : regions)
        if (region.name == name)
            return &region;
    return nullptr;
}

std::unique_ptr<Atlas> Atlas::Parse(std::string_view text, const std::string& directory,
                                    const AtlasTextureCallbacks* callbacks, std::string& error)
{
    std::vector<Line> lines;
    int number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        ++number;
        const bool indented = !raw.empty() && (raw.front() == ' ' || raw.front() == '\t');
        lines.push_back({Trim(raw), indented, number});
        // Without a final newline the rest is the last line: "a\nb" drops two characters, then
        // takes "b" whole.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }

    auto atlas = std::make_unique<Atlas>(callbacks);
    AtlasPage* page = nullptr;
    AtlasRegion* region = nullptr;
    bool regionHasXY = false, regionHasSize = false;
    auto finishRegion = [&](int line) {
        if (region == nullptr)
            return true;
        if (!regionHasXY || !regionHasSize) {
            error = Fail(line, "a region lacks its xy or size");
            return false;
        }
        // The size stands in for orig only when both original sides are zero.
        if (region->originalWidth == 0 && region->originalHeight == 0) {
            region->originalWidth = region->width;
            region->originalHeight = region->height;
        }
        const float w = static_cast<float>(page->width), h = static_cast<float>(page->height);
        // The size is given upright, so a rotated region swaps its sides on the page: 32 x 8 at 0,
        // 0 on a 64 x 32 page spans 8 across and 32 down, giving u2 = 0.125 and v2 = 1.
        const int across = region->rotate ? region->height : region->width;
        const int down = region->rotate ? region->width : region->height;
        region->u = static_cast<float>(region->x) / w;
        region->v = static_cast<float>(region->y) / h;
        region->u2 = static_cast<float>(region->x + across) / w;
        region->v2 = static_cast<float>(region->y + down) / h;
        region = nullptr;
        return true;
    };
    bool inPageHeader = false;
    // The header ends at the page's first region or at its end: the page gets its texture then.
    auto finishHeader = [&](int line) {
        if (!inPageHeader)
            return true;
        inPageHeader = false;
        if (page->width <= 0 || page->height <= 0) {
            error = Fail(line, "the page has no size");
            return false;
        }
        // The path is plain concatenation, so directory must bring its own trailing separator.
        if (callbacks != nullptr && callbacks->create != nullptr)
            callbacks->create(*page, directory + page->name, callbacks->user);
        // Checked again because create may have changed the size, and finishRegion divides by it.
        if (page->width <= 0 || page->height <= 0) {
            error = Fail(line, "the page's texture has no size");
            return false;
        }
        return true;
    };

    for (const Line& line : lines) {
        if (line.text.empty()) {
            if (!finishHeader(line.number) || !finishRegion(line.number))
                return nullptr;
            // With no page open, the next line that is not blank names one; repeated blank lines
            // change nothing.
            page = nullptr;
            continue;
        }
        const size_t colon = line.text.find(':');
        if (page == nullptr) {
            if (colon != std::string_view::npos) {
                error = Fail(line.number, "expected a page image name");
                return nullptr;
            }
            page = &atlas->AddPage(std::string(line.text));
            inPageHeader = true;
            continue;
        }
        if (colon == std::string_view::npos) {
            // The first region name closes the header here, so create has run before a region is
            // added.
            if (!finishHeader(line.number) || !finishRegion(line.number))
                return nullptr;
            region = &atlas->AddRegion(std::string(line.text), *page);
            regionHasXY = regionHasSize = false;
            continue;
        }
        const std::string_view key = Trim(line.text.substr(0, colon));
        const std::string_view value = Trim(line.text.substr(colon + 1));
        int v[2] = {0, 0};
        if (inPageHeader) {
            if (key == "size") {
                if (!ReadInts(value, v, 2) || v[0] <= 0 || v[1] <= 0 || v[0] > 65536 || v[1] > 65536) {
                    error = Fail(line.number, "bad page size");
                    return nullptr;
                }
                page->width = v[0];
                page->height = v[1];
            }
            continue;
        }
        if (region == nullptr) {
            error = Fail(line.number, "a value outside any region");
            return nullptr;
        }
        bool ok = true;
        // Unknown keys fall through without an error, and a repeated key overwrites the earlier
        // value.
        if (key == "rotate") {
            region->rotate = value == "true" || value == "90";
        } else if (key == "xy") {
            ok = ReadInts(value, v, 2) && v[0] >= 0 && v[1] >= 0;
            region->x = v[0];
            region->y = v[1];
            regionHasXY = true;
        } else if (key == "size") {
            ok = ReadInts(value, v, 2) && v[0] >= 0 && v[1] >= 0;
            region->width = v[0];
            region->height = v[1];
            regionHasSize = true;
        } else if (key == "orig") {
            ok = ReadInts(value, v, 2) && v[0] >= 0 && v[1] >= 0;
            region->originalWidth = v[0];
            region->originalHeight = v[1];
        } else if (key == "offset") {
            // Unlike the sizes, an offset may be negative.
            ok = ReadInts(value, v, 2);
            region->offsetX = static_cast<float>(v[0]);
            region->offsetY = static_cast<float>(v[1]);
        } else if (key == "index") {
            ok = ReadInts(value, v, 1);
            region->index = v[0];
        }
        if (!ok) {
            error = Fail(line.number, "bad region value");
            return nullptr;
        }
    }
    // The end of the text closes whatever is open, just as a blank line does.
    if (!finishHeader(number) || !finishRegion(number))
        return nullptr;
    if (atlas->pages.empty()) {
        error = "Atlas has no pages";
        return nullptr;
    }
    return atlas;
}

} // namespace skel
