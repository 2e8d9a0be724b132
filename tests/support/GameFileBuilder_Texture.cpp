#include "support/GameFileBuilder_Texture.h"

#include <stdexcept>

void WriteTexturePages(GameFileBuilder& b, const std::vector<TexturePage>& pages)
{
    b.BeginChunk("TXTR");
    const std::vector<GameFileBuilder::Label> records = b.Table(pages.size());
    std::vector<GameFileBuilder::Label> blobs;
    for (size_t i = 0; i < pages.size(); ++i)
        blobs.push_back(b.NewLabel());
    for (size_t i = 0; i < pages.size(); ++i) {
        const TexturePage& page = pages[i];
        b.Place(records[i]);
        b.U32(page.flags);
        b.U32(page.attribute);
        b.U32(page.declaredSize.value_or(static_cast<uint32_t>(page.blob.size())));
        if (page.withoutBlob)
            b.U32(0);
        else
            b.Offset(blobs[i]);
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        if (pages[i].withoutBlob)
            continue;
        b.Align(4);
        b.Place(blobs[i]);
        b.Bytes(pages[i].blob);
    }
    b.Align(4);
    b.EndChunk();
}

void WriteTexturePageEntries(GameFileBuilder& b, const TexturePageEntries& e)
{
    if (e.entries.size() != e.labels.size())
        throw std::invalid_argument("WriteTexturePageEntries: every entry needs its label");
    b.BeginChunk("TPAG");
    b.Table(e.labels);
    for (size_t i = 0; i < e.entries.size(); ++i) {
        const TexturePageEntry& t = e.entries[i];
        b.Place(e.labels[i]);
        for (int16_t value : {t.x, t.y, t.width, t.height, t.offsetX, t.offsetY, t.cropWidth, t.cropHeight, t.fullWidth,
                              t.fullHeight, t.page})
            b.U16(static_cast<uint16_t>(value));
    }
    b.Align(4);
    b.EndChunk();
}
