/*
 * Unpacks one typed stack slot into an RValue and returns the address just past it, so slots of
 * mixed width can be read in sequence.
 */
#include "Files/Code/VM_Ops.h"

uint8_t* VM_TypedSlotToRValue(uint8_t* slot, uint32_t type, RValue* v)
{
    switch (type) {
    case VMTYPE_DOUBLE:
        v->val = VM_Load<double>(slot);
        v->flags = 0;
        v->kind = KIND_NUMBER;
        return slot + 8;
    case VMTYPE_FLOAT:
        v->val = VM_Load<float>(slot);
        v->flags = 0;
        v->kind = KIND_NUMBER;
        return slot + 4;
    case VMTYPE_INT32:
        v->val = VM_Load<int32_t>(slot);
        v->flags = 0;
        v->kind = KIND_NUMBER;
        return slot + 4;
    case VMTYPE_INT64:
        // A double holds integers exactly only up to 2^53: 9007199254740993 becomes
        // 9007199254740992.
        v->val = static_cast<double>(VM_Load<int64_t>(slot));
        v->flags = 0;
        v->kind = KIND_NUMBER;
        return slot + 8;
    case VMTYPE_BOOL:
        v->val = VM_Load<int32_t>(slot) != 0 ? 1.0 : 0.0;
        v->flags = 0;
        v->kind = KIND_BOOL;
        return slot + 4;
    case VMTYPE_VARIABLE:
        std::memcpy(static_cast<void*>(v), slot, sizeof(RValue));
        // The bytes were copied without adding a reference, so the slot is emptied afterwards;
        // otherwise slot and v would both hold the same one.
        VM_EmptySlot(slot, type);
        return slot + 16;
    case VMTYPE_STRING:
        v->pRefString = VM_Load<RefString*>(slot);
        v->flags = 0;
        v->kind = KIND_STRING;
        VM_EmptySlot(slot, type);
        return slot + 8;
    case VMTYPE_UNDEFINED:
        v->v64 = 0;
        v->flags = 0;
        v->kind = KIND_UNDEFINED;
        // Undefined takes no stack room, so the address comes back unmoved.
        return slot;
    default:
        return slot;
    }
}
