/*
 * Writes shaders and effect descriptions into the SHDR and FEDS chunks. Shader entries come first
 * and refer to their stage data by offset; that data is collected on the way and placed after the
 * last entry.
 */
#include "support/GameFileBuilder_Shader.h"

namespace {

// A NUL-terminated text or a blob in the open chunk, at a label.
void PlaceBytes(GameFileBuilder& b, GameFileBuilder::Label label, const std::vector<uint8_t>& bytes)
{
    // Align before placing, or the label would point at the padding instead of the first byte.
    b.Align(4);
    b.Place(label);
    b.Bytes(bytes);
}

} // namespace

void WriteShaders(GameFileBuilder& b, const std::vector<std::optional<ShaderEntry>>& shaders)
{
    b.BeginChunk("SHDR");
    b.U32(static_cast<uint32_t>(shaders.size()));
    std::vector<GameFileBuilder::Label> labels;
    for (const auto& shader : shaders) {
        labels.push_back(b.NewLabel());
        if (shader)
            b.Offset(labels.back());
        else
            b.U32(0);
    }
    struct Pending {
        GameFileBuilder::Label label;
        std::vector<uint8_t> bytes;
    };
    // Stage data waits here because it has no fixed length and would otherwise land in the middle
    // of an entry.
    std::vector<Pending> pending;
    // Writes one offset word per stage: an error text wins over a blob, and with neither the word
    // is 0. An empty error text still counts as set and yields a single NUL byte.
    auto stage = [&](const std::vector<uint8_t>& blob, const std::optional<std::string>& error) {
        if (error) {
            std::vector<uint8_t> text(error->begin(), error->end());
            text.push_back(0);
            pending.push_back({b.NewLabel(), text});
        } else if (!blob.empty()) {
            pending.push_back({b.NewLabel(), blob});
        } else {
            b.U32(0);
            return;
        }
        b.Offset(pending.back().label);
    };
    for (size_t i = 0; i < shaders.size(); i++) {
        if (!shaders[i])
            continue;
        const ShaderEntry& shader = *shaders[i];
        b.Place(labels[i]);
        b.StringOffset(shader.name);
        b.U32(shader.type);
        for (int word = 0; word < 6; word++)
            b.U32(0);
        stage(shader.vertexBlob, shader.vertexError);
        stage(shader.pixelBlob, shader.pixelError);
        // The attribute names' offsets follow inline, so an entry is 44 bytes plus 4 per
        // attribute; two attributes make 52.
        b.U32(static_cast<uint32_t>(shader.attributes.size()));
        for (const std::string& attribute : shader.attributes)
            b.StringOffset(attribute);
    }
    for (const Pending& p : pending)
        PlaceBytes(b, p.label, p.bytes);
    b.Align(4); // the chunks after this one start 4-byte aligned
    b.EndChunk();
}

void WriteEffects(GameFileBuilder& b, const std::vector<EffectEntry>& effects)
{
    b.BeginChunk("FEDS");
    b.U32(1);
    b.U32(static_cast<uint32_t>(effects.size()));
    std::vector<GameFileBuilder::Label> labels;
    for (size_t i = 0; i < effects.size(); i++) {
        labels.push_back(b.NewLabel());
        b.Offset(labels.back());
    }
    // A separate pass, since the records may start only after the complete offset table.
    for (size_t i = 0; i < effects.size(); i++) {
        b.Place(labels[i]);
        b.StringOffset(effects[i].name);
        b.StringOffset(effects[i].description);
    }
    b.EndChunk();
}
