#pragma once
// Backgrounds given pixels while the game runs: decoded from JPEG, GIF or PNG files or bytes, made
// from pixels or a bitmap, copied from another record, or read back from the page a game-file
// background draws from. Each such record owns a bitmap, the texture made from it and an entry over
// that texture.
//
// transparent cuts out the background colour (the bottom-left pixel's) and smooth softens the cut
// edges; preload uploads the texture at once; copy takes 32-bit pixels as they are (alpha
// included) instead of converting them to opaque ones.

#include <cstddef>
#include <cstdint>

class CBackground;
class IBitmap;

// Reads the file (save area first, else the game's folder) and decodes it. False, with "Failed to
// decode background data in <name>" on the debug console and the record as it was, when the file
// cannot be read or decoded.
bool Background_LoadFromFile(CBackground& background, const char* name, bool transparent, bool smooth, bool preload,
                             bool copy);
// Decodes the bytes as the format their first bytes tell (JPEG, GIF, PNG); false, the record as it
// was, when that fails.
bool Background_LoadFromData(CBackground& background, const uint8_t* data, size_t size, bool transparent, bool smooth,
                             bool preload, bool copy);
// Each decodes the bytes as its one format; false, the record as it was, when they are not that.
bool Background_LoadJPEG(CBackground& background, const uint8_t* data, size_t size, bool transparent, bool smooth,
                         bool preload, bool copy);
bool Background_LoadGIF(CBackground& background, const uint8_t* data, size_t size, bool transparent, bool smooth,
                        bool preload, bool copy);
bool Background_LoadPNG(CBackground& background, const uint8_t* data, size_t size, bool transparent, bool smooth,
                        bool preload, bool copy);

// width x height RGBA pixels as the record's image; false, the record as it was, for a size no
// bitmap can hold.
bool Background_CreateFromPixels(CBackground& background, const uint8_t* pixels, int32_t width, int32_t height,
                                 bool transparent, bool smooth, bool preload, bool copy);
// The image as the record's bitmap, texture and own entry. An image wider or higher than the
// device's largest texture is replaced by a solid placeholder of at most that size, with a message
// on the debug console.
void Background_CreateFromBitmap(CBackground& background, IBitmap* image, bool transparent, bool smooth, bool preload,
                                 bool copy);

// The record becomes a copy of the source: size, flags and bitmap with a texture of its own; a
// game-file entry is shared, not copied. A record assigned to itself stays as it is.
void Background_AssignRecord(CBackground& background, const CBackground& source);
// A record drawing from a page it does not own gets a bitmap of that image read back from the page
// (at the size the page stores it), a texture and an entry of its own that draw it at the size it
// had. Nothing changes for a record that holds a bitmap or whose page cannot be read.
void Background_MakeBitmapFromPage(CBackground& background);
