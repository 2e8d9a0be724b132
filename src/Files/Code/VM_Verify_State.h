#pragma once
// The verifier's picture of the value stack at one instruction: the slots from the frame's base
// to the top, each with its kind and, when a constant put it there, its value.

#include "Files/Code/VM_Verify.h"

#include <cstdint>
#include <vector>

enum class VSlot : uint8_t {
    Double,  // .d
    Float,   // .f
    Int32,   // .i
    Int64,   // .l
    Bool,    // .b
    Value,   // .v: a whole value
    String,  // .s: a string reference
    With,    // the record of a with block (its size depends on the instances it visits)
    Scalar4, // a 4-byte number whose type differs between paths
    Scalar8, // an 8-byte number whose type differs between paths
};

struct VStackSlot {
    VSlot kind;
    bool known = false; // value holds the constant the slot carries
    int32_t value = 0;

    bool operator==(const VStackSlot&) const = default;
};

using VStack = std::vector<VStackSlot>;

// An edge of the control-flow graph: the pc reached and the stack it is reached with.
struct VEdge {
    int32_t to;
    VStack stack;
};

// The instruction being checked: its words and the tables its operands index.
struct VInstruction {
    int32_t pc;
    int32_t length;
    uint32_t word;
    uint32_t operand; // first operand word (0 when there is none)
    const VMVerifyLimits* limits;
};

// How a refusal names a slot kind: ".i", "with record"...
const char* VM_VerifySlotName(VSlot kind);

// The code a straight run is walked in: its words, the length of the instruction starting at each
// word (0 inside one) and, per word, whether paths meet there (a join point, at or above 0).
struct VRun {
    const uint32_t* words;
    int32_t size;
    const int32_t* length;
    const int32_t* slot;
    const VMVerifyLimits* limits;
    int32_t stopPc; // the walk stops before this instruction too (-1: nowhere else)
};

// Applies the instructions from *pc on to stack, one after the other, up to the first one that has
// successors other than the next instruction (they go to jumps), that does not go on to the next
// instruction (falls is cleared) or whose next instruction is a join point, the code's end or the
// stop pc; *pc is left at that instruction. False with the reason, *pc at the refused instruction.
bool VM_VerifyRun(const VRun& run, int32_t* pc, VStack& stack, std::vector<VEdge>& jumps, bool& falls, char* reason,
                  size_t size);

// The stack the instruction at pc is reached with, walking the code from its start; false when no
// path reaches pc. Only error paths use it: it walks the whole code.
bool VM_StackLayoutAt(const uint32_t* words, int32_t size, int32_t pc, VStack* layout);
