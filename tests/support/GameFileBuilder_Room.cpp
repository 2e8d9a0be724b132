/*
 * Serialises room and tag descriptions into the ROOM and TAGS chunks of a test game file. Both
 * writers put out offsets to labels first and place each label later, just before the data it
 * stands for. A room entry is a fixed block that ends in list offsets, with the lists themselves
 * directly after it, and an asset layer repeats that pattern one level down. The helpers append
 * words in stored order, so the order of the calls is the layout.
 */
#include "support/GameFileBuilder_Room.h"

namespace {
void WriteBackground(GameFileBuilder& b, const RoomBackgroundEntry& e)
{
    b.U32(e.visible);
    b.U32(e.foreground);
    b.I32(e.index);
    b.I32(e.x);
    b.I32(e.y);
    b.U32(e.htiled);
    b.U32(e.vtiled);
    b.I32(e.hspeed);
    b.I32(e.vspeed);
    b.U32(e.stretch);
}

void WriteView(GameFileBuilder& b, const RoomViewEntry& e)
{
    // A braced list needs a single element type, hence the cast of the bool. The fourteen words
    // make a 56-byte record.
    for (int32_t word : {static_cast<int32_t>(e.visible), e.xview, e.yview, e.wview, e.hview, e.xport, e.yport, e.wport,
                         e.hport, e.hborder, e.vborder, e.hspeed, e.vspeed, e.object})
        b.I32(word);
}

void WriteInstance(GameFileBuilder& b, const RoomInstanceEntry& e)
{
    b.I32(e.x);
    b.I32(e.y);
    b.I32(e.object);
    b.I32(e.id);
    b.I32(e.creationCode);
    b.F32(e.xscale);
    b.F32(e.yscale);
    b.F32(e.imageSpeed);
    b.I32(e.imageIndex);
    b.U32(e.colour);
    b.F32(e.angle);
    b.I32(e.preCreateCode);
}

// Shared by a room's own tile list and the tile list of a type 3 layer, so a change here alters
// both. Nine integers, two scales and a colour make 48 bytes.
void WriteTile(GameFileBuilder& b, const RoomTileEntry& e)
{
    for (int32_t word : {e.x, e.y, e.background, e.left, e.top, e.width, e.height, e.depth, e.id})
        b.I32(word);
    b.F32(e.xscale);
    b.F32(e.yscale);
    b.U32(e.colour);
}

// An i32 count and the record offsets, then the records.
template <typename T, typename W>
void WriteList(GameFileBuilder& b, GameFileBuilder::Label list, const std::vector<T>& records, W write)
{
    // The caller has already written an offset to this label, so it must land on the count. An
    // empty list still gets its count of 0 here.
    b.Place(list);
    const auto labels = b.Table(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        // Placing each label right before its record lets records differ in length, as layers do.
        b.Place(labels[i]);
        write(b, records[i]);
    }
}
// Twelve common words (48 bytes) come first, the last being the property count, then 12 bytes per
// property, then the part that depends on the type. With two properties that part starts 72 bytes
// in.
void WriteLayerBody(GameFileBuilder& b, const RoomLayerEntry& e)
{
    b.OptionalStringOffset(e.name);
    b.I32(e.id);
    b.I32(e.type);
    b.I32(e.depth);
    for (float f : {e.xOffset, e.yOffset, e.hSpeed, e.vSpeed})
        b.F32(f);
    b.U32(e.visible);
    b.U32(e.effectEnabled);
    b.OptionalStringOffset(e.effectType);
    b.I32(static_cast<int32_t>(e.properties.size()));
    for (const RoomLayerEffectProperty& p : e.properties) {
        b.I32(p.type);
        b.OptionalStringOffset(p.name);
        b.OptionalStringOffset(p.value);
    }
    // Only the fields of the layer's own type are written; a type without a case, such as 6, ends
    // after its properties.
    switch (e.type) {
    case 1: {
        const RoomLayerBackgroundEntry& g = e.background;
        b.U32(g.visible);
        b.U32(g.foreground);
        b.I32(g.sprite);
        b.U32(g.htiled);
        b.U32(g.vtiled);
        b.U32(g.stretch);
        b.U32(g.colour);
        b.F32(g.frame);
        b.F32(g.speed);
        b.I32(g.speedType);
        break;
    }
    case 2:
        // The count can be set apart from the ids: with instanceCount 5 and two instances, the
        // word 5 is followed by just two ids.
        b.I32(e.instanceCount.value_or(static_cast<int32_t>(e.instances.size())));
        for (int32_t id : e.instances)
            b.I32(id);
        break;
    case 3: {
        const GameFileBuilder::Label lists[3] = {b.NewLabel(), b.NewLabel(), b.NewLabel()};
        const bool present[3] = {e.tiles.has_value(), e.sprites.has_value(), e.sequences.has_value()};
        // All three offset words are written whatever is present, so the lists keep fixed
        // positions in the layer: tiles, sprites, sequences.
        for (int k = 0; k < 3; ++k) {
            if (present[k])
                b.Offset(lists[k]);
            else
                b.U32(0);
        }
        if (e.tiles)
            WriteList(b, lists[0], *e.tiles, WriteTile);
        if (e.sprites)
            WriteList(b, lists[1], *e.sprites, [](GameFileBuilder& w, const RoomLayerSpriteEntry& s) {
                w.OptionalStringOffset(s.name);
                w.I32(s.sprite);
                w.I32(s.x);
                w.I32(s.y);
                w.F32(s.xscale);
                w.F32(s.yscale);
                w.U32(s.colour);
                w.F32(s.speed);
                w.I32(s.speedType);
                w.F32(s.frame);
                w.F32(s.angle);
            });
        if (e.sequences)
            WriteList(b, lists[2], *e.sequences, [](GameFileBuilder& w, const RoomLayerSequenceEntry& s) {
                w.OptionalStringOffset(s.name);
                w.I32(s.sequence);
                w.I32(s.x);
                w.I32(s.y);
                w.F32(s.xscale);
                w.F32(s.yscale);
                w.U32(s.colour);
                w.F32(s.speedScale);
                w.I32(s.speedType);
                w.F32(s.headPosition);
                w.F32(s.angle);
            });
        break;
    }
    case 4:
        b.I32(e.tileSet);
        b.I32(e.width);
        b.I32(e.height);
        for (uint32_t cell : e.cells)
            b.U32(cell);
        break;
    default:
        break;
    }
}
} // namespace

void WriteTags(GameFileBuilder& b, const std::vector<std::string>& names, const std::vector<TagAssetEntry>& assets,
               uint32_t version)
{
    b.BeginChunk("TAGS");
    b.U32(version);
    // Both tables come before any name or record, so the chunk opens with the version, the name
    // offsets and the asset offsets.
    const auto nameLabels = b.Table(names.size());
    const auto assetLabels = b.Table(assets.size());
    for (size_t i = 0; i < names.size(); ++i) {
        b.Place(nameLabels[i]);
        b.CString(names[i]);
    }
    for (size_t i = 0; i < assets.size(); ++i) {
        // Names vary in length and can end off a word boundary. Aligning before the label is
        // placed keeps padding out of the record.
        b.Align(4);
        b.Place(assetLabels[i]);
        b.U32(assets[i].key);
        b.I32(static_cast<int32_t>(assets[i].tags.size()));
        // A tag is an index into the names, so assets that share a tag store the same name offset.
        for (size_t tag : assets[i].tags)
            b.Offset(nameLabels.at(tag));
    }
    b.EndChunk();
}

void WriteRooms(GameFileBuilder& b, const std::vector<std::optional<RoomEntry>>& rooms)
{
    b.BeginChunk("ROOM");
    b.U32(static_cast<uint32_t>(rooms.size()));
    std::vector<GameFileBuilder::Label> entries;
    for (const auto& room : rooms) {
        // A label is made for an empty slot too, which keeps entries[i] in step with rooms[i] in
        // the second pass; it is neither referenced nor placed.
        entries.push_back(b.NewLabel());
        if (room)
            b.Offset(entries.back());
        else
            b.U32(0);
    }
    for (size_t i = 0; i < rooms.size(); ++i) {
        if (!rooms[i])
            continue;
        const RoomEntry& room = *rooms[i];
        b.Place(entries[i]);
        b.StringOffset(room.name);
        b.OptionalStringOffset(room.caption);
        b.I32(room.width);
        b.I32(room.height);
        b.I32(room.speed);
        b.U32(room.persistent);
        b.U32(room.colour);
        b.U32(room.showColour);
        b.I32(room.creationCode);
        b.U32(room.flags);
        const GameFileBuilder::Label lists[4] = {b.NewLabel(), b.NewLabel(), b.NewLabel(), b.NewLabel()};
        // These four offsets are written even for empty lists, which then lead to a count of 0.
        for (GameFileBuilder::Label list : lists)
            b.Offset(list);
        b.U32(room.physics);
        // The words so far take 60 bytes; these 16, the three floats and the two offsets below
        // bring the entry to 96.
        b.Zeros(16);
        b.F32(room.gravityX);
        b.F32(room.gravityY);
        b.F32(room.pixelsToMetres);
        const GameFileBuilder::Label layerList = b.NewLabel();
        // Absent and empty differ: no layers gives offset 0, while a set but empty vector gives an
        // offset to a count of 0.
        if (room.layers)
            b.Offset(layerList);
        else
            b.U32(0);
        const GameFileBuilder::Label sequenceList = b.NewLabel();
        if (room.sequences)
            b.Offset(sequenceList);
        else
            b.U32(0);
        WriteList(b, lists[0], room.backgrounds, WriteBackground);
        WriteList(b, lists[1], room.views, WriteView);
        WriteList(b, lists[2], room.instances, WriteInstance);
        WriteList(b, lists[3], room.tiles, WriteTile);
        // Must test the same condition as the offset above, so that a referenced label is also
        // placed.
        if (room.layers)
            WriteList(b, layerList, *room.layers, WriteLayerBody);
        // The indices sit directly after the count with no offset table, so WriteList does not fit
        // here.
        if (room.sequences) {
            b.Place(sequenceList);
            b.I32(static_cast<int32_t>(room.sequences->size()));
            for (int32_t sequence : *room.sequences)
                b.I32(sequence);
        }
    }
    b.EndChunk();
}
