#pragma once
// Web addresses: opening one in the default browser, and percent-encoding.

#include <cstddef>
#include <string>

// Opens the address with the desktop's opener; 0.0 on success, 1.0 on failure ("url_open").
double OS_OpenURL(const char* address);
// The address as it is opened: '\\' turned into '/', and every "//" not right after a ':' made
// one '/'.
std::string OS_NormaliseURL(const char* address);
// The address with the blanks and control characters at both ends cut; what lies between stays.
std::string OS_TrimURL(const char* address);
// The scheme of an address, without its ':' ("https"); empty when it has none: a letter followed by
// at least one more letter, digit, '+', '-' or '.', up to the first ':' (a single letter and a colon
// is a drive).
std::string OS_URLScheme(const std::string& address);
// Appends text to the NUL-terminated buffer of capacity bytes, keeping letters, digits and
// ":/?#[]@!$&'()*+.;=-._~" and writing every other byte as '%' and two upper-case hexadecimal
// digits. An escape that does not fit whole is left out, as is everything after it.
void URL_Encode(char* buffer, size_t capacity, const char* text);
