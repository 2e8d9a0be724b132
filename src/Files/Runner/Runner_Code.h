#pragma once
// The game's code in the game file: the header pass over the file (string table, general
// settings, code entries and variable names, before the window exists), and the chunk loaders
// that resolve the names in the bytecode. The loaders hand each name's reference chain to the walk
// (Runner_CodeLinks.h), which links the code when it is first about to run (Code_LinkEntry). Older
// bytecode is converted to the current opcode numbering in place at load.
//
// Every offset, count and length comes from an untrusted file and is checked before use. Bad tables
// fail the load through Form_LoadError; a bad chain stops the code that it reaches from running.

#include <cstddef>
#include <cstdint>

struct FormChunk;

// What the header pass keeps of the string table and the variable chunk (the code chunk's presence
// and its entries go to g_CodeTables, the texts of the strings to the interpreter's g_ppStrings,
// null for an entry of offset 0). Everything points into the loaded game file.
struct CodeChunkTables {
    const uint8_t* strings; // stringCount u32 file offsets, each of a u32 word before a text
    uint32_t stringCount;
    const uint8_t* variables; // the variable chunk's body
    uint32_t variableWords;   // its length in 32-bit words
    uint32_t globalCount;     // newer bytecode: number of global variables
    uint32_t instanceCount;   // newer bytecode: number of instance variables (2 when the file says 0)
    uint32_t localsSlotCount; // newer bytecode: inline slot count of every "Locals" object
};

extern CodeChunkTables g_CodeChunks;

// The header pass (start stage "Get Resolution"): records the string table and the code entries,
// reads the general settings and runs the master initialisation (masterInit, when given) as soon
// as it meets them, then reads the variable chunk and links its references. A container whose
// length word is not the size - 8 is raised as the run-time error "Error attempting to load wad
// file with unexpected size" (which the start stage's exception handler ends with exit code 1);
// false when that error returns, and when the file breaks its rules (reported with
// Form_LoadError, after which the start sequence ends the process with exit code 1).
bool Code_Load(uint8_t* data, uint32_t size, void (*masterInit)() = nullptr);
// The variable chunk: fills the variable name tables and writes the variable ids into the
// bytecode. False for a chunk too short to hold a variable (the tables are reset) and for bad data.
bool VARI_Load(const FormChunk& chunk);
// One entry of the variable chunk: the name's id (Variable_FindOrAddName, -1 for no name); an
// entry of the global kind (-5) also becomes the next global slot (Variable_Global_Slots).
int32_t VARI_DeclareVariable(const char* name, int32_t kind);
// The function chunk: writes the function ids into the bytecode and reads the names of each
// code's locals. An unknown function name fails the load.
bool FUNC_Load(const FormChunk& chunk);
// The code chunk in the dispatcher: converts older bytecode in place; newer bytecode is walked to
// check that its instructions end with their blocks.
bool CODE_Load(const FormChunk& chunk);

// Reads the reference chains through the file up to the end of code entry index and writes the
// ids into its bytecode, once: true when every reference in it holds its id (and for an index
// outside the code table). False with the fault when a chain breaks the file's rules before the
// end of the entry (a reference outside the bytecode or at an instruction without a 4-byte operand,
// a reference met twice, a chain that steps back into code linked before); no code is linked
// after a fault.
bool Code_LinkEntry(int32_t index, char* message, size_t size);

// base + offset, or null for offset 0 and for an offset outside the size bytes at base.
const uint8_t* OffsetToPointer(uint32_t offset, const uint8_t* base, size_t size);

// Forgets the tables, which point into a game file that is about to be freed.
void Code_FreeTables();
