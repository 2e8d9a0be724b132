#pragma once
// The extension packages of the game file's "EXTN" chunk: packages of native libraries and script
// files, their functions (called through engine ids above 500000) and their options. Every text is
// the package's own copy; a missing text is empty.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct FormChunk;
class CExtensionPackage;

constexpr int32_t EXTENSION_MAX_ARGUMENTS = 16;
constexpr uint32_t EXTENSION_TYPE_STRING = 1;
constexpr uint32_t EXTENSION_TYPE_NUMBER = 2;
// The largest function id a game file may give: ids size the call tables.
constexpr int32_t EXTENSION_MAX_FUNCTION_ID = 0xFFFFF;

class CExtensionFunction {
public:
    std::string name;         // as the game's code calls it
    std::string externalName; // the symbol in the native library
    uint32_t kind = 0;
    int32_t id = 0;
    int32_t argumentCount = -1;
    std::array<uint32_t, EXTENSION_MAX_ARGUMENTS> argumentTypes{}; // 1 string, 2 number
    uint32_t returnType = EXTENSION_TYPE_NUMBER;
    CExtensionPackage* package = nullptr; // set by the set-up

    CExtensionFunction() { argumentTypes.fill(EXTENSION_TYPE_NUMBER); }
};

class CExtensionFile {
public:
    std::string fileName;
    uint32_t kind = 0;
    std::string initFunction;
    std::string finalFunction;
    std::vector<std::unique_ptr<CExtensionFunction>> functions;
};

class CExtensionOption {
public:
    std::string name;
    std::string value;
    uint32_t kind = 0; // 0 boolean, 1 number, 2 string
};

class CExtensionPackage {
public:
    CExtensionPackage();
    std::string name;
    std::string tag; // "temp%d" until the chunk sets it
    std::string extra;
    std::vector<std::unique_ptr<CExtensionFile>> files;
    std::vector<std::unique_ptr<CExtensionOption>> options;
};

// The packages in chunk order; an entry may be empty. Replaced by every load.
extern std::vector<std::unique_ptr<CExtensionPackage>> g_ExtensionPackages;

// The tag of the engine maker's own packages, which are not set up.
extern const char* const EXTENSION_RESERVED_TAG;

// The "EXTN" loader. Offsets, counts and ids that do not fit the file or the tables are load
// errors.
bool Extension_LoadChunk(const FormChunk& chunk);
