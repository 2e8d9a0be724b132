#pragma once
// The script-facing built-ins of the operating-system services: direct keyboard queries, the
// mouse, the clipboard, the pause event, facts about the system and the display, the window and
// device handles, platform hooks, cloud saving, opening web addresses and file search.

// Registers every built-in of the family with the function registry.
void InitOSFunctions();
