#pragma once
// The DirectInput back end: joysticks that are not game controllers take the eight pad slots
// 4 to 11, read once per frame either raw or through their hardware mapping. Main thread only.

#include <cstdint>

class CGamepad;

// The eight DirectInput slot objects, slot 0 handed out first.
void Gamepad_CreateSlots();
// Enumerates the attached devices and builds the pad table (XInput_Init); the number of devices.
int32_t DInput_Init();
// Gives up to n listed devices their slots and stores the eight slots in table[0..7].
void DInput_AssignPadSlots(CGamepad** table, int32_t n);
// A device change: keeps known devices, gives new ones free slots, frees the slots of lost ones.
void DInput_RefreshDevices();
void DInput_Poll();
// Forgets every device (the slots themselves belong to the pad table).
void DInput_Shutdown();
