#pragma once
// The dialog, keyboard and mouse built-ins ("show_message", ...).

void InitInteractionFunctions();
// The gesture settings ("gesture_drag_time", ...); registered with the family for newer games.
void Gesture_RegisterFunctions();
