#pragma once
// MD5 and SHA-1 of strings and files as lowercase hexadecimal, and Base64 of strings
// ("md5_string_utf8", "base64_encode", ...).

// Registers the eight names with the function registry.
void InitHashFunctions();
