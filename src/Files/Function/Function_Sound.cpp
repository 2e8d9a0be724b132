#include "Files/Function/Function_Sound.h"

// stand-in: the audio family registers its built-ins here when it is built.
void InitSoundFunctions() {}
