#pragma once
// The screen's dots per inch: SDL's answer for the first display while SDL's video subsystem is
// up, 96 otherwise (the usual desktop figure, and the one a screen without a DPI reports).

namespace host {
float DisplayDpiX();
float DisplayDpiY();
} // namespace host
