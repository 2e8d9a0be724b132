#pragma once
// The error box's text fitted to a screen. The system's message box is as wide as its longest line
// and as tall as all its lines together, and a box larger than the screen is cut off at its edges
// ("RROR in"): long lines are wrapped and, past what the screen's height holds, lines are left out.

#include <cstdint>
#include <string>
#include <string_view>

namespace host {
// The text with each line wider than the screen broken at a space (or within a word that has none)
// or, a row of one character, cut; and the lines past its height replaced by one that counts them.
// Lines end with LF or CR LF and keep their ends; a break added ends as the text's first line does.
// A size of 0 leaves the text whole.
std::string FitErrorBoxText(const std::string& text, int32_t screenWidth, int32_t screenHeight);
// The line's width in pixels as the fitting estimates it: at least what the box's font takes.
int32_t ErrorBoxLineWidth(std::string_view line);
} // namespace host
