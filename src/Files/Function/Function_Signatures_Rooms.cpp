/*
 * Supplies the signature rows of the room_ built-ins for the joined list. Lookup there is by exact
 * name, so the two spellings room_set_background_color and room_set_background_colour each have a
 * row of their own, and a change to one has to be made in the other.
 */
#include "Files/Function/Function_Signatures_Tables.h"

namespace {
// The signatures of rooms.
constexpr BuiltinSignature kSignatures[] = {
    {"room_add", "", "the new room", "Makes a new empty room."},
    {"room_assign", "destination room, source room", "none", "Makes one room a copy of another."},
    {"room_duplicate", "room", "the new room", "Makes a copy of a room."},
    {"room_exists", "room", "1 or 0", "Whether a room exists."},
    {"room_get_camera", "room, view", "the view's camera", "The camera of a view of a room."},
    {"room_get_name", "room", "the room's name", "A room's name."},
    {"room_get_viewport", "room, view", "an array: visible, x, y, width, height", "A view port of a room."},
    {"room_goto", "room", "none", "Goes to a room at the end of this step."},
    {"room_goto_next", "", "none", "Goes to the next room in the room order."},
    {"room_goto_previous", "", "none", "Goes to the previous room in the room order."},
    {"room_instance_add", "room, x, y, object index", "instance reference",
     "Adds an instance to a room that is not running."},
    {"room_instance_clear", "room", "none", "Removes every instance from a room that is not running."},
    {"room_next", "room", "number", "The room after a room in the room order, or -1."},
    {"room_previous", "room", "number", "The room before a room in the room order, or -1."},
    {"room_restart", "", "none", "Starts the current room again."},
    {"room_set_background_color", "room, colour, show flag", "none", "Sets the background colour of a room."},
    {"room_set_background_colour", "room, colour, show flag", "none", "Sets the background colour of a room."},
    {"room_set_camera", "room, view, camera id", "none", "Sets the camera of a view of a room."},
    {"room_set_caption", "room, caption", "none", "Sets the caption of a room."},
    {"room_set_height", "room, value", "none", "Sets the height of a room that is not running."},
    {"room_set_persistent", "room, flag", "none", "Sets whether a room keeps its state when left."},
    {"room_set_view_enabled", "room, flag", "none", "Sets whether the views of a room are on."},
    {"room_set_viewport", "room, view, visible flag, x, y, width, height", "none", "Sets a view port of a room."},
    {"room_set_width", "room, value", "none", "Sets the width of a room that is not running."},
};
} // namespace

// "room, view, visible flag, x, y, width, height" counts as 7 arguments, and the empty text of
// room_restart as 0. The commas in the result of room_get_viewport are plain wording, because the
// third column is not parsed.
std::span<const BuiltinSignature> Signatures_Rooms()
{
    // Gives a view of the rows, not a copy; Joined() makes the copies it sorts, so this table
    // keeps its own order.
    return kSignatures;
}
