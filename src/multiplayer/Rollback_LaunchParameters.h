#pragma once
// The command-line parameters a rollback game is launched with ("game=...", "track=..."), read
// through the runner, which keeps the command line above rollback and fills this at start-up.

#include <cstdint>

struct RollbackLaunchParameters {
    // The kept arguments, the program's name first.
    int32_t (*count)() = nullptr;
    const char* (*text)(int32_t index) = nullptr;

    bool operator==(const RollbackLaunchParameters&) const = default;
};

extern RollbackLaunchParameters g_RollbackLaunchParameters;

// The text after the first "=" of the first parameter from index 1 on that begins with the key and
// holds a "="; empty when none does (or no command line is kept). Valid until the next parse.
const char* Rollback_GetLaunchParameter(const char* key);
