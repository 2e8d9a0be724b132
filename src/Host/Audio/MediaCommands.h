#pragma once
// The media command interpreter that music files are played through, in place of the Windows
// Media Control Interface: command strings such as "open \"x.mp3\" type mpegvideo alias A",
// "play A repeat", "status A mode", with numbered errors and their texts. Files are decoded by the
// media player and sound through the output the engine installs (Host/Media).

#include <cstdint>
#include <string>

namespace host {

// Where "open" finds the file a command names: false refuses the name, else path is the file.
using MediaPathResolver = bool (*)(const char* name, std::string& path);

// Runs one command; the answer (for "status") goes into answer. 0 on success, else an error code.
// Without a resolver "open" takes the name as the path.
uint32_t MediaSendString(const char* command, char* answer, uint32_t answerSize, MediaPathResolver resolve = nullptr);
// The text of an error code into text; false for an unknown code.
bool MediaGetErrorString(uint32_t code, char* text, uint32_t size);
// Rendering in step with the game: brings every playing file's sound up to the next frames of mix,
// waiting for its decoder.
void MediaRenderFeed(uint32_t frames);
// Closes every open file (at shutdown, before the sound's mixer goes).
void MediaCloseAll();

} // namespace host
