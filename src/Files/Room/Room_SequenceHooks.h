#pragma once
// What layers need of sequences, which live above them: the sequence instance of a sequence element
// through its life, the animation of a sprite element whose sprite has a sequence of its own, and a
// room's own list of sequences. Start-up fills the entries (Sequence_InstallLayerHooks); without
// them sequence elements do not start, such sprite elements stand still and a room's own list adds
// nothing.

#include <cstdint>
#include <span>

class CRoom;
class CSprite;
struct CLayerSequenceElement;
struct CLayerSpriteElement;

struct LayerSequenceHooks {
    // A sequence element going live: it gets a sequence instance of its own (or keeps the one it
    // stopped with, still in the table) and joins the room's sequence list; false (with the message
    // printed) when no instance could be made.
    bool (*startElement)(CRoom* room, CLayerSequenceElement* element) = nullptr;
    // A live sequence element ending: it leaves the room's list and its instance's sounds stop.
    void (*stopElement)(CRoom* room, CLayerSequenceElement* element) = nullptr;
    // A sequence element removed: its instance leaves the instance table (destroying the room
    // instances its tracks made).
    void (*releaseElement)(CLayerSequenceElement* element) = nullptr;
    // One step of a sprite element whose sprite has a sequence of its own: the element's head moves
    // through it, its frame is the one the frames track shows there (-1 for none), and the messages
    // the head passed are queued.
    void (*animateSpriteElement)(CLayerSpriteElement* element, const CSprite& sprite, double fps) = nullptr;
    // A loaded room's own list of sequences, as sequence elements of a layer of their own.
    void (*addRoomSequences)(CRoom* room, std::span<const uint32_t> indices) = nullptr;

    bool operator==(const LayerSequenceHooks&) const = default;
};
extern LayerSequenceHooks g_LayerSequenceHooks;
