#pragma once
// The world-transform functions and the world stack: 51 saved world matrices beside the device's
// world slot. Angles are in degrees.

// Appending forms: world = world x M, so M applies after the existing transform. Setting forms:
// world = M. Each stores through the world slot and marks the world-space view bounds stale.
void GR_World_Translate(float x, float y, float z);
void GR_World_SetTranslation(float x, float y, float z);
void GR_World_Scale(float x, float y, float z);
void GR_World_SetScale(float x, float y, float z);
void GR_World_RotateX(float angle);
void GR_World_SetRotationX(float angle);
void GR_World_RotateY(float angle);
void GR_World_SetRotationY(float angle);
void GR_World_RotateZ(float angle);
void GR_World_SetRotationZ(float angle);
// About the axis (x, y, z), turning as the single-axis forms do about their own axis.
void GR_World_Rotate(float x, float y, float z, float angle);
void GR_World_SetRotation(float x, float y, float z, float angle);
void GR_World_Identity();

// (x, y, z, 1) x world, the fourth component dropped.
void GR_TransformPoint(float& x, float& y, float& z);

// Each false, changing nothing, when it cannot act: a push onto a full stack (51 entries), the
// others on an empty one. Push saves the world matrix; Pop restores and removes the top (marking
// the bounds stale); Top restores it and leaves it there; Discard removes it.
bool GR_WorldStack_Push();
bool GR_WorldStack_Pop();
bool GR_WorldStack_Top();
bool GR_WorldStack_Discard();
void GR_WorldStack_Clear();
bool GR_WorldStack_IsEmpty();
