// Pop instructions: stores into variables of every scope, the delete and declare forms, the stack
// move form, popz and dup.
#include "Files/Code/Code_Access.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Element.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_JS_Compare.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/VM_Access.h"
#include "Files/Code/VM_Break.h"
#include "Files/Code/VM_Call.h"
#include "Files/Code/VM_Error.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Format.h"
#include "Files/Code/VM_LocalsPool.h"
#include "Files/Code/VM_PlainCells.h"
#include "Files/Code/VM_Services.h"
#include "Files/Code/Variable_Global.h"
#include "Files/Code/VM_Value.h"
#include "Files/Code/Variable_BuiltInTable.h"

#include <climits>
#include <cstring>
#include <string>

namespace {
// Stores into a cell of an object held on the collector's context stack for the store.
void StoreInto(KKObjectBase* container, RValue* cell, RValue* value, int32_t index)
{
    PushContextStack(container);
    // An index of INT32_MIN means the variable as a whole, other indexes an item of it.
    RValue_SetElement(cell, value, container, index);
    PopContextStack(1);
}

// The fatal error of a store that left a bad index in the pending record; true when there was one.
bool StoreIndexFailed(VMExec* frame, int32_t scope, int32_t slot, int32_t index)
{
    if (g_VariableIndexError.pending == 0)
        return false;
    // Cleared before the error is raised, so that an error handler that returns does not meet the
    // same record again.
    g_VariableIndexError.pending = 0;
    VM_FatalError(frame, "Pop :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
                  g_VariableIndexError.index, g_VariableIndexError.length, scope, Variable_GetName(scope, slot), slot,
                  index);
    return true;
}

// The text of a key for keyed access to an object's properties (1.5 names "1.5"); false when the
// key has no text.
bool KeyName(const RValue* key, std::string* name)
{
    RValue text = VM_MakeValue(KIND_UNDEFINED);
    // The text is looked at only when the conversion finished, and a result that isn't a string
    // counts as no text.
    const bool ok = F_JS_ToString(&text, key) == JS_DONE && RValue_Kind(text) == KIND_STRING;
    if (ok)
        *name = text.pRefString != nullptr && text.pRefString->m_pText != nullptr ? text.pRefString->m_pText : "";
    // Freed after name has taken its own copy of the characters.
    RValue_Free(&text);
    return ok;
}

// Writes container[key] (scope -10): an array item, or a property of an object through its
// accessor's setter or the property protocol.
void WriteKeyed(const VMVariableRef& ref, RValue* value, RValue* container, const RValue* key)
{
    // An array is written by the key as an integer, an object by the key as text. Failures raise
    // their own error here, and for that reason WriteVariable reports success for this scope.
    const uint32_t kind = RValue_Kind(*container);
    if (kind == KIND_ARRAY) {
        RValue_SetElement(container, value, nullptr, VM_ValueToInt32(*key));
        return;
    }
    if (kind != KIND_OBJECT || container->pObj == nullptr) {
        if (g_VMIgnoreBadReferences)
            return;
        KKError("Variable %s[%s](%d, %d) cannot be resolved.", "<unknown_object>",
                Variable_GetName(ref.scope, ref.slot), ref.slot, ref.index);
        return;
    }
    KKObjectBase* object = container->pObj;
    std::string name;
    if (!KeyName(key, &name)) {
        KKError("could not convert array-style access key to a string");
        return;
    }
    const int32_t slot = Variable_FindSlot(object, name.c_str());
    // A missing property has a negative slot and is not looked up; the write then goes to
    // JS_PutProperty.
    const RValue* cell = slot >= 0 ? VM_LocalCell(object, slot, false) : nullptr;
    if (cell != nullptr && JS_IsAccessor(cell)) {
        // The accessor is copied out of its cell because the setter can run code that changes the
        // object while the call is still using it.
        const RValue accessor = *cell;
        JS_CallSetter(object, value, &accessor);
        return;
    }
    JS_PutProperty(object, value, name.c_str(), false);
}

// Writes value by scope; false when the write failed.
bool WriteVariable(VMExec* frame, const VMVariableRef& ref, RValue* value, RValue* target, RValue* key)
{
    const int32_t scope = ref.scope;
    // A scope of zero or more goes to the service as it is; the special scopes in the switch are
    // negative. False from this function makes DoPop raise a fatal error, so cases that have
    // reported their own error, or that ignore the store, return true.
    if (scope >= 0)
        return g_VMServices.setValue(scope, ref.slot, ref.index, value);
    switch (scope) {
    case VM_SCOPE_SELF:
    case VM_SCOPE_OTHER:
        return g_VMServices.setValueDirect(scope == VM_SCOPE_SELF ? frame->self : frame->other, ref.slot, ref.index,
                                        value);
    case VM_SCOPE_GLOBAL:
        return Variable_Global_SetValue(ref.slot, ref.index, value);
    case VM_SCOPE_BUILTIN:
        // A declared global hides a built-in variable of the same slot. Slots outside the built-in
        // range are stored in self.
        if (Variable_Global_IsDeclared(ref.slot))
            return Variable_Global_SetValue(ref.slot, ref.index, value);
        // A negative id would make the lower bound meaningless, so it is excluded first. The test
        // against g_BuiltInVariableCount keeps the table index in range.
        if (VM_ArgumentRelativeId() >= 0 && ref.slot >= VM_ArgumentRelativeId() && ref.slot <= 9999 &&
            ref.slot < g_BuiltInVariableCount) {
            const BuiltInVariableEntry& entry = g_BuiltInVariables[ref.slot];
            if (entry.canSet && entry.setter != nullptr)
                return entry.setter(reinterpret_cast<CInstance*>(frame->self), ref.index, value);
            KKError("unable to set built in variable %s\n", entry.name != nullptr ? entry.name : "");
            // The error has been raised above; returning false would make DoPop add a fatal one.
            return true;
        }
        return g_VMServices.setValueDirect(frame->self, ref.slot, ref.index, value);
    case VM_SCOPE_LOCAL: {
        KKObjectBase* locals = VM_LevelLocals(frame);
        // Without inline slots there is no cell to store into, so the store is dropped and still
        // counts as done.
        if (locals != nullptr && locals->m_numInlineSlots != 0)
            StoreInto(locals, VM_LocalCell(locals, ref.slot, true), value, ref.index);
        return true;
    }
    case VM_SCOPE_LOCAL_OR_SELF:
        // Going by the code, this scope means a declared global first and self otherwise; the
        // level's locals are not consulted.
        if (Variable_Global_IsDeclared(ref.slot))
            return Variable_Global_SetValue(ref.slot, ref.index, value);
        return g_VMServices.setValueDirect(frame->self, ref.slot, ref.index, value);
    case VM_SCOPE_STACKTOP: {
        // The value taken from the stack decides the route: a number or reference is an id for the
        // service to look up, a pointer or object is written directly. A null object swallows the
        // store without an error.
        const uint32_t kind = target->kind & KIND_MASK;
        if (VM_IsNumberLike(kind) || kind == KIND_REF)
            return g_VMServices.setValue(VM_ValueToInt32(*target), ref.slot, ref.index, value);
        if (kind == KIND_PTR || kind == KIND_OBJECT)
            return target->pObj == nullptr || g_VMServices.setValueDirect(target->pObj, ref.slot, ref.index, value);
        if (g_VMIgnoreBadReferences)
            return true;
        KKError("Variable %s.%s(%d, %d) cannot be resolved.", "<unknown_object>", Variable_GetName(ref.scope, ref.slot),
                ref.slot, ref.index);
        return true;
    }
    case VM_SCOPE_KEYED:
        WriteKeyed(ref, value, target, key);
        return true;
    case VM_SCOPE_GLOBAL_CHAIN:
        return Variable_GlobalScope_SetValue(ref.slot, ref.index, value);
    case VM_SCOPE_ENCLOSING: {
        // A level without locals ignores the store, but a name not found on the chain returns
        // false and becomes a fatal error in DoPop.
        if (VM_LevelLocals(frame) == nullptr)
            return true;
        RValue* cell = nullptr;
        KKObjectBase* object = VM_FindEnclosing(frame, ref.slot, &cell);
        if (object == nullptr)
            return false;
        StoreInto(object, cell, value, ref.index);
        return true;
    }
    case VM_SCOPE_ARGUMENT_DEPTH: {
        // The slot packs two bytes, the argument number low and the depth above it: 0x0203 is
        // argument 3, two levels out.
        const int32_t k = ref.slot & 0xFF;
        const int32_t depth = (ref.slot >> 8) & 0xFF;
        RValue* cell = nullptr;
        if (depth == 0) {
            cell = k < frame->argumentSlots ? &frame->arguments[k] : nullptr;
        } else {
            KKObjectBase* object = VM_LevelLocals(frame);
            // Depth counts steps along the scope chain from this level's locals. From the object
            // reached, the arguments are found through its inline slot 0 and then slot 1 of the
            // object held there; argument k is slot k of the last object. A missing link or a slot
            // that holds no object leaves cell null, which ends in the fatal error below.
            for (int32_t i = 0; i < depth && object != nullptr; ++i)
                object = object->m_pPrev;
            for (int32_t s = 0; s < 2 && object != nullptr; ++s) {
                RValue* c = object->m_pInlineSlots != nullptr && uint32_t(s) < object->m_numInlineSlots
                                ? &object->m_pInlineSlots[s]
                                : nullptr;
                object = c != nullptr && (c->kind & KIND_MASK) == KIND_OBJECT ? c->pObj : nullptr;
            }
            if (object != nullptr && object->m_pInlineSlots != nullptr && uint32_t(k) < object->m_numInlineSlots)
                cell = &object->m_pInlineSlots[k];
        }
        if (cell == nullptr) {
            VM_FatalError(frame, "Unable to find any instance for argument scope '%d / %d'", k, depth);
            return true;
        }
        // DoPop releases value after this call, so the cell must get a copy with a reference of
        // its own.
        RValue_Copy(cell, value);
        return true;
    }
    case VM_SCOPE_ARGUMENT: {
        int32_t n;
        int32_t index = ref.index;
        // There are two ways to name an argument. With the array-like name the index selects the
        // argument and is then used up, so the argument is replaced as a whole. With a numbered
        // name the slot selects it and the index stays: slot VM_Argument0Id() + 2 with index 5
        // writes item 5 of the third argument.
        if (ref.slot == VM_ArgumentId() && ref.slot >= 0) {
            n = ref.index;
            index = INT32_MIN;
        } else if (VM_Argument0Id() >= 0 && ref.slot >= VM_Argument0Id()) {
            n = ref.slot - VM_Argument0Id();
        } else {
            return false;
        }
        if (n < 0 || n >= frame->argumentSlots)
            return false;
        RValue_SetElement(&frame->arguments[n], value, nullptr, index);
        return true;
    }
    case VM_SCOPE_STATIC: {
        KKObjectBase* statics = VM_GetStaticStruct(frame->code);
        if (statics == nullptr)
            return true;
        // An existing static is stored through its cell with the statics object held for the
        // collector; a name without a cell goes through the service.
        RValue* cell = statics->FindSlot(ref.slot);
        if (cell != nullptr)
            StoreInto(statics, cell, value, ref.index);
        else
            g_VMServices.setValueDirect(statics, ref.slot, ref.index, value);
        return true;
    }
    default:
        VM_FatalError(frame, "Pop :: Execution Error - Variable references invalid object (%d).%s", scope,
                      Variable_GetName(scope, ref.slot));
        return true;
    }
}

// The delete form: the result of deleting by scope.
bool DeleteVariable(VMExec* frame, const VMVariableRef& ref, RValue* target, const RValue* key, bool* failed)
{
    *failed = false;
    // The returned bool is the value the program sees. failed is separate and set only when the
    // enclosing scope lacks the name, so that DoPop can raise an error on top of the false result.
    switch (ref.scope) {
    case VM_SCOPE_ENCLOSING: {
        if (VM_LevelLocals(frame) == nullptr)
            return false;
        RValue* cell = nullptr;
        if (VM_FindEnclosing(frame, ref.slot, &cell) == nullptr) {
            *failed = true;
            return false;
        }
        // A cell can be deleted only while this flag bit is set. DoPop clears the same bit on a
        // value whose operand has bit 0x10000000.
        if ((cell->flags & 2) == 0)
            return false;
        // The cell stays in place and becomes undefined; the slot itself is not removed.
        RValue_SetUndefined(cell);
        return true;
    }
    case VM_SCOPE_GLOBAL_CHAIN:
        return Variable_GlobalScope_Delete(ref.slot, ref.index);
    case VM_SCOPE_LOCAL: {
        KKObjectBase* locals = VM_LevelLocals(frame);
        RValue* cell = locals != nullptr ? VM_LocalCell(locals, ref.slot, false) : nullptr;
        // Nothing is deleted for a local. The result only tells whether its cell already holds
        // undefined.
        return cell != nullptr && (cell->kind & KIND_MASK) == KIND_UNDEFINED;
    }
    case VM_SCOPE_STACKTOP:
        if ((target->kind & KIND_MASK) == KIND_UNSET)
            VM_ThrowReferenceError("Cannot find variable to delete");
        return false;
    case VM_SCOPE_KEYED: {
        const uint32_t kind = RValue_Kind(*target);
        if (kind == KIND_UNSET)
            VM_ThrowReferenceError("Cannot find variable to delete");
        std::string name;
        // The key is turned into text only for a real object. Other containers, and keys without
        // text, give false with no further error.
        if (kind != KIND_OBJECT || target->pObj == nullptr || !KeyName(key, &name))
            return false;
        bool deleted = false;
        JS_DeleteProperty(target->pObj, &deleted, name.c_str(), false);
        return deleted;
    }
    default:
        return false;
    }
}

// Reads the value of pop by the second nibble; false for a type the instruction does not take.
bool ReadPopValue(uint32_t type, uint8_t*& sp, RValue* value, bool int64AsKind)
{
    // A string or value is taken bit for bit with its reference, which DoPop must then release. sp
    // moves only for an accepted type, so after false the stack is as it was.
    switch (type) {
    case VMTYPE_DOUBLE:
        *value = VM_MakeNumber(VM_Read<double>(sp));
        sp += 8;
        return true;
    case VMTYPE_INT32:
        *value = VM_MakeNumber(VM_Read<int32_t>(sp));
        sp += 4;
        return true;
    case VMTYPE_INT64:
        // As a double an integer above 2^53 would lose its low digits. DoPop asks for the exact
        // kind in the .v form of the instruction and for a plain number in the .i form.
        if (int64AsKind)
            *value = VM_MakeValue(KIND_INT64, VM_Read<int64_t>(sp));
        else
            *value = VM_MakeNumber(static_cast<double>(VM_Read<int64_t>(sp)));
        sp += 8;
        return true;
    case VMTYPE_BOOL:
        *value = VM_MakeValue(KIND_BOOL);
        value->val = VM_Read<int32_t>(sp) != 0 ? 1.0 : 0.0;
        sp += 4;
        return true;
    case VMTYPE_VARIABLE:
        *value = VM_Read<RValue>(sp);
        sp += 16;
        return true;
    case VMTYPE_STRING:
        *value = VM_MakeValue(KIND_STRING);
        value->pRefString = VM_Read<RefString*>(sp);
        sp += 8;
        return true;
    default:
        return false;
    }
}

// The top item of S bytes goes k bytes down: the k bytes below it rise by S, so every item is
// kept exactly once (k = S swaps the top two).
uint8_t* StackMove(uint32_t word, uint8_t* sp)
{
    // The second type gives the width of the top item. The low byte is the distance and the next
    // byte a final stack adjustment, both signed and in four-byte units. With a .i on top and a
    // distance of 4, the 16 bytes below it move up by 4 and the integer ends at sp + 16.
    const int32_t s = VM_SlotWidth(VM_SecondType(word));
    const int32_t k = static_cast<int8_t>(word & 0xFF) * 4;
    const int32_t m = static_cast<int8_t>((word >> 8) & 0xFF) * 4;
    if (s > 0 && k > 0) {
        uint8_t saved[16];
        std::memcpy(saved, sp, size_t(s));
        // Source and target overlap when k is larger than s, so this has to be memmove. The top
        // item was saved first because it is overwritten here.
        std::memmove(sp, sp + s, size_t(k));
        std::memcpy(sp + k, saved, size_t(s));
    }
    // The adjustment applies even when nothing was moved; a byte of 0xFF is -1 and lowers sp by 4.
    return sp + m;
}
} // namespace

// The first type sets the stack order. For .i the value is on top and is read before the reference
// is decoded; for .v the index, target and key come first and the value lies below them. Changing
// the order of these reads would take the wrong bytes. After decoding, both forms share one write,
// one release and one error report.
uint8_t* DoPop(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame)
{
    const uint32_t first = VM_FirstType(word);
    const uint32_t second = VM_SecondType(word);
    RValue value = VM_MakeValue(KIND_UNDEFINED);
    VMVariableRef ref;
    if (first == VMTYPE_ERROR)
        return StackMove(word, sp);
    if (first == VMTYPE_INT32) {
        if (!ReadPopValue(second, sp, &value, false)) {
            VM_FatalError(frame, "Pop :: Execution Engine");
            return sp;
        }
        sp = VM_DecodeRef(word, operand, sp, false, &ref);
        if (operand != nullptr && (word & VM_OPERAND_FLAG) != 0 && (VM_Read<uint32_t>(operand) & 0x10000000u) != 0)
            value.flags &= ~2u;
    } else if (first == VMTYPE_VARIABLE) {
        sp = VM_DecodeRef(word, operand, sp, false, &ref);
    } else {
        VM_FatalError(frame, "Pop :: Execution Error - Instruction malformed");
        return sp;
    }
    // Scopes that take no target or key leave these as unset, so the releases below can run for
    // every scope.
    RValue target = VM_MakeValue(KIND_UNSET);
    RValue key = VM_MakeValue(KIND_UNSET);
    if (ref.scope == VM_SCOPE_STACKTOP) {
        target = VM_Read<RValue>(sp);
        sp += 16;
    } else if (ref.scope == VM_SCOPE_KEYED) {
        // The container is on top and the key is the value below it.
        target = VM_Read<RValue>(sp);
        key = VM_Read<RValue>(sp + 16);
        sp += 32;
    }
    if (first == VMTYPE_VARIABLE) {
        // The delete form has no value to pop and instead pushes a bool. Target and key are
        // released and the result is in place before a failure is reported, so the stack is
        // complete if the fatal error returns.
        if (second == VMTYPE_DELETE) {
            bool failed = false;
            RValue result = VM_MakeValue(KIND_BOOL);
            result.val = DeleteVariable(frame, ref, &target, &key, &failed) ? 1.0 : 0.0;
            RValue_SetUndefined(&target);
            RValue_SetUndefined(&key);
            sp -= 16;
            VM_Write(sp, result);
            if (failed)
                VM_FatalError(frame, "Pop :: Execution Error - Variable set failed %s - read only variable?",
                              Variable_GetName(ref.scope, ref.slot));
            return sp;
        }
        if (second == VMTYPE_UNDEFINED) {
            // The declare form acts on this level's own locals rather than searching outward: it
            // gets the cell for the name and makes it undefined. For other scopes a value of kind
            // unset is written through the usual path.
            if (ref.scope == VM_SCOPE_ENCLOSING) {
                KKObjectBase* locals = VM_LevelLocals(frame);
                if (ref.slot != VARIABLE_ID_BASE && locals != nullptr && locals->m_numInlineSlots != 0) {
                    if (RValue* cell = VM_LocalCell(locals, ref.slot, true))
                        RValue_SetUndefined(cell);
                }
                return sp;
            }
            value = VM_MakeValue(KIND_UNSET);
        } else if (second == VMTYPE_FLOAT || !ReadPopValue(second, sp, &value, true)) {
            VM_FatalError(frame, "Pop :: Execution Engine");
            return sp;
        }
    }
    // A record left by an earlier instruction would otherwise be reported as this store's error.
    // The error count is taken for the same reason: only a change during the write means that
    // setErrorText belongs to it.
    g_VariableIndexError.pending = 0;
    const int32_t setErrors = g_VMServices.setErrorCount();
    const bool ok = WriteVariable(frame, ref, &value, &target, &key);
    // Released before the error checks, because a fatal error need not come back here.
    RValue_SetUndefined(&value);
    RValue_SetUndefined(&target);
    RValue_SetUndefined(&key);
    // A bad index is reported first, whatever WriteVariable returned, as its message is more exact
    // than the general failure below.
    if (StoreIndexFailed(frame, ref.scope, ref.slot, ref.index))
        return sp;
    if (ok || frame->aborted)
        return sp;
    if (g_VMServices.setErrorCount() != setErrors)
        VM_FatalError(frame, "Pop :: Execution Error - Variable set failed %s. %s",
                      Variable_GetName(ref.scope, ref.slot), g_VMServices.setErrorText());
    else
        VM_FatalError(frame, "Pop :: Execution Error - Variable set failed %s - read only variable?",
                      Variable_GetName(ref.scope, ref.slot));
    return sp;
}

uint8_t* DoPopLocalFast(uint32_t, uint8_t* sp, const uint8_t* operand, VMExec* frame)
{
    const auto reference = VM_Read<uint32_t>(operand);
    int32_t index = INT32_MIN;
    // With the top bit set there is no index on the stack and the store replaces the whole
    // variable. Otherwise a four-byte index is popped, and another four bytes are skipped unless
    // bit 0x20000000 is set. With both bits clear the instruction takes 8 + 16 = 24 bytes.
    if ((reference & 0x80000000u) == 0) {
        index = VM_Read<int32_t>(sp);
        sp += 4;
        if ((reference & 0x20000000u) == 0)
            sp += 4;
    }
    RValue value = VM_Read<RValue>(sp);
    sp += 16;
    KKObjectBase* locals = VM_LevelLocals(frame);
    // Only this store's own bad index is reported below.
    g_VariableIndexError.pending = 0;
    if (locals != nullptr && locals->m_numInlineSlots != 0) {
        RValue* cell = VM_LocalCell(locals, static_cast<int32_t>(reference & 0x7FFFFFFu), true);
        // A cell that holds an object goes through StoreInto instead. In the direct case the old
        // content is freed and the stack's reference passes to the cell, so value must not be
        // released afterwards.
        if (index == INT32_MIN && (cell->kind & KIND_MASK) != KIND_OBJECT) {
            // A plain assignment moves the stack value into the cell.
            RValue_Free(cell);
            *cell = value;
            return sp;
        }
        if (VM_IsPlainKind(value)) {
            // An item store that needs no copy on write, barrier or release moves the value in.
            if (RValue* item = VM_PlainArrayItemForWrite(VM_CellArray(cell), index)) {
                *item = value;
                return sp;
            }
        }
        StoreInto(locals, cell, &value, index);
    }
    // Reached after a full store and also when the level has no cells; in both cases the popped
    // value still has to be released.
    RValue_SetUndefined(&value);
    StoreIndexFailed(frame, VM_SCOPE_LOCAL, static_cast<int32_t>(reference & 0x7FFFFFFu), index);
    return sp;
}

uint8_t* DoPopNull(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame)
{
    // This handler also serves opcode 0xFF, which is passed on to DoBreak with its low half as a
    // signed-free 16-bit number.
    if (VM_Opcode(word) == 0xFF)
        return DoBreak(static_cast<uint16_t>(word & 0xFFFF), word >> 16, sp, operand, frame, true);
    switch (VM_FirstType(word)) {
    case VMTYPE_DOUBLE:
    case VMTYPE_INT64:
        return sp + 8;
    case VMTYPE_FLOAT:
    case VMTYPE_INT32:
    case VMTYPE_BOOL:
        return sp + 4;
    // Strings and values own references, so dropping them takes a release as well as moving sp;
    // the plain types above need only the move.
    case VMTYPE_STRING: {
        RValue v = VM_MakeValue(KIND_STRING);
        v.pRefString = VM_Read<RefString*>(sp);
        RValue_Free(&v);
        return sp + 8;
    }
    case VMTYPE_VARIABLE: {
        RValue v = VM_Read<RValue>(sp);
        // The error can return, so the value is dropped in either case and the stack stays
        // balanced.
        if ((v.kind & KIND_MASK) == KIND_UNSET)
            VM_ThrowReferenceError("DoPopNull : Could not find variable");
        RValue_SetUndefined(&v);
        return sp + 16;
    }
    default:
        return sp;
    }
}

uint8_t* DoDup(uint32_t word, uint8_t* sp, const uint8_t*, VMExec*)
{
    const uint32_t type = (word >> 16) & 0xFF;
    if ((word & 0x8000u) == 0) {
        if (type > 6)
            return sp;
        // The count field is one less than the number of items: 0 copies the top item, and 1 with
        // .i copies the top two integers, eight bytes, in the same order.
        const int32_t n = static_cast<int32_t>(word & 0x7FFF) + 1;
        const int32_t width = VM_SlotWidth(type);
        if (width == 0)
            return sp;
        const int32_t bytes = width * n;
        uint8_t* from = sp;
        sp -= bytes;
        // The copy ends exactly where the source begins, so the two ranges can't overlap.
        std::memcpy(sp, from, size_t(bytes));
        if (type == VMTYPE_VARIABLE) {
            for (int32_t i = 0; i < n; ++i) {
                RValue copy = VM_Read<RValue>(sp + 16 * i);
                RValue taken = VM_MakeValue(KIND_UNDEFINED);
                // The byte copy duplicated references without counting them. Copying into a fresh
                // value gives the new slot a reference of its own; copy is not released, because
                // the original slot still owns that one.
                RValue_Copy(&taken, &copy);
                VM_Write(sp + 16 * i, taken);
            }
        } else if (type == VMTYPE_STRING) {
            for (int32_t i = 0; i < n; ++i) {
                RefString* s = VM_Read<RefString*>(sp + 8 * i);
                // The new slot gets a string object of its own, so that original and duplicate can
                // be released separately. A null pointer stays null.
                VM_Write(sp + 8 * i, s != nullptr ? new RefString(s->m_pText) : s);
            }
        }
        return sp;
    }
    int32_t unit;
    if (type == VMTYPE_INT32)
        unit = 4;
    else if (type == VMTYPE_VARIABLE)
        unit = 16;
    else {
        if (type <= 6)
            KKError("Argument type %d currently unhandled by DoDup swap mode", static_cast<int>(type));
        return sp;
    }
    // Swap mode exchanges two neighbouring blocks: the low 11 bits count the items on top and the
    // next four bits the items below them. With .v, 1 and 2 turn A B C, from the top, into B C A.
    const int32_t a = static_cast<int32_t>(word & 0x7FF) * unit;
    const int32_t b = static_cast<int32_t>((word >> 11) & 0xF) * unit;
    if (a > 0 && b > 0) {
        // The upper block can be 2047 * 16 = 32752 bytes long, so it is saved in a std::string
        // rather than a fixed array. The lower block may overlap its new place, hence the memmove.
        std::string saved(reinterpret_cast<const char*>(sp), size_t(a));
        std::memmove(sp, sp + a, size_t(b));
        std::memcpy(sp + b, saved.data(), size_t(a));
    }
    return sp;
}
