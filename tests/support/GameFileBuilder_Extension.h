#pragma once
// Chunk writer for extension packages: "EXTN".

#include "support/GameFileBuilder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ExtensionFunctionEntry {
    std::string name;
    std::string externalName;
    int32_t id = 0;
    uint32_t kind = 11;
    uint32_t returnType = 2;             // 1 string, 2 number
    std::vector<uint32_t> argumentTypes; // 1 string, 2 number
};

struct ExtensionFileEntry {
    std::string fileName;
    std::string initFunction;  // empty: none
    std::string finalFunction; // empty: none
    uint32_t kind = 1;
    std::vector<std::optional<ExtensionFunctionEntry>> functions;
};

struct ExtensionOptionEntry {
    std::string name;
    std::string value;
    uint32_t kind = 2; // 0 boolean, 1 number, 2 string
};

struct ExtensionPackageEntry {
    std::string tag;
    std::string name;
    std::string extra;
    std::vector<std::optional<ExtensionFileEntry>> files;
    std::vector<std::optional<ExtensionOptionEntry>> options;
};

// u32 count and one offset per package (0 for an empty optional). Package {tag, name, extra, file
// list offset, option list offset}; a list is a u32 count and one offset per record. File {name,
// finalisation, initialisation, kind, function count, function offsets}; function {name, id, kind,
// return type, external name, argument count, one type per argument}; option {name, value, kind}.
// Texts are string-table offsets, 0 for an empty one.
void WriteExtensions(GameFileBuilder& builder, const std::vector<std::optional<ExtensionPackageEntry>>& packages);
