// Push instructions: constants, variables of every scope, locals, globals and built-ins.
#include "Files/Code/Code_Access.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Element.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Internal.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_JS_Compare.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/Code/VM_Access.h"
#include "Files/Code/VM_Call.h"
#include "Files/Code/VM_Error.h"
#include "Files/Code/VM_Exec.h"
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
// The new object is handed over with no other holder: DoPush writes its pointer straight into an
// 8-byte stack slot.
RefString* NewString(const char* text)
{
    return new RefString(text);
}

// The object a stack-target value denotes; null (after its error) when none.
KKObjectBase* ResolveTarget(VMExec* frame, const RValue& target, const VMVariableRef& ref, bool* quiet)
{
    const uint32_t kind = target.kind & KIND_MASK;
    *quiet = false;
    // An object value is its own answer, so no instance search takes place. The pointer is
    // returned as stored, and a null one raises no error here.
    if (kind == KIND_PTR || kind == KIND_OBJECT)
        return target.pObj;
    if (kind == KIND_UNDEFINED || kind == KIND_UNSET) {
        *quiet = true;
        // The flag silences only the message. *quiet is already true, so the read still ends with
        // undefined on the stack and without a later error from PushVariable.
        if (g_VMIgnoreBadReferences)
            return nullptr;
        const char* format = "Variable %s.%s(%d, %d) cannot be resolved.";
        const char* type = g_VMServices.targetTypeName(frame->self, frame->other, ref.scope, ref.slot);
        const char* name = Variable_GetName(ref.scope, ref.slot);
        // Both kinds share the text but not the route: an unset target goes through
        // VM_ThrowReferenceError, an undefined one through KKError.
        if (kind == KIND_UNSET)
            VM_ThrowReferenceError(format, type, name, ref.slot, ref.index);
        else
            KKError(format, type, name, ref.slot, ref.index);
        return nullptr;
    }
    // Any other kind is taken as an id: it is converted to an integer and the first instance found
    // for it, with self and other as context, becomes the target.
    const int32_t id = VM_ValueToInt32(target);
    KKObjectBase* instance = Code_GetFirstInstance(frame->self, frame->other, id);
    if (instance == nullptr) {
        *quiet = true;
        if (VM_IsNumberLike(kind) || kind == KIND_STRING || kind == KIND_REF)
            KKError("Unable to find instance for object index %d", id);
        else
            KKError("Unable to get object for index %d\n", id);
    }
    return instance;
}

// An element read of a variable that the owner object holds, the owner being the current variable
// owner for the read (the container of an array made inside the variable).
bool ReadOwnedElement(KKObjectBase* owner, RValue* result, RValue* cell, const VMVariableRef& ref)
{
    // The owner has to be set before the element read, and it is cleared to null afterwards, not
    // put back to its earlier value. A caller that needs an owner of its own must set it again
    // after this call.
    g_pCurrentVariableOwner = owner;
    const bool ok = RValue_GetElement(result, cell, owner, ref.index, ref.forWriting, ref.grow);
    g_pCurrentVariableOwner = nullptr;
    return ok;
}

// Borrows the text of a string value, with "" standing in for a missing string or text so that
// callers get a usable pointer. The pointer depends on the value, which must not be freed while
// the text is in use.
const char* TextOf(const RValue& string)
{
    return string.pRefString != nullptr && string.pRefString->m_pText != nullptr ? string.pRefString->m_pText : "";
}

// A property of an object by name: a getter's result comes with its own reference, a stored value
// is copied; an absent property leaves the result unset.
void ReadProperty(KKObjectBase* object, const char* name, RValue* result)
{
    RValue found;
    JS_LookupProperty(object, &found, name);
    if (JS_IsAccessor(&found))
        JS_CallGetter(object, result, &found);
    else if (RValue_Kind(found) != KIND_UNSET)
        RValue_Copy(result, &found);
}

// The keyed read of an object: "Array" objects by element, any other object by the property the
// key names as text.
void ReadKeyedProperty(KKObjectBase* object, const RValue* key, RValue* result)
{
    // An object without a class name counts as a non-array. On an "Array" object a key of 2 reads
    // an element, while a string key such as "length" falls through to the property lookup below.
    const bool isArray = object->m_pClassName != nullptr && std::strcmp(object->m_pClassName, "Array") == 0;
    if (isArray && RValue_Kind(*key) != KIND_STRING) {
        RValue element;
        JS_GetPropertyByValue(object, key, &element);
        // A missing element leaves result untouched, and ReadKeyed later turns that into
        // undefined.
        if (RValue_Kind(element) != KIND_UNSET)
            RValue_Copy(result, &element);
        return;
    }
    if (isArray) {
        ReadProperty(object, TextOf(*key), result);
        return;
    }
    // Starting from undefined gives RValue_Free a valid value even when the conversion fails. The
    // free has to follow the property read because TextOf only borrows the converted text.
    RValue name = VM_MakeValue(KIND_UNDEFINED);
    if (F_JS_ToString(&name, key) == JS_DONE && RValue_Kind(name) == KIND_STRING)
        ReadProperty(object, TextOf(name), result);
    RValue_Free(&name);
}

// Reads container[key] (scope -10): an array item, a property of an object, or a property of the
// first instance a number-like container denotes. False when the read failed.
bool ReadKeyed(VMExec* frame, const VMVariableRef& ref, RValue* result, RValue* container, RValue* key)
{
    const uint32_t kind = RValue_Kind(*container);
    // The item index comes from the key, not from ref.index. The read is neither for writing nor
    // growing, so a keyed read asks for no change to the array.
    if (kind == KIND_ARRAY)
        return RValue_GetElement(result, container, nullptr, VM_ValueToInt32(*key), false, false);
    // The error is raised here and true is returned with an undefined result, so PushVariable adds
    // no second message.
    if (kind == KIND_UNSET || kind == KIND_UNDEFINED) {
        const char* format = "Variable %s.%s(%d, %d) cannot be resolved.";
        const char* name = Variable_GetName(ref.scope, ref.slot);
        *result = VM_MakeValue(KIND_UNDEFINED);
        RValue_SetUndefined(key);
        if (kind == KIND_UNSET)
            VM_ThrowReferenceError(format, "<unknown_object>", name, ref.slot, ref.index);
        else
            KKError(format, "<unknown_object>", name, ref.slot, ref.index);
        return true;
    }
    KKObjectBase* object = nullptr;
    if (kind == KIND_OBJECT || kind == KIND_PTR) {
        object = container->pObj;
    } else {
        const int32_t id = VM_ValueToInt32(*container);
        object = Code_GetFirstInstance(frame->self, frame->other, id);
        // After this error the read carries on with a null object, skips the property lookup and
        // ends as undefined.
        if (object == nullptr)
            KKError("Unable to get object for index %d\n", id);
    }
    if (object != nullptr)
        ReadKeyedProperty(object, key, result);
    // PushVariable treats an unset result as a fatal error. Turning it into undefined makes an
    // absent property or element an ordinary value.
    if (RValue_Kind(*result) == KIND_UNSET)
        *result = VM_MakeValue(KIND_UNDEFINED);
    return true;
}

// Reads a variable by scope into result; false when the read failed.
bool ReadVariable(VMExec* frame, VMVariableRef& ref, RValue* result, RValue* target, RValue* key, bool* quiet)
{
    *quiet = false;
    const int32_t scope = ref.scope;
    // Object and instance ids, the "all" scope and anything below VM_SCOPE_STATIC go to the
    // general getter. The switch below therefore sees only the remaining negative scopes.
    if (scope >= 0 || scope == VM_SCOPE_ALL || scope < VM_SCOPE_STATIC) {
        const bool ok = g_VMServices.getValue(scope, ref.slot, ref.index, result, ref.forWriting, ref.grow);
        // The missing instance is reported here, while the scope is at hand, and *quiet keeps
        // PushVariable from reporting the same failure again.
        if (!ok && Variable_NotFound) {
            VM_FatalError(frame, "Unable to find any instance for object index '%d' name '%s'", scope,
                          g_VMServices.objectName(scope));
            *quiet = true;
        }
        return ok;
    }
    switch (scope) {
    case VM_SCOPE_SELF:
    case VM_SCOPE_OTHER:
        return g_VMServices.getValueDirect(scope == VM_SCOPE_SELF ? frame->self : frame->other, ref.slot, ref.index,
                                        result, ref.forWriting, ref.grow);
    case VM_SCOPE_NOONE:
        Variable_NotFound = true;
        return false;
    case VM_SCOPE_GLOBAL:
        return Variable_Global_GetValue(ref.slot, ref.index, result, ref.forWriting, ref.grow);
    case VM_SCOPE_BUILTIN:
        // The order decides which variable wins: a declared global with this slot comes first,
        // then a built-in getter, and last the variable on self.
        if (Variable_Global_IsDeclared(ref.slot))
            return Variable_Global_GetValue(ref.slot, ref.index, result, ref.forWriting, ref.grow);
        // A negative id means the name was not found, and then no getter is tried. If
        // argument_relative had id 5, slot 7 could use its getter, while slot 4 would be read from
        // self.
        if (VM_ArgumentRelativeId() >= 0 && ref.slot >= VM_ArgumentRelativeId() && ref.slot < 10000 &&
            ref.slot < g_BuiltInVariableCount && g_BuiltInVariables[ref.slot].getter != nullptr)
            return g_BuiltInVariables[ref.slot].getter(reinterpret_cast<CInstance*>(frame->self), ref.index, result);
        return g_VMServices.getValueDirect(frame->self, ref.slot, ref.index, result, ref.forWriting, ref.grow);
    case VM_SCOPE_LOCAL: {
        KKObjectBase* locals = VM_LevelLocals(frame);
        if (locals == nullptr || locals->m_numInlineSlots == 0)
            return false;
        // A missing cell is created even for a plain read, so that the write case below has a cell
        // to put its array in. A cell that stays unset still ends in the error of PushVariable.
        RValue* cell = VM_LocalCell(locals, ref.slot, true);
        if (cell == nullptr)
            return false;
        // A read for writing needs an array to work on, so any other content is released and
        // replaced by a new one. The release must come before pArray is overwritten, and the
        // barrier tells the collector that locals now refers to the array.
        if (ref.forWriting && (cell->kind & KIND_MASK) != KIND_ARRAY) {
            RValue_SetUndefined(cell);
            cell->pArray = CreateArray();
            cell->kind = KIND_ARRAY;
            GCWriteBarrier(locals, cell->pArray);
        }
        return ReadOwnedElement(locals, result, cell, ref);
    }
    case VM_SCOPE_LOCAL_OR_SELF:
        // Only slots from VARIABLE_ID_BASE up are looked for among the locals. An unset local or a
        // failed element read is no error here: the search goes on to the variable on self.
        if (KKObjectBase* locals = VM_LevelLocals(frame); ref.slot >= VARIABLE_ID_BASE && locals != nullptr) {
            RValue* cell = VM_LocalCell(locals, ref.slot, false);
            if (cell != nullptr && (cell->kind & KIND_MASK) != KIND_UNSET &&
                RValue_GetElement(result, cell, locals, ref.index, false, false))
                return true;
        }
        return g_VMServices.getValueDirect(frame->self, ref.slot, ref.index, result, ref.forWriting, ref.grow);
    case VM_SCOPE_STACKTOP: {
        bool errorRaised = false;
        KKObjectBase* object = ResolveTarget(frame, *target, ref, &errorRaised);
        // target owns the value taken from the stack, so it is released on both paths once the
        // object has been resolved.
        RValue_SetUndefined(target);
        if (object == nullptr) {
            *result = VM_MakeValue(KIND_UNDEFINED);
            *quiet = true;
            return errorRaised;
        }
        return g_VMServices.getValueDirect(object, ref.slot, ref.index, result, ref.forWriting, ref.grow);
    }
    case VM_SCOPE_KEYED: {
        const bool ok = ReadKeyed(frame, ref, result, target, key);
        // ReadKeyed works on borrowed operands and puts its answer in result, so both stack values
        // are released here whether or not the read succeeded.
        RValue_SetUndefined(target);
        RValue_SetUndefined(key);
        return ok;
    }
    case VM_SCOPE_GLOBAL_CHAIN:
        return Variable_GlobalScope_GetValue(ref.slot, ref.index, result);
    case VM_SCOPE_ENCLOSING: {
        RValue* cell = nullptr;
        KKObjectBase* object = VM_FindEnclosing(frame, ref.slot, &cell);
        // When no enclosing object has the variable, result stays unset although true is returned,
        // and PushVariable reports it as not set.
        if (object != nullptr)
            RValue_GetElement(result, cell, object, ref.index, false, false);
        return true;
    }
    case VM_SCOPE_ARGUMENT_DEPTH: {
        // The slot packs two numbers: bits 0 to 7 hold the argument position and bits 8 to 15 the
        // depth. Slot 0x0203 means argument 3 at depth 2, and slot 0x0003 means argument 3 of the
        // running frame.
        const int32_t k = ref.slot & 0xFF;
        const int32_t depth = (ref.slot >> 8) & 0xFF;
        if (depth == 0) {
            if (k >= frame->argumentSlots)
                return false;
            RValue_Copy(result, &frame->arguments[k]);
            return true;
        }
        // Walks depth links outward from the current locals. A chain that ends early leaves object
        // null, which skips the next loop and fails the read.
        KKObjectBase* object = VM_LevelLocals(frame);
        for (int32_t i = 0; i < depth && object != nullptr; ++i)
            object = object->m_pPrev;
        // Two hops lead from there to the object holding the arguments: inline slot 0 of the first
        // object, then inline slot 1 of the object found in it. A slot that is missing or holds no
        // object ends the walk with null.
        for (int32_t s = 0; s < 2 && object != nullptr; ++s) {
            RValue* cell = object->m_pInlineSlots != nullptr && uint32_t(s) < object->m_numInlineSlots
                               ? &object->m_pInlineSlots[s]
                               : nullptr;
            object = cell != nullptr && (cell->kind & KIND_MASK) == KIND_OBJECT ? cell->pObj : nullptr;
        }
        if (object == nullptr || object->m_pInlineSlots == nullptr || uint32_t(k) >= object->m_numInlineSlots)
            return false;
        RValue_Copy(result, &object->m_pInlineSlots[k]);
        return true;
    }
    case VM_SCOPE_NONE:
        return true;
    case VM_SCOPE_ARGUMENT: {
        int32_t n;
        // With the slot of "argument" the index picks the argument, so argument[2] gives n = 2 and
        // the index is used up. With a numbered name the slot picks it, so argument3 gives n = 3
        // and an index stays in force for the element read.
        if (ref.slot == VM_ArgumentId() && ref.slot >= 0) {
            n = ref.index;
            ref.index = INT32_MIN;
        } else if (VM_Argument0Id() >= 0 && ref.slot >= VM_Argument0Id()) {
            n = ref.slot - VM_Argument0Id();
        } else {
            return false;
        }
        // An argument that was not passed reads as undefined without an error. A bare "argument"
        // lands here too, because its index is INT32_MIN.
        if (n < 0 || n >= frame->argumentSlots) {
            *result = VM_MakeValue(KIND_UNDEFINED);
            return true;
        }
        return RValue_GetElement(result, &frame->arguments[n], nullptr, ref.index, ref.forWriting, ref.grow);
    }
    case VM_SCOPE_STATIC: {
        KKObjectBase* statics = VM_GetStaticStruct(frame->code);
        if (statics == nullptr)
            return false;
        if (RValue* cell = statics->FindSlot(ref.slot)) {
            // An unset static cell counts as absent, and the lookup moves on to the prototype of
            // self.
            if ((cell->kind & KIND_MASK) != KIND_UNSET)
                return ReadOwnedElement(statics, result, cell, ref);
        }
        KKObjectBase* prototype = frame->self != nullptr ? frame->self->m_pPrototype : nullptr;
        return g_VMServices.getValueDirect(prototype, ref.slot, ref.index, result, ref.forWriting, ref.grow);
    }
    default:
        return false;
    }
}

// The item of a local array that a read copies as it is; null when the read takes the full path.
const RValue* PlainLocalItem(VMExec* frame, const VMVariableRef& ref)
{
    KKObjectBase* locals = VM_LevelLocals(frame);
    // The shortcut covers only reads of locals that are not for writing. The cell is looked up
    // without creating it, so a refused shortcut leaves the locals unchanged for ReadVariable.
    if (ref.scope != VM_SCOPE_LOCAL || ref.forWriting || locals == nullptr || locals->m_numInlineSlots == 0)
        return nullptr;
    return VM_PlainArrayItemForRead(VM_CellArray(VM_LocalCell(locals, ref.slot, false)), ref.index);
}

// Pushes one 16-byte value for a variable reference. The error state is reset before the read, and
// the result is written to the stack before any error is raised, so every path leaves a value at
// sp.
uint8_t* PushVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame)
{
    VMVariableRef ref;
    sp = VM_DecodeRef(word, operand, sp, true, &ref);
    if (const RValue* item = PlainLocalItem(frame, ref)) {
        // The shortcut bypasses the resets further down, so it clears the state itself. A flag
        // left by an earlier failed read would otherwise outlive this successful one.
        Variable_NotFound = false;
        g_VariableIndexError.pending = 0;
        g_pWrittenArray = nullptr;
        RValue value = VM_MakeValue(KIND_UNSET);
        RValue_Copy(&value, item);
        sp -= 16;
        VM_Write(sp, value);
        return sp;
    }
    RValue target = VM_MakeValue(KIND_UNSET);
    RValue key = VM_MakeValue(KIND_UNSET);
    // Starting from sp = 100, a stack target is read at 100 and the result replaces it there. A
    // keyed read takes the container at 100 and the key at 116, and leaves its result at 116.
    // Other scopes pop nothing more and push at 84.
    if (ref.scope == VM_SCOPE_STACKTOP) {
        target = VM_Read<RValue>(sp);
    } else if (ref.scope == VM_SCOPE_KEYED) {
        target = VM_Read<RValue>(sp);
        key = VM_Read<RValue>(sp + 16);
        sp += 16;
    } else {
        sp -= 16;
    }
    RValue result = VM_MakeValue(KIND_UNSET);
    Variable_NotFound = false;
    g_VariableIndexError.pending = 0;
    // The push and the pop must stay paired, so nothing may return between them.
    PushContextStack(nullptr);
    bool quiet = false;
    const bool ok = ReadVariable(frame, ref, &result, &target, &key, &quiet);
    PopContextStack(1);
    VM_Write(sp, result);
    // The result is already on the stack, and a stopped frame or an error already dealt with needs
    // no further message.
    if (frame->aborted || quiet)
        return sp;
    // This test comes before ok is looked at, so a scope that fails without touching result gets
    // this message. The branches below need a failed read that left some other value in result.
    if ((result.kind & KIND_MASK) == KIND_UNSET) {
        VM_FatalError(frame, "Variable %s.%s(%d, %d) not set before reading it.",
                      g_VMServices.targetTypeName(frame->self, frame->other, ref.scope, ref.slot),
                      Variable_GetName(ref.scope, ref.slot), ref.slot, ref.index);
    } else if (!ok) {
        if (g_VariableIndexError.pending != 0) {
            // The pending error is consumed before it is raised, so it cannot be taken for the
            // failure of a later read.
            g_VariableIndexError.pending = 0;
            VM_FatalError(frame, "Push :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
                          g_VariableIndexError.index, g_VariableIndexError.length, ref.scope,
                          Variable_GetName(ref.scope, ref.slot), ref.slot, ref.index);
        } else if (Variable_NotFound)
            VM_FatalError(frame, "Unable to find any instance for object index '%d' name '%s'", ref.scope,
                          g_VMServices.objectName(ref.scope));
        else
            VM_FatalError(frame, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", ref.scope,
                          Variable_GetName(ref.scope, ref.slot), ref.slot, ref.index);
    }
    return sp;
}

// Pushes a copy of a named cell of an object; unset or missing cells are the caller's error.
uint8_t* PushCell(uint8_t* sp, KKObjectBase* object, int32_t slot, bool* found)
{
    // The slot is pushed even when nothing is found, holding an unset value, so the stack depth is
    // the same on success and failure. A null object counts as a missing cell.
    sp -= 16;
    RValue value = VM_MakeValue(KIND_UNSET);
    RValue* cell = object != nullptr ? VM_LocalCell(object, slot, false) : nullptr;
    if (cell != nullptr)
        RValue_Copy(&value, cell);
    VM_Write(sp, value);
    *found = (value.kind & KIND_MASK) != KIND_UNSET;
    return sp;
}
} // namespace

// Caches the id once the lookup gives one. A negative answer is not kept, so a call made before
// the name can be found does not spoil later ones.
int32_t VM_ArgumentRelativeId()
{
    static int32_t id = -2;
    if (id < 0)
        id = Variable_BuiltIn_Find("argument_relative");
    return id;
}

// Uses the same retrying cache as VM_ArgumentRelativeId. ReadVariable compares slots with this id
// to recognize the indexed form of an argument.
int32_t VM_ArgumentId()
{
    static int32_t id = -2;
    if (id < 0)
        id = Variable_BuiltIn_Find("argument");
    return id;
}

// Cached in the same way. ReadVariable subtracts this id from a slot to get the argument number,
// which relies on the numbered names having consecutive ids.
int32_t VM_Argument0Id()
{
    static int32_t id = -2;
    if (id < 0)
        id = Variable_BuiltIn_Find("argument0");
    return id;
}

// Finds a variable's cell, first by position among the inline slots and then by the object's slot
// lookup. With 8 inline slots, VARIABLE_ID_BASE + 3 is inline cell 3; with 2 it goes to the
// lookup. The object must not be null. Callers check the kind as well as the pointer, since an
// existing cell may be unset.
RValue* VM_LocalCell(KKObjectBase* object, int32_t slot, bool create)
{
    if (object->m_pInlineSlots != nullptr && slot >= VARIABLE_ID_BASE &&
        uint32_t(slot - VARIABLE_ID_BASE) < object->m_numInlineSlots)
        return &object->m_pInlineSlots[slot - VARIABLE_ID_BASE];
    return create ? object->GetOrAddSlot(slot) : object->FindSlot(slot);
}

// Searches from the current locals outward, so the nearest object with a set value wins and unset
// cells are passed over. *cell is written only on success and must not be read after a null
// return.
KKObjectBase* VM_FindEnclosing(VMExec* frame, int32_t slot, RValue** cell)
{
    for (KKObjectBase* object = VM_LevelLocals(frame); object != nullptr; object = object->m_pPrev) {
        RValue* c = VM_LocalCell(object, slot, false);
        if (c != nullptr && (c->kind & KIND_MASK) != KIND_UNSET) {
            *cell = c;
            return object;
        }
    }
    return nullptr;
}

// Unpacks a variable reference and pops what its flags ask for, index first and scope second,
// returning the new sp. A stack target or key is left in place for the caller.
uint8_t* VM_DecodeRef(uint32_t word, const uint8_t* operand, uint8_t* sp, bool forRead, VMVariableRef* ref)
{
    // The low 16 bits are signed, so 0xFFFB gives scope -5.
    ref->scope = static_cast<int16_t>(word & 0xFFFF);
    ref->slot = -1;
    // INT32_MIN stands for "no index" and is what later code sees when none is popped.
    ref->index = INT32_MIN;
    ref->forWriting = false;
    ref->grow = false;
    // Without this bit there is no operand to read, and the reference keeps slot -1 and the scope
    // from the instruction.
    if ((word & 0x40000000u) == 0)
        return sp;
    const auto operandWord = VM_Read<uint32_t>(operand);
    // The slot is the low 27 bits; the flags tested below lie above them.
    ref->slot = static_cast<int32_t>(operandWord & 0x7FFFFFFu);
    ref->forWriting = forRead && (operandWord & 0x10000000u) != 0;
    ref->grow = ref->forWriting && (operandWord & 0x80000000u) != 0;
    // Bit 31 has two meanings. Clear, it says an index is on the stack. Set, it says there is
    // none, except in a read for writing, where it asks for growth and the index is popped all the
    // same.
    if ((operandWord & 0x80000000u) == 0 || ref->grow) {
        ref->index = VM_Read<int32_t>(sp);
        sp += 4;
    }
    // A scope from the stack replaces the one in the instruction. It lies beneath the index, so
    // the two pops cannot change places.
    if ((operandWord & 0x20000000u) == 0) {
        ref->scope = VM_Read<int32_t>(sp);
        sp += 4;
    }
    // The offset applies to whichever scope was chosen above: 5 becomes 100005, which ReadVariable
    // passes to the general getter.
    if ((operandWord & 0x40000000u) != 0)
        ref->scope += 100000;
    return sp;
}

// Pushes one value whose size depends on its type: 8 bytes for doubles, 64-bit integers and string
// pointers, 4 for the small types and 16 for variables. The stack grows downward, so sp is lowered
// before each write.
uint8_t* DoPush(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* frame)
{
    switch (VM_FirstType(word)) {
    case VMTYPE_DOUBLE:
    case VMTYPE_INT64:
        sp -= 8;
        // Copying the raw 64 bits serves both types, as no conversion takes place.
        VM_Write(sp, VM_Read<uint64_t>(operand));
        return sp;
    case VMTYPE_FLOAT:
    case VMTYPE_INT32:
    case VMTYPE_BOOL:
        sp -= 4;
        VM_Write(sp, VM_Read<uint32_t>(operand));
        return sp;
    case VMTYPE_STRING: {
        const auto index = VM_Read<int32_t>(operand);
        const char* text = index >= 0 && index < g_StringCount && g_ppStrings != nullptr ? g_ppStrings[index] : nullptr;
        // A bad index raises the error and leaves sp where it was, so no string slot exists after
        // this failure.
        if (text == nullptr) {
            VM_FatalError(frame, "String index %d out of range [%d]", index, g_StringCount);
            return sp;
        }
        sp -= 8;
        VM_Write(sp, NewString(text));
        return sp;
    }
    case VMTYPE_DS: {
        const auto index = VM_Read<int32_t>(operand);
        const char* text =
            index >= 0 && index < g_DebugStringCount && g_ppDebugStrings != nullptr ? g_ppDebugStrings[index] : nullptr;
        sp -= 8;
        // Unlike the string case above, a missing debug string is no error: a null pointer fills
        // the slot.
        VM_Write(sp, text != nullptr ? NewString(text) : static_cast<RefString*>(nullptr));
        return sp;
    }
    case VMTYPE_ERROR:
        sp -= 4;
        // The value sits in the instruction word, so the operand is not read. Sign extension turns
        // 0xFFFE into -2 before it is stored in 4 bytes.
        VM_Write(sp, static_cast<int32_t>(static_cast<int16_t>(word & 0xFFFF)));
        return sp;
    case VMTYPE_VARIABLE:
        return PushVariable(word, sp, operand, frame);
    default:
        return sp;
    }
}

// A direct read of the current locals: only the slot bits of the operand are used, no index or
// scope is popped, and outer objects are not searched. When the variable is not set, the unset
// value is already on the stack as the error is raised.
uint8_t* DoPushLocal(uint32_t, uint8_t* sp, const uint8_t* operand, VMExec* frame)
{
    const int32_t slot = static_cast<int32_t>(VM_Read<uint32_t>(operand) & 0x7FFFFFFu);
    bool found = false;
    sp = PushCell(sp, VM_LevelLocals(frame), slot, &found);
    if (!found)
        VM_FatalError(frame, "local variable %s(%d) not set before reading it.", Variable_GetName(-7, slot), slot);
    return sp;
}

// Works like DoPushLocal but looks in the global object.
uint8_t* DoPushGlobal(uint32_t, uint8_t* sp, const uint8_t* operand, VMExec* frame)
{
    const int32_t slot = static_cast<int32_t>(VM_Read<uint32_t>(operand) & 0x7FFFFFFu);
    bool found = false;
    sp = PushCell(sp, g_pGlobalObject, slot, &found);
    if (!found)
        VM_FatalError(frame, "global variable name '%s' index (%d) not set before reading it.",
                      Variable_GetName(-5, slot), slot);
    return sp;
}

uint8_t* DoPushBuiltin(uint32_t, uint8_t* sp, const uint8_t* operand, VMExec* frame)
{
    const int32_t slot = static_cast<int32_t>(VM_Read<uint32_t>(operand) & 0x7FFFFFFu);
    sp -= 16;
    // Zero is the value pushed for a built-in without a getter, and also the one left on the stack
    // when the slot is out of range.
    RValue value = VM_MakeNumber(0.0);
    // Only the upper bound needs a test, because the 27-bit mask cannot produce a negative slot.
    if (slot >= g_BuiltInVariableCount) {
        VM_Write(sp, value);
        VM_FatalError(frame, "DoPushBuiltin :: variable index is out of range %d max is %d", slot,
                      g_BuiltInVariableCount);
        return sp;
    }
    if (g_BuiltInVariables[slot].getter != nullptr)
        g_BuiltInVariables[slot].getter(nullptr, INT32_MIN, &value);
    VM_Write(sp, value);
    return sp;
}

// Pushes the signed 16-bit number held in the instruction as 4 bytes, which limits it to -32768
// through 32767. For example, 0xFFFF pushes -1.
uint8_t* DoPushI(uint32_t word, uint8_t* sp, const uint8_t*, VMExec*)
{
    sp -= 4;
    VM_Write(sp, static_cast<int32_t>(static_cast<int16_t>(word & 0xFFFF)));
    return sp;
}
