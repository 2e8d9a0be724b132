#pragma once
// Shared pieces of the variable instructions: the decoded variable reference, the cells of the
// running level's locals and the messages of failed reads and writes.

#include <cstdint>

class KKObjectBase;
struct RValue;
struct VMExec;

constexpr int32_t VM_SCOPE_SELF = -1;
constexpr int32_t VM_SCOPE_OTHER = -2;
constexpr int32_t VM_SCOPE_ALL = -3;
constexpr int32_t VM_SCOPE_NOONE = -4;
constexpr int32_t VM_SCOPE_GLOBAL = -5;
constexpr int32_t VM_SCOPE_BUILTIN = -6;
constexpr int32_t VM_SCOPE_LOCAL = -7;
constexpr int32_t VM_SCOPE_LOCAL_OR_SELF = -8;
constexpr int32_t VM_SCOPE_STACKTOP = -9;
constexpr int32_t VM_SCOPE_KEYED = -10;
constexpr int32_t VM_SCOPE_GLOBAL_CHAIN = -11;
constexpr int32_t VM_SCOPE_ENCLOSING = -12;
constexpr int32_t VM_SCOPE_ARGUMENT_DEPTH = -13;
constexpr int32_t VM_SCOPE_NONE = -14;
constexpr int32_t VM_SCOPE_ARGUMENT = -15;
constexpr int32_t VM_SCOPE_STATIC = -16;

// The variable reference of push.v and pop after the reference operands were popped.
struct VMVariableRef {
    int32_t scope;
    int32_t slot;
    int32_t index; // INT32_MIN: the whole value
    bool forWriting;
    bool grow;
};

// Decodes the word's reference and pops its index and scope (the index only when bit 31 is clear,
// or, for a read, also when bits 31 and 28 are both set).
uint8_t* VM_DecodeRef(uint32_t word, const uint8_t* operand, uint8_t* sp, bool forRead, VMVariableRef* ref);

// The cell of a slot id in a locals-like object: the inline slot, else the map cell (made when
// create is set; null when absent otherwise).
RValue* VM_LocalCell(KKObjectBase* object, int32_t slot, bool create);

// Ids of "argument_relative", "argument" and "argument0" among the built-in variables; -1 when
// they are not registered.
int32_t VM_ArgumentRelativeId();
int32_t VM_ArgumentId();
int32_t VM_Argument0Id();

// The first object of the enclosing-locals chain from the frame's locals whose cell for the slot
// is set; null when none.
KKObjectBase* VM_FindEnclosing(VMExec* frame, int32_t slot, RValue** cell);
