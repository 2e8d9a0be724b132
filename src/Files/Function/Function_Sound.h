#pragma once
// The audio built-ins: playing, stopping and querying sounds and voices.

void InitSoundFunctions();
