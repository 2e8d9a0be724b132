/*
 * Writes script, code index and feature name chunks, each opening with a count and one word per
 * element. Only scripts need a second pass, since their words are offsets to records written
 * afterwards.
 */
#include "support/GameFileBuilder_Script.h"

void WriteScripts(GameFileBuilder& b, const std::vector<std::optional<ScriptEntry>>& scripts)
{
    b.BeginChunk("SCPT");
    b.U32(static_cast<uint32_t>(scripts.size()));
    std::vector<GameFileBuilder::Label> labels;
    for (const auto& script : scripts) {
        if (!script) {
            b.U32(0);
            continue;
        }
        // Only present scripts get a label, so the second pass counts with next: for {A, none, B}
        // the labels are 0 and 1, not 0 and 2.
        labels.push_back(b.NewLabel());
        b.Offset(labels.back());
    }
    size_t next = 0;
    for (const auto& script : scripts) {
        if (!script)
            continue;
        b.Place(labels[next++]);
        b.StringOffset(script->name);
        // Source text takes precedence over the index and the constructor bit. Otherwise a
        // constructor with index 5 is stored as 0x80000005.
        if (script->sourceText)
            b.StringOffset(*script->sourceText);
        else
            b.U32(script->codeIndex | (script->constructor ? 0x80000000u : 0u));
    }
    b.EndChunk();
}

void WriteCodeList(GameFileBuilder& b, std::string_view tag, const std::vector<uint32_t>& codeIndices)
{
    b.BeginChunk(tag);
    b.U32(static_cast<uint32_t>(codeIndices.size()));
    for (uint32_t index : codeIndices)
        b.U32(index);
    b.EndChunk();
}

void WriteFeatures(GameFileBuilder& b, const std::vector<std::optional<std::string>>& names)
{
    b.BeginChunk("FEAT");
    b.U32(static_cast<uint32_t>(names.size()));
    for (const auto& name : names)
        b.OptionalStringOffset(name);
    b.EndChunk();
}
