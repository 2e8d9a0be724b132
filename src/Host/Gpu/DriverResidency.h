#pragma once
// Sanitizer builds keep the OpenGL driver's libraries mapped until the process ends: the driver
// frees some of its blocks only when it is unloaded, and the leak check at exit can then neither
// name the unloaded code nor leave it out by the library's name.

namespace host {
// Does nothing outside sanitizer builds.
void KeepGraphicsDriverLoaded();
} // namespace host
