#pragma once
// The event built-ins: running the parent's version of the current event, an event of self's own
// object or of another object, and a user event. They open the Misc family of built-ins; its init
// registers them first by calling this one.

void InitEventFunctions();
