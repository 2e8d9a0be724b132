#pragma once
// The gamepad built-ins ("gamepad_is_supported", ...). The pads themselves start with the window
// (Gamepad_Start).

void InitGamepadFunctions();
