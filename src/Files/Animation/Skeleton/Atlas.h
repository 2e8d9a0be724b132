#pragma once
// Texture atlases of the skeletal runtime: pages (texture images) cut into named regions, read from
// the atlas text that ships beside a skeleton. The text is the line-based form skeleton editors
// export:
//
//     page.png                  a page: its image path, then "key: value" lines
//     size: 64, 32              (size is required; format, filter and repeat are read and ignored)
//     arm                       a region of that page: its name, then indented "key: value" lines
//       rotate: false           (true or 90: stored turned a quarter clockwise)
//       xy: 0, 0                required
//       size: 32, 8             required
//       orig: 32, 8             untrimmed size (default: size)
//       offset: 0, 0            where the trimmed part sits in the untrimmed one (default 0, 0)
//       index: -1
//
// A blank line ends a page; the next line names a new one. Each page's texture comes from the
// owner's callbacks, which give it a renderer object (an engine texture id) and may set its size.

#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace skel {

struct AtlasPage {
    std::string name;
    int width = 0;
    int height = 0;
    int rendererObject = -1; // the owner's texture id; -1 for none
};

struct AtlasRegion {
    std::string name;
    AtlasPage* page = nullptr;
    int x = 0, y = 0, width = 0, height = 0;
    int originalWidth = 0, originalHeight = 0;
    float offsetX = 0, offsetY = 0;
    float u = 0, v = 0, u2 = 0, v2 = 0;
    bool rotate = false;
    int index = -1;
};

// Called once per page as it is read (create) and once per page when the atlas goes (dispose).
struct AtlasTextureCallbacks {
    void (*create)(AtlasPage& page, const std::string& path, void* user) = nullptr;
    void (*dispose)(AtlasPage& page, void* user) = nullptr;
    void* user = nullptr;
};

class Atlas {
public:
    explicit Atlas(const AtlasTextureCallbacks* callbacks = nullptr);
    ~Atlas();
    Atlas(const Atlas&) = delete;
    Atlas& operator=(const Atlas&) = delete;

    // Null with the reason in error when the text is not a well-formed atlas; page image paths
    // are directory + the name the text gives.
    static std::unique_ptr<Atlas> Parse(std::string_view text, const std::string& directory,
                                        const AtlasTextureCallbacks* callbacks, std::string& error);

    AtlasPage& AddPage(std::string name);
    AtlasRegion& AddRegion(std::string name, AtlasPage& page);
    const AtlasRegion* FindRegion(std::string_view name) const;

    std::deque<AtlasPage> pages;
    std::deque<AtlasRegion> regions;

private:
    AtlasTextureCallbacks m_callbacks;
};

} // namespace skel
