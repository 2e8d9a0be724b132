#pragma once
// The gamepad built-ins ("gamepad_is_supported", ...).

void InitGamepadFunctions();
