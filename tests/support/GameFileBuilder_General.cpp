/*
 * Writes three game-wide chunks, each as a straight run of fields between BeginChunk and EndChunk.
 * The order of the calls is the file layout, so moving one shifts everything behind it. Format
 * versions and the old or new form select which fields appear.
 */
#include "support/GameFileBuilder_General.h"

namespace {
void RoomOrder(GameFileBuilder& b, const std::vector<uint32_t>& rooms)
{
    b.U32(static_cast<uint32_t>(rooms.size()));
    for (uint32_t room : rooms)
        b.U32(room);
}
} // namespace

void WriteGeneralSettings(GameFileBuilder& b, const GeneralSettings& s, std::string_view tag)
{
    b.BeginChunk(tag);
    b.U8(s.debuggerDisabled);
    b.U8(s.formatVersion);
    b.U16(s.unused2);
    b.OptionalStringOffset(s.fileName);
    b.OptionalStringOffset(s.configName);
    b.U32(s.lastInstanceId);
    b.U32(s.lastTileId);
    b.U32(s.gameId);
    b.Bytes(s.identity);
    b.OptionalStringOffset(s.projectName);
    const uint8_t format = s.formatVersion;
    // The fields so far take 44 bytes, and the early formats go straight on to the room order.
    // This path has to close the chunk itself.
    if (format < 8) {
        RoomOrder(b, s.roomOrder);
        b.EndChunk();
        return;
    }
    b.I32(s.majorVersion);
    b.Bytes(s.unused48);
    b.U32(s.windowWidth);
    b.U32(s.windowHeight);
    b.U32(s.flags);
    b.U32(s.stored72);
    b.Bytes(s.stored76);
    b.U64(s.gameIdentifier);
    // The version tests add up: format 12 writes the display name, the 64-bit value and the mask,
    // but neither of the two words after them.
    if (format >= 10)
        b.OptionalStringOffset(s.displayName);
    if (format >= 11)
        b.U64(s.stored104);
    if (format >= 12)
        b.U64(s.functionUsageMask);
    if (format >= 13)
        b.U32(s.stored120);
    if (format >= 14)
        b.U32(s.debuggerPort);
    RoomOrder(b, s.roomOrder);
    // These fields follow a list of variable length, so their position depends on the room count:
    // with 3 rooms the list takes 16 bytes and the frame rate starts 56 bytes after its beginning.
    if (format >= 14) {
        b.Zeros(40);
        b.F32(s.framesPerSecond);
    }
    b.EndChunk();
}

void WriteOptions(GameFileBuilder& b, const GameOptions& o)
{
    b.BeginChunk("OPTN");
    if (o.oldForm) {
        for (uint32_t word : o.oldWords)
            b.U32(word);
    } else {
        b.I32(o.marker);
        b.U32(o.formVersion);
        b.U32(o.flags);
        b.U32(o.word12);
        b.U32(o.stored16);
        b.U32(o.windowColour);
        b.Bytes(o.unused24);
        b.U32(o.stored36);
        b.U32(o.stored40);
        b.Bytes(o.unused44);
        b.U32(o.offset52);
        b.U32(o.stored56);
    }
    // The count stands at byte 140 in the old form (35 words) and at byte 60 in the new one.
    b.U32(static_cast<uint32_t>(o.constants.size()));
    for (const auto& [name, value] : o.constants) {
        b.StringOffset(name);
        b.StringOffset(value);
    }
    b.EndChunk();
}

void WriteLanguages(GameFileBuilder& b, const LanguageTable& t)
{
    b.BeginChunk("LANG");
    b.U32(t.word0);
    b.U32(static_cast<uint32_t>(t.languages.size()));
    b.U32(static_cast<uint32_t>(t.keys.size()));
    for (const auto& key : t.keys)
        b.OptionalStringOffset(key);
    for (const LanguageTable::Language& language : t.languages) {
        b.OptionalStringOffset(language.name);
        b.OptionalStringOffset(language.region);
        // Every language gets exactly one entry per key, since no count is written for it. Short
        // lists are filled up with absent strings, and strings beyond the last key are left out.
        for (size_t i = 0; i < t.keys.size(); ++i)
            b.OptionalStringOffset(i < language.strings.size() ? language.strings[i] : std::nullopt);
    }
    b.EndChunk();
}
