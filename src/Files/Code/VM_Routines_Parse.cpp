/*
 * Reads numbers and bools from text through three small readers that report success and write
 * their result only then. The VM_Parse functions turn a failure into zero or false plus an
 * optional flag and error, while the KKTryParse functions just pass the success on.
 */
#include "Files/Code/VM_Routines_Parse.h"

#include "Files/Code/Code_Error.h"

#include <cstdlib>
#include <strings.h>

namespace {
// A text counts as a number when at least one character was consumed.
bool ReadReal(const char* text, double* out)
{
    if (text == nullptr)
        return false;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text)
        return false;
    *out = value;
    return true;
}

bool ReadInt64(const char* text, int64_t* out)
{
    if (text == nullptr)
        return false;
    char* end = nullptr;
    // Base 10 stops at the x of "0x1A" and gives 0, where strtod reads 26. Digits beyond 64 bits
    // give the nearest end of the range.
    const long long value = std::strtoll(text, &end, 10);
    if (end == text)
        return false;
    *out = value;
    return true;
}

bool ReadBool(const char* text, bool* out)
{
    double number = 0.0;
    // The number is tried first, so "0.5" is false and "1abc" is true. The words must match the
    // whole text: "true " with a trailing space fails.
    if (ReadReal(text, &number)) {
        *out = number > 0.5;
        return true;
    }
    // ReadReal also fails on null, which must not reach strcasecmp.
    if (text == nullptr)
        return false;
    if (strcasecmp(text, "true") == 0) {
        *out = true;
        return true;
    }
    if (strcasecmp(text, "false") == 0) {
        *out = false;
        return true;
    }
    return false;
}

void Fail(const char* text, bool report, bool* failed, const char* target)
{
    // Set before the error is raised, so the flag holds even if KKError does not come back here.
    if (failed != nullptr)
        *failed = true;
    if (report)
        KKError("unable to convert string \"%s\" to %s", text != nullptr ? text : "", target);
}
} // namespace

double VM_ParseReal(const char* text, bool report, bool* failed)
{
    double value = 0.0;
    if (ReadReal(text, &value))
        return value;
    Fail(text, report, failed, "float");
    return 0.0;
}

bool VM_ParseBool(const char* text, bool report, bool* failed)
{
    bool value = false;
    if (ReadBool(text, &value))
        return value;
    Fail(text, report, failed, "bool");
    return false;
}

int64_t VM_ParseInt64(const char* text, bool report, bool* failed)
{
    int64_t value = 0;
    if (ReadInt64(text, &value))
        return value;
    Fail(text, report, failed, "int64");
    return 0;
}

bool KKTryParseReal(const char* text, double* out)
{
    return ReadReal(text, out);
}

bool KKTryParseBool(const char* text, bool* out)
{
    return ReadBool(text, out);
}

bool KKTryParseInt32(const char* text, int32_t* out)
{
    int64_t value = 0;
    if (!ReadInt64(text, &value))
        return false;
    // Clamped while still 64 bits wide, as a plain cast would wrap: "3000000000" gives 2147483647,
    // not -1294967296.
    if (value > INT32_MAX)
        value = INT32_MAX;
    else if (value < INT32_MIN)
        value = INT32_MIN;
    *out = int32_t(value);
    return true;
}

bool KKTryParseInt64(const char* text, int64_t* out)
{
    return ReadInt64(text, out);
}
