// The built-in variables' part of the reference, from the engine's own variable table (instance or
// global, read-only or not) and the notes of what each holds.
#include "MkGame_Builtins.h"

#include "Files/Code/Variable_BuiltInTable.h"
#include "Files/Function/Function_BuiltInVariables.h"
#include "Files/Function/Function_VariableNotes.h"

// Walks the table once and sorts its rows into two texts, so each section keeps the order of the
// table.
std::string MkGameVariableReference()
{
    // The table is read between this call and Variable_BuiltIn_Shutdown; the texts hold copies of
    // its names, so they outlast it.
    Variable_BuiltIn_Init();
    std::string instance, global;
    size_t listed = 0;
    for (int32_t id = 0; id < g_BuiltInVariableCount; ++id) {
        const BuiltInVariableEntry& row = g_BuiltInVariables[id];
        // The note may be null. The row is then still listed, without "array" and without a
        // description.
        const BuiltinVariableNote* note = Function_FindVariableNote(row.name);
        // Ids below g_InstanceBuiltInCount belong to instances and the rest to the game. The
        // traits add up in a fixed order, as in "instance, array, read-only".
        std::string traits = id < g_InstanceBuiltInCount ? "instance" : "global";
        if (note != nullptr && note->array)
            traits += ", array";
        if (!row.canSet)
            traits += ", read-only";
        std::string line = "- `" + std::string(row.name) + "` (" + traits + ")";
        if (note != nullptr)
            line += std::string(" ") + note->holds;
        (id < g_InstanceBuiltInCount ? instance : global) += line + "\n";
        ++listed;
    }
    Variable_BuiltIn_Shutdown();
    return "\n# Built-in variables\n\n"
           "Variables the engine defines itself: an instance's own (`push.v self.x`), or the game's\n"
           "(global: `push.v builtin.room_width`); an array takes an index (`pushi.e 0` then\n"
           "`pop.v.v self.alarm[]`), and a read-only one refuses a write at run time. From the engine's\n"
           "variable table. " +
           std::to_string(listed) + " variables.\n\n## Instance variables\n\n" + instance +
           "\n## Global variables\n\n" + global;
}
