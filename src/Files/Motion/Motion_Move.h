#pragma once
// The movement commands behind move_bounce_*, move_contact_*, move_outside_*, move_snap and
// move_towards_point. The _all forms treat every instance as an obstacle, the _solid forms only
// solid ones. Angles are in degrees, counter-clockwise on a screen whose y grows downwards.

class KKObjectBase;

void Command_Bounce(KKObjectBase* self, bool advanced, bool all);
// Unit steps in the direction while the next position is free; at most round(maximum) steps, 1000
// for a maximum of 0 or less. Nothing when self already collides.
void Command_MoveContact(KKObjectBase* self, float direction, float maximum, bool all);
// Unit steps in the direction until self is free; nothing when it is free already.
void Command_MoveOutside(KKObjectBase* self, float direction, float maximum, bool all);
void Command_MoveSnap(KKObjectBase* self, float hsnap, float vsnap);
void Command_MoveTowardsPoint(KKObjectBase* self, float x, float y, float speed);
// Whether self would collide at (x, y) with no instance (all) or with no solid instance.
bool Command_PositionFree(KKObjectBase* self, float x, float y, bool all);
