#pragma once
// The bytecode verifier: code from a game file or a debugger packet is walked along every path
// before it runs, so the interpreter may trust stack depths, slot types, branch targets and
// operand indices without checking them per instruction.

#include <cstddef>
#include <cstdint>

class CCode;

// Sizes of the tables that operands index; a negative size leaves that kind of index unchecked.
struct VMVerifyLimits {
    int32_t strings = -1;          // game string table (push.s)
    int32_t debugStrings = -1;     // expression string table (push.ds)
    int32_t builtinVariables = -1; // ids below 100000
    int32_t variableNames = -1;    // ids 100000 and up
    int32_t builtinFunctions = -1; // call.i ids below 100000
    int32_t scripts = -1;          // call.i ids 100000 and up
    int32_t tryHook = -1;          // function id of the try-block hook, whose constant targets are followed
};

// What the verifier refused: the byte offset of the instruction and the reason.
struct VMVerifyFault {
    int32_t pc = 0;
    char reason[128] = {};
};

// Walks the size bytes of words from the entry offset (a function nested in a script's code starts
// inside it). False with the fault when some path is unsound.
bool VM_Verify(const uint32_t* words, int32_t size, const VMVerifyLimits& limits, VMVerifyFault* fault,
               int32_t entry = 0);

// The limits of the loaded game: its string, variable, function and script tables.
VMVerifyLimits VM_GameVerifyLimits();

// Verifies the game-file entry of the record before its code first runs, once per entry of the
// loaded file (a record past the code table carries code verified where it was made): the entry
// from its first instruction and, nested in another's code, from where it starts. False with the
// message "code NAME pc N: REASON", every time the entry is asked for; message may be null.
bool VM_VerifyBeforeRun(const CCode* code, char* message, size_t size);
// Forgets what VM_VerifyBeforeRun found, for the next game file loaded.
void VM_ForgetVerifiedCode();
