/*
 * Runs a loop program twice over the same code, once in the fast loop and once in the debug loop,
 * and reports where the two outcomes differ. The constructor saves the virtual machine's global
 * tables and hooks and installs its own; the destructor puts them back. Each run begins with
 * cleared cells and a new struct. Plain function hooks collect errors, fatal errors and pump
 * states in variables shared by this file, which RunIn resets first and moves into the Outcome at
 * the end, so runs must not overlap.
 */
#include "VM_LoopForms.h"
#include "VM_LoopFormsLayout.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Internal.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/VM_Access.h"
#include "Files/Code/VM_Error.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Services.h"
#include "Files/Script/Script_Class.h"
#include "Files/Script/Script_Main.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <vector>

namespace vmrun {
using namespace loopforms;

namespace {
// loop_pick: the sum of its arguments when they are all numbers, else -1 with an error; the quick
// entry gives the same sum and declines anything else.
bool PickSum(const RValue* args, int32_t argc, double* sum)
{
    *sum = 0.25;
    // The total starts at 0.25, so arguments 1 and 2 give 3.25 and an empty list gives 0.25. The
    // first argument that is no number ends the sum, leaving a partial total that the callers
    // discard.
    for (int32_t i = 0; i < argc; ++i) {
        if (RValue_Kind(args[i]) != KIND_NUMBER)
            return false;
        *sum += args[i].val;
    }
    return true;
}

void Pick(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    double sum = 0;
    if (!PickSum(args, argc, &sum)) {
        KKError("loop_pick: an argument is no number");
        sum = -1;
    }
    *result = VM_MakeNumber(sum);
}

// On a refusal the result is left unwritten and no error is raised; reporting the bad argument is
// left to Pick.
bool QuickPick(RValue* result, RValue* args, int32_t argc)
{
    double sum = 0;
    if (!PickSum(args, argc, &sum))
        return false;
    *result = VM_MakeNumber(sum);
    return true;
}

// Ends a run that pumped the window messages past its budget.
struct RanAway {};

// The run-time errors of a run in order, each text kept once: a loop that raises errors each round
// until the pump budget stops it keeps a pointer a round.
std::set<std::string> g_errorTexts;
// Points into the set above, whose elements stay in place as others are added. The pointers are
// valid until the set is cleared.
std::vector<const std::string*> g_errors;
std::vector<std::string> g_fatals;
int32_t g_pumps = 0;

void CaptureError(const char* text)
{
    // Inserting a text that is already there gives back the existing element, so a repeated error
    // costs one pointer.
    g_errors.push_back(&*g_errorTexts.insert(text).first);
}

// The errors as lines, a block of up to four errors that repeats back to back written once with the
// times it came, so that a loop that raises the same errors each round gives a few lines.
std::vector<std::string> ErrorLines(const std::vector<const std::string*>& errors)
{
    constexpr size_t kLongestBlock = 4;
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < errors.size()) {
        size_t block = 1;
        size_t times = 1;
        // Tries blocks of one to four errors from here and keeps the one whose repeats cover the
        // most. For a, b, a, b, a, b a block of one covers 1 and a block of two covers 6, which
        // gives "a; b (3 times)".
        for (size_t length = 1; length <= kLongestBlock; ++length) {
            size_t repeats = 1;
            while (at + (repeats + 1) * length <= errors.size() &&
                   std::equal(errors.begin() + at, errors.begin() + at + length, errors.begin() + at + repeats * length))
                ++repeats;
            // A block must really repeat, or four different errors would count as a block. On a
            // tie the shorter block stays: a, a, a, a is one error four times, not a pair twice.
            if (repeats > 1 && repeats * length > times * block) {
                block = length;
                times = repeats;
            }
        }
        std::string line = *errors[at];
        for (size_t k = 1; k < block; ++k)
            line += "; " + *errors[at + k];
        lines.push_back(times == 1 ? line : line + " (" + std::to_string(times) + " times)");
        // Always moves on by at least one error, as block and times both start at 1.
        at += block * times;
    }
    return lines;
}

void CaptureFatal(const char* text)
{
    g_fatals.emplace_back(text);
}

std::vector<std::string> g_pumpStates;
// The pump hook takes no arguments, so RunIn leaves the objects of the current run here for it.
KKObjectBase* g_self = nullptr;
KKObjectBase* g_struct = nullptr;

// An array by its items, an object by whether it is the run's new struct: each run makes its own,
// so their addresses differ. An item that is an array or object is named by its kind alone.
std::string Contents(const RValue& v)
{
    if (RValue_Kind(v) == KIND_OBJECT)
        return v.pObj == g_struct ? "the new struct" : "an object";
    std::string out = "array [";
    // A null array pointer ends the loop at once and gives "array []".
    for (int32_t i = 0; v.pArray != nullptr && i < v.pArray->m_length; ++i) {
        const RValue& item = v.pArray->m_pItems[i];
        const uint32_t kind = RValue_Kind(item);
        if (kind == KIND_ARRAY || kind == KIND_OBJECT)
            out += kind == KIND_ARRAY ? "an array" : "an object";
        else
            out += DescribeValue(item, kind == KIND_STRING && item.pRefString != nullptr ? item.pRefString->m_pText : "");
        out += "; ";
    }
    return out + "]";
}

void DescribeContents(Outcome& o)
{
    // Numbers and strings keep the text they were read with; the texts replaced here belong to
    // arrays and objects, whose addresses differ between runs.
    for (size_t i = 0; i < o.cells.size(); ++i)
        if (RValue_Kind(o.cells[i]) == KIND_ARRAY || RValue_Kind(o.cells[i]) == KIND_OBJECT)
            o.cellTexts[i] = Contents(o.cells[i]);
}

// Counts the pump and notes the self variables and globals it could see, which the loop must have
// written back by then.
void CountPump()
{
    // Sixteen pumps are recorded; the seventeenth throws, and RunIn catches it outside
    // VM_ExecCode. This is what ends a program whose loop never meets its bound.
    if (++g_pumps > LoopFormsCheck::kPumpBudget)
        throw RanAway{};
    Outcome seen;
    ReadCells(seen, g_self, {kSelfOnly[0], kSelfOnly[1]});
    ReadCells(seen, g_pGlobalObject, {kGlobals[0], kGlobals[1]});
    DescribeContents(seen);
    std::string state;
    for (size_t i = 0; i < seen.cells.size(); ++i)
        state += DescribeValue(seen.cells[i], seen.cellTexts[i]) + "; ";
    g_pumpStates.push_back(state);
}

void ClearCells(KKObjectBase* object, std::initializer_list<int32_t> slots)
{
    // A slot that does not exist yet is added, so each run finds the same cells present and
    // undefined.
    for (int32_t slot : slots)
        RValue_SetUndefined(object->GetOrAddSlot(slot));
}

// The self and global cells a run writes.
void ClearRunCells(KKObjectBase* self)
{
    ClearCells(self, {X, Y, Z, W, kSelfOnly[0], kSelfOnly[1], kMoreCopies[0], kMoreCopies[1], kMoreCopies[2],
                      kArrayHolder, kStructSource});
    ClearCells(g_pGlobalObject, {kGlobals[0], kGlobals[1]});
}
} // namespace

LoopFormsCheck::LoopFormsCheck()
{
    m_globalAndSelf.Make();
    m_self = m_globalAndSelf.self;
    m_other = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    m_other->m_pClassName = "Other";
    m_savedStrings = g_ppStrings;
    m_savedStringCount = g_StringCount;
    g_ppStrings = const_cast<const char**>(kStrings);
    g_StringCount = int32_t(std::size(kStrings));
    m_savedPump = g_VMServices.pumpMessages;
    g_VMServices.pumpMessages = CountPump;
    m_savedError = KKError_SetHandler(CaptureError);
    m_savedBuiltins = g_BuiltinFunctions;
    // The saved copy keeps the old table's contents, and the new built-in goes into an empty one.
    g_BuiltinFunctions = {};
    Function_Add("loop_pick", Pick, -1);
    Function_SetQuick(Pick, QuickPick);
    const int32_t argument0 = VM_Argument0Id();
    Asm sum, less;
    sum.PushVar(-15, argument0).PushVar(-15, argument0 + 1).Add(Word(0x0C, V, V)).Ret(V);
    less.PushVar(-15, argument0).PushD(0.5).Add(Word(0x0D, D, V)).Ret(V);
    for (const Asm* body : {&sum, &less}) {
        auto* script = new CScript();
        script->m_pCode = MakeCode(body->words, body == &sum ? kScriptNames[0] : kScriptNames[1], 2, 4);
        m_scripts.push_back(script);
    }
    m_savedScripts = g_ppScripts;
    m_savedScriptCount = g_ScriptCount;
    g_ppScripts = m_scripts.data();
    g_ScriptCount = int32_t(m_scripts.size());
    // Changing the version tells whatever remembers the script table by it that the table is a
    // different one; the destructor does the same after restoring the old table.
    ++g_ScriptTableVersion;
    // The methods are made from script ids, so the two scripts must already be in the table.
    for (size_t i = 0; i < std::size(m_methods); ++i) {
        m_methods[i] = VM_MakeValue(KIND_UNDEFINED);
        Internal_MakeMethod(&m_methods[i], kScripts[i]);
    }
    m_savedFatal = VM_SetFatalErrorHandler(CaptureFatal);
}

LoopFormsCheck::~LoopFormsCheck()
{
    // Releases what the last run left in self and the globals while those objects still exist.
    ClearRunCells(m_self);
    KKObjectBase::FreeObject(m_other, false);
    for (RValue& method : m_methods)
        RValue_SetUndefined(&method);
    m_globalAndSelf.Free();
    g_ppStrings = m_savedStrings;
    g_StringCount = m_savedStringCount;
    g_VMServices.pumpMessages = m_savedPump;
    // Frees the check's own table, so it must come before the saved one is put back; the other way
    // round it would free the saved table.
    Function_Free();
    g_BuiltinFunctions = m_savedBuiltins;
    PopContextStack(GetContextStackDepth());
    g_ppScripts = m_savedScripts;
    g_ScriptCount = m_savedScriptCount;
    ++g_ScriptTableVersion;
    // The scripts go after the methods made from them are released and the script table no longer
    // lists them.
    for (CScript* script : m_scripts) {
        delete script->m_pCode;
        delete script;
    }
    KKError_SetHandler(m_savedError);
    VM_SetFatalErrorHandler(m_savedFatal);
    g_ErrorFlag = false;
}

Outcome LoopFormsCheck::RunIn(CCode* code, bool debugLoop, std::vector<RValue> arguments)
{
    ClearRunCells(m_self);
    m_struct = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    *m_struct->GetOrAddSlot(kFields[0]) = VM_MakeNumber(2.5);
    m_struct->AddReal(kStrings[kPresentKey], 1, 7);
    for (size_t i = 0; i < std::size(m_methods); ++i)
        RValue_Copy(m_struct->GetOrAddSlot(kMethodFields[i]), &m_methods[i]);
    RValue* source = m_self->GetOrAddSlot(kStructSource);
    source->kind = KIND_OBJECT;
    source->pObj = m_struct;
    g_struct = m_struct;
    // The pointers are dropped before the texts they point to.
    g_errors.clear();
    g_errorTexts.clear();
    g_fatals.clear();
    g_pumps = 0;
    g_pumpStates.clear();
    g_self = m_self;
    // Both runs start with a full countdown, so the pump falls on the same branches and the
    // recorded states can be compared one by one.
    g_BranchesBeforePump = VM_BRANCHES_PER_PUMP;
    g_ErrorFlag = false;
    g_VMDebuggerAttached = debugLoop;
    Outcome o;
    o.result = VM_MakeValue(KIND_UNDEFINED);
    try {
        VM_ExecCode(code, m_self, m_other, &o.result, nullptr, int32_t(arguments.size()), arguments.data());
    } catch (const RanAway&) {
        o.ranAway = true;
        // The exception left the virtual machine in the middle of a run, so the contexts still on
        // the stack are removed here.
        PopContextStack(GetContextStackDepth());
    }
    g_VMDebuggerAttached = false;
    g_ErrorFlag = false;
    // Releases the result's reference through a copy, so that the outcome keeps its kind and bits
    // for the comparison.
    RValue held = o.result;
    RValue_Free(&held);
    // Must come before the cells are cleared and the struct is freed, since describing arrays and
    // objects follows their pointers.
    ReadAll(o);
    ClearRunCells(m_self);
    KKObjectBase::FreeObject(m_struct, false);
    m_struct = g_struct = nullptr;
    o.errors = ErrorLines(g_errors);
    // The moved vectors are cleared again at the start of the next run.
    o.fatals = std::move(g_fatals);
    o.pumps = g_pumps;
    o.pumpStates = std::move(g_pumpStates);
    return o;
}

void LoopFormsCheck::ReadAll(Outcome& o) const
{
    // The cell holding the struct itself is left out; the struct's fields are read separately
    // below.
    ReadCells(o, m_self,
              {X, Y, Z, W, kSelfOnly[0], kSelfOnly[1], kMoreCopies[0], kMoreCopies[1], kMoreCopies[2], kArrayHolder});
    ReadCells(o, g_pGlobalObject, {kGlobals[0], kGlobals[1]});
    ReadCells(o, m_struct, {kFields[0], kFields[1], kFields[2]});
    DescribeContents(o);
}

std::string LoopFormsCheck::Compare(const LoopProgram& program)
{
    const std::unique_ptr<CCode> code(
        MakeCode(program.code.words, "zvl_LoopForms", uint32_t(program.arguments.size()), program.locals));
    // RunIn takes the arguments by value, so each run has its own vector and a store to an
    // argument cannot reach the second run.
    const Outcome fast = RunIn(code.get(), false, program.arguments);
    const Outcome handlers = RunIn(code.get(), true, program.arguments);
    // Judged by the fast run alone, and a fatal error counts before a stop at the pump budget.
    m_lastEnding = !fast.fatals.empty() ? Ending::Fatal : fast.ranAway ? Ending::PumpBudget : Ending::End;
    const std::string differences = OutcomeDifferences(fast, handlers);
    return differences.empty() ? differences : "program:\n" + program.text + differences;
}
} // namespace vmrun
