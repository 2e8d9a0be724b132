#pragma once
// Programs of counted loops made from a stream of choices, shaped so that the fast loop's fused
// forms (a loop's test and step, "local op= constant, jump", a loop of a step alone, a loop of one
// local combined into another before its step) take them, and the check that runs each through
// the fast loop and through the debug loop and compares what the two leave. The loop-forms fuzz
// target draws the choices from its input, the interpreter tests from a seeded generator.

#include "Files/Code/Code_Function.h"
#include "VM_Asm.h"
#include "VM_GlobalAndSelf.h"
#include "VM_LoopOutcome.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CScript;

namespace vmrun {
// Where a program's choices come from: the bytes given (zeros once they run out), or a generator
// seeded with a number.
class Choices {
public:
    Choices(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    explicit Choices(uint64_t seed) : m_state(seed) {}

    // A number in [0, n); 0 when n is 0 or 1.
    uint32_t Below(uint32_t n);
    bool OneIn(uint32_t n) { return Below(n) == 0; }

private:
    uint32_t Next(uint32_t bytes);

    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_at = 0;
    uint64_t m_state = 0;
};

struct LoopProgram {
    Asm code;
    // What the code is called with: the bounds that loops read as argument0, argument1...
    std::vector<RValue> arguments;
    // The program as source text, one statement a line, for a report of a difference.
    std::string text;
    // Inline local cells the code is made with: 4 leaves some of its locals to the handlers.
    uint32_t locals = 4;
};

// One to three counted loops, nested or one after another, over four locals, two self variables
// and two globals, a struct local's fields and methods, an array local's items, "in" and calls of a
// built-in and of scripts (one now and then with an argument stepped by a constant); the locals end
// copied into self. Rounds stay bounded (some past a pump of the window messages) unless a body
// writes the counter of a loop around it or the loop's bound is one its step never meets. One
// program in four makes choices that end its run on a fatal error; the others make none, and run
// to their end but for an index or value that meets a fatal error now and then.
LoopProgram MakeLoopProgram(Choices& choices);

// Runs programs through both loops over a global object, a self and an other of its own, with the
// string table, error handlers, message pump, built-in "loop_pick", scripts and methods it needs; all put
// back when it goes. The built-in variables must be known, for the arguments' names. A run that pumps the
// window messages more than kPumpBudget times is stopped there.
class LoopFormsCheck {
public:
    static constexpr int32_t kPumpBudget = 16;

    LoopFormsCheck();
    ~LoopFormsCheck();
    LoopFormsCheck(const LoopFormsCheck&) = delete;
    LoopFormsCheck& operator=(const LoopFormsCheck&) = delete;

    // Empty when both loops leave the same; else the program and both outcomes.
    std::string Compare(const LoopProgram& program);

    // How the run of the program last compared ended in the fast loop: at the end of its code, on
    // a fatal error, or stopped at the pump budget.
    enum class Ending { End, Fatal, PumpBudget };
    Ending LastEnding() const { return m_lastEnding; }

private:
    Outcome RunIn(CCode* code, bool debugLoop, std::vector<RValue> arguments);
    // What the run left: the cells, the new struct's fields, and arrays and objects by contents.
    void ReadAll(Outcome& o) const;

    GlobalAndSelf m_globalAndSelf;
    KKObjectBase* m_self = nullptr;
    KKObjectBase* m_other = nullptr;
    // The struct a run finds in self.9, new for each run, and the methods its fields hold.
    KKObjectBase* m_struct = nullptr;
    RValue m_methods[2];
    const char** m_savedStrings = nullptr;
    int32_t m_savedStringCount = 0;
    void (*m_savedPump)() = nullptr;
    void (*m_savedError)(const char*) = nullptr;
    void (*m_savedFatal)(const char*) = nullptr;
    BuiltinFunctionTable m_savedBuiltins{};
    std::vector<CScript*> m_scripts;
    CScript** m_savedScripts = nullptr;
    int32_t m_savedScriptCount = 0;
    Ending m_lastEnding = Ending::End;
};
} // namespace vmrun
