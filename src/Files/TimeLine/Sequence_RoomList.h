#pragma once
// A room's own list of sequences: each plays from the room's start as a sequence element of a layer
// "Sequence" at depth 0.

#include <cstdint>
#include <span>

class CRoom;
struct SequenceManager;

// Adds the layer "Sequence" to the room and on it one element per listed index that names a
// sequence of the table below its count of occupied slots (an index past that count or of an
// emptied slot is skipped). An empty list adds nothing; the elements start when the room does.
void SequenceManager_AddRoomSequences(SequenceManager* manager, CRoom* room, std::span<const uint32_t> indices);
