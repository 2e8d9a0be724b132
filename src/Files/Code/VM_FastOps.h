#pragma once
// The instructions that the fast loop runs inline, without calling their handler: constants, stack
// moves, branches, int32, double and number-value arithmetic and comparison, whole reads and
// writes of plain self variables, locals and struct fields, and whole reads of plain arguments. The pre-decoding
// gives every instruction one of these codes beside its handler; VM_FAST_NONE calls the handler.
// Each inline form does exactly what its handler does for that word.

#include <cstdint>

enum VMFastOp : uint8_t {
    VM_FAST_NONE = 0,
    VM_FAST_PUSH_I16, // push.i: the int16 immediate as an int32
    VM_FAST_PUSH_4,   // push.i / push.f / push.b with a 4-byte operand
    VM_FAST_PUSH_8,   // push.d / push.l with an 8-byte operand
    VM_FAST_DUP_4,    // dup of one 4-byte slot
    VM_FAST_DUP_8,    // dup of one 8-byte slot
    VM_FAST_POPZ_4,   // popz of a 4-byte slot
    VM_FAST_POPZ_8,   // popz of an 8-byte slot
    VM_FAST_B,
    VM_FAST_BT,
    VM_FAST_BF,
    VM_FAST_ADD_II,
    VM_FAST_SUB_II,
    VM_FAST_ADD_DD,
    VM_FAST_SUB_DD,
    VM_FAST_ADD_VV, // both number values; other kinds call the handler
    VM_FAST_SUB_VV,
    VM_FAST_SET_II, // comparison kinds 1 to 6
    VM_FAST_SET_DD, // comparison kinds 1 to 6; a NaN difference calls the handler
    VM_FAST_SET_VV, // comparison kinds 1 to 6 of two number values; else the handler
    VM_FAST_CONV_IV,
    VM_FAST_ADD_VI,          // a number value and an int32: the number value of the sum
    VM_FAST_SUB_VI,          // the same for the difference
    VM_FAST_SET_VI,          // comparison kinds 1 to 6 of a number value and an int32
    VM_FAST_PUSH_ARG,        // push.v of argument k of the running level (scope -13, depth 0) holding a number
    VM_FAST_PUSH_SELF,       // push.v of a named self variable, whole, whose cell VM_PlainSiteCell gives
    VM_FAST_POP_SELF,        // pop.v.v of the same form; the value must hold neither an array nor an object
    VM_FAST_RET_V,           // ret.v inside a called script; at the frame's own level the handler runs
    VM_FAST_PUSH_SELF_ITEM,  // push.v of self.x[i], i an int32 on the stack, of a plain item (VM_PlainArrayItemForRead)
    VM_FAST_POP_SELF_ITEM,   // pop.i.i / pop.i.d into self.x[i] of an item VM_PlainArrayItemForWrite gives
    VM_FAST_POPZ_V,          // popz of a value that holds no reference and is not unset
    VM_FAST_PUSH_LOCAL,      // push.v local.x whole and pushlocal.v, of a cell VM_PlainLocalCell gives
    VM_FAST_PUSH_ARGUMENT,   // push.v argument.argumentN whole (scope -15) of a plain argument or past the count
    VM_FAST_POP_LOCAL,       // pop.v.v local.x whole of a plain value into a cell VM_PlainLocalCellForWrite gives
    VM_FAST_PUSH_FIELD,      // push.v stack.x whole, scope -9 popped, of a VM_PlainTarget's cell VM_ReadSiteCell reads
    VM_FAST_POP_FIELD,       // pop.v.v stack.x whole of a plain value into the same cell
    VM_FAST_MUL_VV,          // both number values
    VM_FAST_MUL_VI,          // a number value and an int32
    VM_FAST_ARITH_VD,        // add, sub or mul of a number value and a double: the number value
    VM_FAST_CONV_VI,         // conv.v.i of a number or bool value: truncated to int32
    VM_FAST_CONV_VD,         // conv.v.d of a number or bool value
    VM_FAST_PUSH_LOCAL_ITEM, // push.v local.x[i], i an int32 on the stack, of a plain item of an inline local's array
    VM_FAST_POP_LOCAL_ITEM,  // pop.v.v local.x[i] of a plain value into an item VM_PlainArrayItemForWrite gives
    VM_FAST_EXIT,            // exit inside a called script; at the frame's own level the handler runs
    VM_FAST_CALL_METHOD,     // callv.v of a script method value with pooled locals and an object self target
    VM_FAST_SET_VD, // comparison kinds 1 to 6 of a number value and a double; a NaN difference calls the handler
    VM_FAST_PUSH_TARGET_FIELD, // push.v stacktarget.x whole (scope -9 in the word), as VM_FAST_PUSH_FIELD
    VM_FAST_POP_TARGET_FIELD,  // pop.v.v stacktarget.x whole, as VM_FAST_POP_FIELD
    VM_FAST_CALL_BUILTIN,      // call.i of a built-in id through its quick entry (Function_Quick); else the handler
    // From here on, the forms with a site record (VM_FusedSites.h), which a form before them may
    // hand on to them.
    VM_FAST_CALL_SCRIPT, // call.i of a script id (the words DoCallScriptFast serves)
    // Fused forms (VM_FuseInstructions), at the first instruction of their sequence; a local that
    // does not hold a number runs the first instruction alone (VM_FAST_PUSH_LOCAL).
    VM_FAST_LOCAL_COMPARE_BRANCH,          // push local.x, push.i/push.d c, set.i.v/set.d.v, bf/bt
    VM_FAST_LOCAL_ARITH_CONSTANT,          // push local.x, push.i/push.d c, add/sub/mul .i.v/.d.v, pop.v.v local.x
    VM_FAST_LOCAL_ARITH_CONSTANT_JUMP,     // the same followed by b
    VM_FAST_LOCAL_ARGUMENT_COMPARE_BRANCH, // push local.x, push.v argument.argumentN, set.v.v, bf/bt
    VM_FAST_LOCAL_FIELD_READ,              // push local.x, pushi.e -9, push.v stack.f (or push.v stacktarget.f)
    VM_FAST_LOCAL_FIELD_WRITE,             // push local.x, pushi.e -9, pop.v.v stack.f (or pop.v.v stacktarget.f)
    VM_FAST_LOCAL_APPEND_CONSTANT,         // push local.x, push.s c, conv.s.v, add.v.v, pop.v.v local.x
    VM_FAST_LOCAL_ARITH_CONSTANT_PUSH,     // push local.x, push.i/push.d c, add/sub/mul .i.v/.d.v
    VM_FAST_LOCAL_ITEM_READ,               // push local.i, conv.v.i, push.v local.a[]
    VM_FAST_LOCAL_ITEM_WRITE,              // push local.i, conv.v.i, pop.v.v local.a[]
    VM_FAST_LOCAL_FIELD_ARITH,             // the field read, then add/sub/mul.v.v
    VM_FAST_ARITH_POP_LOCAL,               // add/sub/mul.v.v, pop.v.v local.x; else the operation alone
    VM_FAST_LOCAL_ITEM_ACCUMULATE,         // push local.x, (push local.i, conv.v.i, push.v local.a[]),
                                           // add/sub/mul.v.v, pop.v.v local.x
    VM_FAST_LOCAL_METHOD_CALL,             // push local.x twice, pushi.e -9, push.v stack.f, callv.v n of
                                           // a struct's method that callMethod would enter quickly
    VM_FAST_LOCALS_CALL_BUILTIN,           // push local.a (push local.b), call.i of a built-in with a
                                           // quick entry and one (two) arguments
    // An argument that does not hold a number runs its push alone (VM_FAST_PUSH_ARGUMENT).
    VM_FAST_ARGUMENT_COMPARE_BRANCH, // push.v argument.argumentN, push.i/push.d c, set.i.v/set.d.v, bf/bt
    VM_FAST_ARGUMENT_ARITH_CONSTANT, // push.v argument.argumentN, push.i/push.d c, add/sub/mul .i.v/.d.v
    // A self variable changed in place; a cell or operand that is no number runs the push alone (its handler).
    VM_FAST_SELF_ARITH,      // push.v self.x, push.v argscope.#k or push.i/push.d c, add/sub/mul, pop.v.v self.x
    VM_FAST_ARGUMENT_RETURN, // push.v argument.argumentN, ret.v inside a called script
    // Two values that are not both numbers, or a return at the frame's own level, run the
    // operation alone.
    VM_FAST_ARITH_RETURN, // add/sub/mul.v.v, ret.v inside a called script
    // A counter kept on the stack as an int32.
    VM_FAST_TOP_COMPARE_BRANCH, // dup.i, push.i/pushi.e c, set.i.i, bf/bt
    VM_FAST_TOP_ADD_JUMP,       // push.i/pushi.e c, add.i.i, b
    // A string self variable that no other value holds, appended to in place; else the push alone.
    VM_FAST_SELF_APPEND_CONSTANT, // push.v self.x, push.s c, conv.s.v and add.v.v or add.s.v, pop.v.v self.x
    // A loop's step followed by the loop's test of the same local, through its jump
    // (VM_FAST_LOCAL_ARITH_CONSTANT_JUMP) or right after it (VM_FAST_LOCAL_ARITH_CONSTANT, a loop
    // tested at its bottom): the step, then the test (VM_FAST_LOCAL_COMPARE_BRANCH or
    // VM_FAST_LOCAL_ARGUMENT_COMPARE_BRANCH, whose pc and record the step's `target` and
    // `targetSite` name) without a dispatch between them.
    VM_FAST_LOCAL_STEP_TEST,
    VM_FAST_LOCALS_ACCUMULATE_BUILTIN, // push local.x, then VM_FAST_LOCALS_CALL_BUILTIN's sequence,
                                       // add/sub/mul.v.v, pop.v.v local.x
    // VM_FAST_ARGUMENT_ARITH_CONSTANT whose value is the last argument of the script call after it:
    // the call (VM_FAST_CALL_SCRIPT, with the next record) follows without a dispatch.
    VM_FAST_ARGUMENT_ARITH_CALL,
    // push local.x whole (or pushlocal.v) of a plain value followed by a site form, a call's or a
    // fused one's, which follows without a dispatch; a value that is not plain runs the push alone.
    VM_FAST_LOCAL_PUSH_ON,
    // Two number locals: push local.x, push local.y, add/sub/mul.v.v, pop.v.v local.x changes x in
    // place; else the push alone.
    VM_FAST_LOCAL_ARITH_LOCAL,
    // push local.x, then VM_FAST_LOCAL_FIELD_ARITH's sequence on the struct in another local, pop.v.v
    // local.x, with numbers in x and the field: x changes in place; else the push alone.
    VM_FAST_LOCAL_FIELD_ACCUMULATE,
    // The field read of a struct local (VM_FAST_LOCAL_FIELD_READ), push.i/push.d c, add/sub/mul
    // .i.v/.d.v, then the field write of the same local and field: a number field changes in place;
    // else the push alone.
    VM_FAST_LOCAL_FIELD_ARITH_CONSTANT,
};
constexpr uint8_t VM_FAST_LAST_FORM = VM_FAST_LOCAL_FIELD_ARITH_CONSTANT;
constexpr uint8_t VM_FAST_FIRST_SITE_FORM = VM_FAST_CALL_SCRIPT;

// The inline form of the word (with its operand, which must be there when bit 30 is set),
// VM_FAST_NONE when it has none.
VMFastOp VM_SelectFastOp(uint32_t word, const uint32_t* operand);
// Gives the fused forms to the sequences that start them, in a table of inline forms whose branch
// forms name valid targets only. No sequence spans an instruction that a branch targets. Returns
// the table of their records and of the self and stack-target variable forms' records
// (VM_FusedSites.h), a tracked allocation; null when there are none (or the table could not be
// made, and then nothing is fused and the forms that need a record take their handlers).
int32_t* VM_FuseInstructions(const uint32_t* words, int32_t size, uint8_t* fastOps);
