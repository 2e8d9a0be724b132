#pragma once
// The maker-prefixed and operating-system built-ins ("virtual_key_add", ...), ending with the
// internal functions of the language runtime.

void InitKikoFunctions();
