#pragma once
// Hexadecimal text: the value of one digit, for every reader of hexadecimal numbers.

// The value of one hexadecimal digit of either case; -1 for any other character.
inline int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
