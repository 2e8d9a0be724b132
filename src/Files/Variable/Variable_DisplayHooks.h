#pragma once
// What the built-in variables need of the display, which drawing keeps above them: the multisample
// levels the device offers ("display_aa"). Start-up fills the entry (Runner_InstallServices); without
// it the variable reads 0, no levels.

#include <cstdint>

struct VariableDisplayHooks {
    // The bit mask of the multisample levels, made once the device exists.
    int32_t (*multisampleMask)() = nullptr;
};
extern VariableDisplayHooks g_VariableDisplayHooks;
