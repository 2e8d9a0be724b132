/*
 * Answers three questions about an instruction word by fixed lookup: how many operand bytes follow
 * it, how wide its values are on the value stack, and what its opcode is called. Operand size and
 * slot width are separate answers for one type number and cannot stand in for each other. Nothing
 * here changes state, so calls may come in any order.
 */
#include "Files/Code/VM_Format.h"

// VM_InstructionSize adds an entry to 4 when bit 30 is set, so type 0 makes 12 bytes; a wrong
// entry would misalign every later instruction in a walk.
const int32_t g_VMOperandSize[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};

int32_t GetVMTypeSize(uint32_t type)
{
    // The mask keeps the index inside the 16 entries: 0x55 reads entry 5.
    return g_VMOperandSize[type & 0xF];
}

int32_t VM_SlotWidth(uint32_t type)
{
    // Unlike above, the type is not masked, so 0x55 gives 0, not 16.
    switch (type) {
    case 0:
    case 3:
    case 6:
        return 8;
    case 1:
    case 2:
    case 4:
        return 4;
    case 5:
        return 16;
    default:
        return 0;
    }
}

const char* VM_GetOpcodeName(uint32_t word)
{
    switch (VM_Opcode(word)) {
    case 0x05:
        return "popv";
    case 0x45:
        return "pop";
    case 0x07:
        return "conv";
    case 0x08:
        return "mul";
    case 0x09:
        return "div";
    case 0x0A:
        return "rem";
    case 0x0B:
        return "mod";
    case 0x0C:
        return "add";
    case 0x0D:
        return "sub";
    case 0x0E:
        return "and";
    case 0x0F:
        return "or";
    case 0x10:
        return "xor";
    case 0x11:
        return "neg";
    case 0x12:
        return "not";
    case 0x13:
        return "shl";
    case 0x14:
        return "shr";
    case 0x15:
        return "set";
    case 0x80:
        return "pushv";
    case 0xC0:
        return "push";
    case 0xC1:
        return "push.l";
    case 0xC2:
        return "push.g";
    case 0xC3:
        return "push.b";
    case 0x84:
        return "push.i";
    case 0x86:
        return "dup";
    case 0x99:
    case 0xD9:
        return "call";
    case 0x9C:
        return "ret";
    case 0x9D:
        return "exit";
    case 0x9E:
        return "popz";
    case 0xB6:
        return "b";
    case 0xB7:
        return "bt";
    case 0xB8:
        return "bf";
    case 0xBA:
        return "pushenv";
    case 0xBB:
        return "popenv";
    case 0xFF:
        // The low 16 bits select the sub-operation; VM_BREAKPOINT_WORD has 0 there and yields
        // "break".
        switch (word & 0xFFFF) {
        case 0xFFF7:
            return "restorearef";
        case 0xFFF8:
            return "savearef";
        case 0xFFF9:
            return "setstatic";
        case 0xFFFA:
            return "isstaticok";
        case 0xFFFB:
            return "setowner";
        case 0xFFFC:
            return "pushac";
        case 0xFFFD:
            return "popaf";
        case 0xFFFE:
            return "pushaf";
        case 0xFFFF:
            return "chkindex";
        default:
            return "break";
        }
    default:
        return "unknown";
    }
}
