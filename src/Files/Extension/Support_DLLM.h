#pragma once
// Native functions of extension libraries and of external_define: each definition is a record of
// the function table, whose index is the handle it is called by. Libraries are loaded by full path
// from the game's folder only (never from the save area, the system's search path, or through a
// link that leads out of the folder), under the name given or, when that file is missing, the
// forms "lib%s.so", "%s.so", "%s_x64.so" and "lib%s_x64.so" of its stem in the same folder.

#include <cstdint>
#include <string>

constexpr int32_t DLL_MAX_ARGUMENTS = 16;

// How an entry point was found: under its plain name, or under the Itanium mangling of a function
// with the built-in calling convention, void name(RValue&, CInstance*, CInstance*, int, RValue*).
enum DllLookupKind : uint32_t {
    DLL_LOOKUP_PLAIN = 0,
    DLL_LOOKUP_BUILTIN = 2,
};

struct DLL_RFunction {
    std::string path;       // the library's path as resolved
    void* module = nullptr; // null once freed
    std::string externalName;
    void* entryPoint = nullptr;
    uint32_t lookupKind = DLL_LOOKUP_PLAIN;
    int32_t argumentCount = 0;
    int32_t argumentKinds[DLL_MAX_ARGUMENTS] = {}; // 0 number (double), else string (UTF-8 text)
    bool returnsString = false;
};

// Defines a function: its record's index, or -1 (the reason on the consoles) when the count or
// kinds are refused, the library does not load or the symbol is missing. A second definition of
// the same library and name updates the record and returns the same index. A name that contains
// "RegisterCallbacks" is called at once with the four runner callbacks.
int32_t DLL_Define(const char* library, const char* externalName, int32_t ignored, int32_t argumentCount,
                   const int32_t* argumentKinds, bool returnsString);
// The record of an index; null for an index that names none.
DLL_RFunction* DLL_GetFunction(int32_t index);
// Frees the library of every record whose path is exactly this text; their calls then do nothing.
void DLL_Free(const char* path);
// Loads the library and calls one function with the argument as its only parameter; keeps no record.
void DLL_RunFunctionOnce(const char* library, const char* function, const char* argument);
// The ini's "PreGraphicsInitFile" list ('|' separated): the first that exists in the game's folder
// has its function called with the argument.
void Extension_PreGraphicsInit(const char* files, const char* function, const char* argument);
// The records and their libraries are forgotten (process end and tests); the libraries stay loaded.
void DLL_ClearTable();
