#pragma once
// The script-facing built-ins of the operating-system services: direct keyboard queries, the
// mouse, the clipboard, the pause event, facts about the system and the display, the window and
// device handles, platform hooks, cloud saving, opening web addresses and file search.

// Registers every built-in of the family with the function registry.
void InitOSFunctions();

#include <cstdint>

class CInstance;
struct RValue;

// Built-ins of this family that the Misc family registers: the window's and the graphics device's
// handles and the clipboard.
void F_WindowHandle(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_WindowDevice(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ClipboardHasText(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ClipboardGetText(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ClipboardSetText(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
