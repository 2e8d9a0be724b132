#pragma once
// Decimal text of a whole number without the C library, for writers that must stay async-signal-safe.

#include <cstddef>

// Room for the longest text ("-9223372036854775808") and its terminator.
constexpr size_t kDecimalTextBytes = 21;

// Writes value in decimal, '-' first when negative, and a terminator; gives the length.
inline size_t DecimalText(long long value, char (&out)[kDecimalTextBytes])
{
    char digits[20];
    int n = 0;
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : value;
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    size_t length = 0;
    if (value < 0)
        out[length++] = '-';
    while (n > 0)
        out[length++] = digits[--n];
    out[length] = '\0';
    return length;
}
