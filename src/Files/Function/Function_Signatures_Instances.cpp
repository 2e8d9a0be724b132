/*
 * Supplies the signature rows of the instance_ built-ins for the joined list. Several of them take
 * optional arguments, written in square brackets, and CountNames turns those brackets into the gap
 * between the fewest and the most arguments a call may pass.
 */
#include "Files/Function/Function_Signatures_Tables.h"

namespace {
// The signatures of instances: creating, finding, counting and deactivating them.
constexpr BuiltinSignature kSignatures[] = {
    {"instance_activate_all", "", "none", "Activates every deactivated instance."},
    {"instance_activate_layer", "layer", "0", "Activates the instances on a layer."},
    {"instance_activate_object", "target", "none", "Activates an instance or the instances of an object."},
    {"instance_activate_region", "left, top, width, height, inside", "none",
     "Activates the instances inside (or outside) a rectangle."},
    {"instance_change", "object, perform events", "none", "Turns this instance into an instance of another object."},
    {"instance_copy", "perform events", "instance reference", "Creates a copy of this instance."},
    {"instance_create_depth", "x, y, depth, object, [struct]", "instance reference",
     "Creates an instance of an object at a position and depth; runs its Create event."},
    {"instance_create_layer", "x, y, layer, object, [struct]", "instance reference",
     "Creates an instance of an object at a position on a layer; runs its Create event."},
    {"instance_deactivate_all", "not me", "none", "Deactivates every instance (they stop and are not drawn)."},
    {"instance_deactivate_layer", "layer", "0", "Deactivates the instances on a layer."},
    {"instance_deactivate_object", "target", "none", "Deactivates an instance or the instances of an object."},
    {"instance_deactivate_region", "left, top, width, height, inside, not me", "none",
     "Deactivates the instances inside (or outside) a rectangle."},
    {"instance_destroy", "[target, run-Destroy-event flag]", "none",
     "Destroys the instance (or the given one), running its Destroy event."},
    {"instance_exists", "target", "number 0 or 1", "Whether an instance, or any instance of an object, exists."},
    {"instance_find", "target, n", "instance reference or -4", "The n-th instance of an object."},
    {"instance_furthest", "x, y, object", "instance reference or -4",
     "The instance of an object furthest from a point."},
    {"instance_id_get", "n", "instance id", "The id of the n-th instance in the room."},
    {"instance_nearest", "x, y, object", "instance reference or -4", "The instance of an object nearest to a point."},
    {"instance_number", "target", "number", "How many instances of an object exist."},
    {"instance_place", "x, y, object", "instance reference or -4",
     "The instance of an object that this one would collide with at a position."},
    {"instance_place_list", "x, y, object, list, ordered", "number found",
     "Adds to a list every instance this one would collide with at a position."},
    {"instance_position", "x, y, object", "instance reference or -4", "The instance of an object at a point."},
    {"instance_position_list", "x, y, object, list, [ordered]", "number found",
     "Adds to a list every instance of an object at a point."},
};
} // namespace

// "x, y, layer, object, [struct]" gives 4 to 5 arguments, and "[target, run-Destroy-event flag]"
// gives 0 to 2, since one pair of brackets covers both names. The brackets matter even between
// similar rows: instance_position_list has "[ordered]" and takes 4 or 5, while instance_place_list
// has "ordered" bare and takes exactly 5.
std::span<const BuiltinSignature> Signatures_Instances()
{
    // The table has the same name in the other signature files. The unnamed namespace keeps each
    // one private to its file, so this function is the way to reach these rows.
    return kSignatures;
}
