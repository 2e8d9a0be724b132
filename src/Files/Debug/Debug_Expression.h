#pragma once
// Watches and breakpoint conditions: expressions the editor compiles and sends with fix-up lists
// for variable ids, function ids and strings; resolved here and run in the paused context.

#include <cstdint>

class DebugRequest;
class IBuffer;
class KKObjectBase;
class VMBuffer;
struct VMExec;
struct RValue;

// Sub-command 10: u32 n, then n × {u32 watch id, expression}; replies u32 n and {id, value}s. The
// watches share one instruction budget until Debug_RefillWatchBudget; a watch that runs past it
// is switched off (its reply says so from then on) and the console tells which.
void Debug_EvaluateWatches(DebugRequest& request, IBuffer* writeBuffer);
// Gives the watches their budget again: once per service of the link.
void Debug_RefillWatchBudget();
// Reads one expression from a buffer over a breakpoint's condition bytes and runs it.
void Debug_EvaluateCondition(RValue* result, IBuffer* condition);
// Runs resolved code with the executing frame's self, other and locals (the evaluation instance
// and fresh locals when no frame executes); "Unable to evaluate" when it raised an error or ran
// past the budget. spent instructions of the budget are already used; gives the count after the run.
int64_t Debug_RunExpression(const char* name, VMBuffer* code, RValue* result, int64_t spent = 0);
// True while an expression runs: breakpoints and steps do not stop then.
bool Debug_IsEvaluating();
// Counts one instruction of an evaluation against its budget: the word to run, or, past the
// budget, a word that ends the code after the run was stopped with an error.
uint32_t Debug_ChargeExpressionStep(VMExec* frame, uint32_t word);
// Instructions an evaluation may run (0 or less: the default of 5,000,000); the fuzzer runs many
// evaluations and keeps each short.
void Debug_SetExpressionBudget(int64_t instructions);
// Set while the debugger thread serves the link: expressions are not run from it.
void Debug_SetThreadServing(bool serving);
// The instance that watches run with when no frame executes; made on first use.
KKObjectBase* Debug_EvaluationInstance();
// Frees the evaluation instance (process end, tests).
void Debug_FreeEvaluationInstance();
