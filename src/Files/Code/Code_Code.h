#pragma once
// Code records: the run-time handle of one compiled code entry of the game file, the global
// list of every live record, and the game-file tables the records are made from.

#include <cstddef>
#include <cstdint>

class VMBuffer;
class KKObjectBase;

// Where the records find their entries. The game-file loader fills these; every pointer points
// into the loaded game file or the debug-symbol data, which outlive every record. Tables are
// read as little-endian u32 words at any alignment and checked against the data they lie in.
struct CodeTables {
    uint8_t* fileBase; // the loaded game file; file offsets count from here
    size_t fileSize;
    bool codePresent;           // the file has a code chunk (which may hold no entry)
    const uint8_t* codeOffsets; // code-entry offset table: codeCount u32 file offsets
    int32_t codeCount;
    bool newerBytecode; // format version 15 or later

    const uint8_t* debugBase; // the debug-symbol data; null without it
    size_t debugSize;
    // One u32 per code entry: debug offset of a record whose first u32 is the debug offset of
    // the code's source text (0 = none, in either place).
    const uint8_t* debugTexts;
    int32_t debugTextCount;
    // One u32 per code entry: its position in the line-table offsets below.
    const uint8_t* debugLineIndices;
    int32_t debugLineIndexCount;
    // Debug offsets of line tables (0 = none), each a u32 count followed by count u32 entries.
    const uint8_t* debugLineTables;
    int32_t debugLineTableCount;
    // The game has a debug-symbol file that is read only when first needed (its data can be
    // several times the size of the code): the first source text or line table asked for reads it.
    bool debugPending;
    // The game's reference chains have not all been followed yet: each code entry has them
    // followed through its bytecode before it first runs (VMServices::linkCode).
    bool linksPending;
};

extern CodeTables g_CodeTables;

// Flag bits of a code record, as the call paths read them.
constexpr uint32_t CODE_FLAG_ARGUMENTS = 1u;            // a call builds an "Arguments" object
constexpr uint32_t CODE_FLAG_KEEP_LOCALS = 2u;          // the "Locals" object outlives the call
constexpr uint32_t CODE_FLAG_NO_LOCALS = 4u;            // a call builds no "Locals" object
constexpr uint32_t CODE_FLAG_CONSTRUCTOR = 0x80000000u; // the code index carried bit 31

class CCode {
public:
    // Record of code entry index; bit 31 of the index marks a constructor and is kept only in the
    // flags. An index past the code table, or an entry that lies outside the game file, gives a
    // record without bytecode or name (the latter reported on the error console). With room for
    // a VMBuffer, the bytecode buffer is made there: the caller owns that memory and frees it after
    // the record is destroyed (a table of many records keeps their buffers in one block).
    explicit CCode(int32_t index, uint8_t kind = 0, void* bytecodeRoom = nullptr);
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;
    virtual ~CCode();

    // Takes the record out of the global list for good (its destruction then leaves the list alone).
    void Unlist();
    // The source text and the line table, once the debug-symbol data is read (see debugPending).
    const char* Source() const;
    VMBuffer* LineTable() const;

    CCode* next = nullptr;     // the record made before this one
    CCode* previous = nullptr; // the record made after this one, so that a record leaves the list at once
    int32_t kind = 1;
    int32_t state = 1;
    const char* source = nullptr; // source text from the debug data; "" past the code table
    VMBuffer* bytecode = nullptr;
    VMBuffer* lineTable = nullptr;
    const char* text = nullptr; // the same text as source
    const char* name = nullptr; // "zvl_Object_..." for object events, "zvl_Script_..." for scripts
    int32_t index = 0;
    bool unlisted = false; // destruction leaves the global list alone
    // The bytecode buffer lies in the room the constructor was given: destroyed, not freed.
    bool bytecodeInRoom = false;
    uint32_t parentOffset = 0; // newer bytecode: start of this code inside its container's bytecode
    uint32_t locals = 0;       // newer bytecode: number of local variables
    uint32_t arguments = 0;    // newer bytecode: number of declared arguments
    uint32_t flags = 0;
    KKObjectBase* staticObject = nullptr; // prototype of the objects this code constructs
};

// Reads the debug-symbol data when the game has some not read yet (CodeTables::debugPending).
void Code_NeedDebugSymbols();
// Gives the records made before the debug-symbol data was read their source texts and line tables.
void Code_AttachDebugSymbols();

// Every live record, newest first, and their number.
extern CCode* g_pCCodeList;
extern int32_t g_CCodeCount;
