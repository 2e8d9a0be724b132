#pragma once
// The two fonts built into the program, made at build time (fontbake) from a monospaced font.

#include "Files/Font/Font_Main.h"

// The default font of newer games: characters 32 to 127.
extern const FontDescriptor g_BuiltinFont;
// The default font of older games and of the debug overlay: characters 32 to 136.
extern const FontDescriptor g_DebugFont;

// The fonts made from them.
CFontZV* Font_CreateBuiltin();
CFontZV* Font_CreateDebug();
