#pragma once
// The FreeType library handle of the font code, and the font files that run-time fonts are read
// from.

#include <cstdint>
#include <vector>

// The library is made with the first font made from a file and kept until Font_Shutdown; a failure
// (FreeType's, or its module missing) is printed and fonts from files then fail to load.
void FontFreeType_Init();
void FontFreeType_Done();
void FontFreeType_DoneFace(void* face);

// The system fonts: the folders of ZV_FONT_DIRS (':'-separated) when it is set, else
// /usr/share/fonts and /usr/local/share/fonts, each with its subfolders. Only a bare file name is
// looked up (no '/', '\\' or "..": nothing outside those folders is reached), as given and then
// with ".ttf" appended.
bool Font_SystemFileExists(const char* name);
bool Font_ReadSystemFile(const char* name, std::vector<uint8_t>& bytes);
