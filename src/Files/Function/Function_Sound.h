#pragma once
// The audio built-ins ("audio_listener_position", ...).

void InitSoundFunctions();
