#pragma once
// The reference chains of the bytecode. Names in the bytecode are resolved once: every reference
// to a variable or a function holds, before loading, the byte distance to the next reference of
// the same name, and the chains are followed and their links overwritten with the ids. The chunk
// loaders note where each chain starts; the chains are followed when code is first about to run:
// read through the file up to the end of that code, writing nothing, and linked only in the part of
// the file that holds the code, so a load reads only the code before the code that runs and writes
// only the code that runs. Compilers lay each chain out in file order, so once the walk has passed
// an entry's end every reference in it is known.
//
// A chain comes from an untrusted file: it may only write operand words of 4-byte operands inside
// the bytecode ranges, each once. A bad chain stops the code it reaches from running, and no code is
// linked after it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ByteReader;

enum class ChainKind { Variable, Function };

// A reference chain under way: the next reference and how many are left.
struct Chain {
    ChainKind kind;
    const char* name;
    uint32_t reference;
    uint32_t remaining;
    uint32_t id;
    size_t range = 0; // the bytecode range the last reference lay in
};

// A bytecode range of the code chunk, as file offsets; firstWord is set by CodeLinks_SetRanges.
struct CodeRange {
    uint64_t start;
    uint64_t end;
    uint64_t firstWord;
};

// Forgets the chains, the ranges and what the walks learnt: a game loaded next, even into the same
// memory, has its chains followed anew.
void CodeLinks_Forget();
// The loaded game file that the chains run through.
void CodeLinks_SetFile(uint8_t* file, size_t size);
// The bytecode ranges of the code chunk, in any order and overlapping or not: the only places a
// reference may lie. False, with a load error, when there is no memory to mark the references met.
bool CodeLinks_SetRanges(std::vector<CodeRange> ranges);
// Sets a chunk's chains waiting at their first references; nothing is read yet. False, with a load
// error, for chains in a file other than the one the header pass read.
bool CodeLinks_StartVariables(const ByteReader& file, std::vector<Chain>&& chains);
bool CodeLinks_StartFunctions(const ByteReader& file, std::vector<Chain>&& chains);
// Reads every chain through the bytes before end and links the part of the file that holds
// [start, end), once: true when every reference there holds its id. False after a fault (a reference
// outside the bytecode or at an instruction without a 4-byte operand, a reference met twice, a chain
// that steps back into code linked before), now or earlier.
bool CodeLinks_LinkThrough(uint64_t start, uint64_t end);
// The first fault a walk met, empty while there is none.
const std::string& CodeLinks_Failure();
