#pragma once
// What each built-in variable holds, for the reference of built-ins (docs/builtins.md): whether
// code indexes it as an array, and a line of what it holds. The engine's variable table says the
// rest (instance or global, read-only or not); a test holds the notes to that table.

#include <span>
#include <string_view>

struct BuiltinVariableNote {
    const char* name;
    bool array;        // read and written with an index ([0] when none is written)
    const char* holds; // one line
};

// Every note, sorted by name.
std::span<const BuiltinVariableNote> Function_VariableNotes();
// The note of a built-in variable, or null when it has none.
const BuiltinVariableNote* Function_FindVariableNote(std::string_view name);
