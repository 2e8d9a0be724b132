#pragma once
// Text to number and bool as the conversion and comparison instructions and the argument
// conversions read it: a leading number as strtod and base-10 strtoll read it (leading white space
// skipped, the rest ignored: "12abc" is 12); bool words compare without regard to case.

#include <cstdint>

// `failed` (may be null) is set on failure and left alone on success. With `report`, a failure
// also raises "unable to convert string \"%s\" to float" (bool, int64).
double VM_ParseReal(const char* text, bool report, bool* failed);
// A number gives number > 0.5; else "true" and "false".
bool VM_ParseBool(const char* text, bool report, bool* failed);
int64_t VM_ParseInt64(const char* text, bool report, bool* failed);

// True when a value was read into `out`; `out` is left alone otherwise.
bool KKTryParseReal(const char* text, double* out);
bool KKTryParseBool(const char* text, bool* out);
// Values beyond the 32-bit range give its nearest end.
bool KKTryParseInt32(const char* text, int32_t* out);
bool KKTryParseInt64(const char* text, int64_t* out);
