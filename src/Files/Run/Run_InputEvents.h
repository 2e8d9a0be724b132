#pragma once
// The step's input passes: keyboard, joystick and mouse events, and the mouse position in room
// coordinates that the mouse events and the variables mouse_x and mouse_y read.

#include <cstdint>

// Keys 8 to 255: Keyboard (5, k) while held or pressed, Key Press (9, k), Key Release (10, k);
// then the any-key (subtype 1) or no-key (subtype 0) event of each of the three.
void Run_KeyboardEvents();
void Run_KeyEvent(int32_t key);
void Run_KeyPressEvent(int32_t key);
void Run_KeyReleaseEvent(int32_t key);

// Joysticks 1 and 2 (Mouse subtypes 16-19 and 21-28, 31-34 and 36-43), only for games with such
// events and not with "-nodirectinput". A step with objects listening for joystick events or the
// asynchronous system event (where pads are discovered and lost) starts the pads first.
void Run_JoystickEvents();
void Run_JoystickEvent(int32_t subtype);
// Probes both joysticks again (a device change), when the game has joystick events.
void Run_CheckJoysticks();

// The mouse pass, while the game window exists: the position moves on, then the button-down,
// press and release events (local ones only on instances under the mouse), enter and leave,
// and the wheel.
void Run_MouseEvents();
void Run_MouseLocalEvent(int32_t subtype);
void Run_MouseGlobalEvent(int32_t subtype);
void Run_MouseEnterLeave();

// The mouse position in room coordinates as the last mouse pass read it, and the one before.
int32_t Run_MouseX();
int32_t Run_MouseY();
int32_t Run_PreviousMouseX();
int32_t Run_PreviousMouseY();

// Forgets the cached has-joystick-events answer and asks for a probe before the next pass (game
// start; tests).
void Run_ResetJoysticks();
