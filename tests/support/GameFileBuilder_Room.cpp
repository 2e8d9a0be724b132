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
    b.Place(list);
    const auto labels = b.Table(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        b.Place(labels[i]);
        write(b, records[i]);
    }
}
} // namespace

void WriteRooms(GameFileBuilder& b, const std::vector<std::optional<RoomEntry>>& rooms)
{
    b.BeginChunk("ROOM");
    b.U32(static_cast<uint32_t>(rooms.size()));
    std::vector<GameFileBuilder::Label> entries;
    for (const auto& room : rooms) {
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
        for (GameFileBuilder::Label list : lists)
            b.Offset(list);
        b.U32(room.physics);
        b.Zeros(16);
        b.F32(room.gravityX);
        b.F32(room.gravityY);
        b.F32(room.pixelsToMetres);
        b.U32(0); // layer list
        b.U32(0); // sequence list
        WriteList(b, lists[0], room.backgrounds, WriteBackground);
        WriteList(b, lists[1], room.views, WriteView);
        WriteList(b, lists[2], room.instances, WriteInstance);
        WriteList(b, lists[3], room.tiles, WriteTile);
    }
    b.EndChunk();
}
