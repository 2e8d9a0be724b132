#pragma once
// The XInput back end: pad slots 0 to 3, one per XInput user, read through the pad layer's game
// controllers. It also builds and tears down the whole pad table. Main thread only.

#include <cstdint>

// Fills the listed hardware mappings (built-in table, "gamecontrollerdb.txt" from the save area,
// "SDL_GAMECONTROLLERCONFIG"), starts the pad layer and builds the pad table with the devices
// attached now; once, until XInput_Shutdown. Starting the pad layer reads the system's controller
// database, so it waits for the first need of the pads: a gamepad built-in, rollback input read from
// a pad, or a step with an object listening for what pads raise (Run_JoystickEvents). Until then
// the table is empty and the per-frame poll has nothing to do.
void Gamepad_Start();
// Starts the pad layer; afterwards XInput_IsAvailable tells whether it came up.
void XInput_Load();
bool XInput_IsAvailable();
// Once per run, while the pad layer is unavailable, a line on the debug console.
void XInput_WarnMissing();
// Builds the pad table with the four XInput slots and directInputSlots more, and scans.
void XInput_Init(int32_t directInputSlots);
// Connects users that answer and disconnects those that stopped (a device change).
void XInput_ScanConnections();
// The per-frame gamepad poll: device changes, the DirectInput pads, then the connected users.
void XInput_Poll();
// Frees every slot and empties the table.
void XInput_Shutdown();

// What a device change asks of the step's joystick events beyond the pads: the joysticks probed
// again (Run_CheckJoysticks). The runner sets it at start-up; null asks nothing.
extern void (*g_JoystickDeviceChange)();
