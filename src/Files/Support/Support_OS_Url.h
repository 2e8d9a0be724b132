#pragma once
// Web addresses: opening one in the default browser, and percent-encoding.

#include <cstddef>
#include <string>

// Opens the address with the desktop's opener; 0.0 on success, 1.0 on failure ("url_open").
double OS_OpenURL(const char* address);
// The address as it is opened: '\\' turned into '/', and every "//" not right after a ':' made
// one '/'.
std::string OS_NormaliseURL(const char* address);
