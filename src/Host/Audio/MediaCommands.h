#pragma once
// The media command interpreter that music files are played through, in place of the Windows
// Media Control Interface: command strings such as "open \"x.mp3\" type mpegvideo alias A",
// "play A repeat", "status A mode", with numbered errors and their texts.

#include <cstdint>

namespace host {

// Runs one command; the answer (for "status") goes into answer. 0 on success, else an error code.
uint32_t MediaSendString(const char* command, char* answer, uint32_t answerSize);
// The text of an error code into text; false for an unknown code.
bool MediaGetErrorString(uint32_t code, char* text, uint32_t size);

} // namespace host
