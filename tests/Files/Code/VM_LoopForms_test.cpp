// Generated loop programs run through the fast loop and through the debug loop, which always calls
// the handlers, leave the same: a fixed set of seeds, so every run checks the same programs that
// the loop-forms fuzz target draws at random.
#include "Files/Code/VM_FastOps.h"
#include "Files/Function/Function_BuiltInVariables.h"
#include "VM_LoopForms.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace vmrun;

namespace {
constexpr uint64_t kSeeds = 400;

LoopProgram ProgramOfSeed(uint64_t seed)
{
    Choices choices(seed);
    return MakeLoopProgram(choices);
}

struct SeedRun {
    std::string differences;
    LoopFormsCheck::Ending ending;
};

// Each seed's program compared, once for the tests that read the runs.
const std::vector<SeedRun>& SeedRuns()
{
    static const std::vector<SeedRun> runs = [] {
        Variable_BuiltIn_Init();
        LoopFormsCheck check;
        std::vector<SeedRun> compared;
        for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
            std::string differences = check.Compare(ProgramOfSeed(seed));
            compared.push_back({std::move(differences), check.LastEnding()});
        }
        return compared;
    }();
    return runs;
}
} // namespace

TEST(VMLoopForms, GeneratedLoopsLeaveWhatTheHandlersLeave)
{
    const std::vector<SeedRun>& runs = SeedRuns();
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_EQ(runs[i].differences, "") << "seed " << i + 1;
}

// A reach check of the generator: the comparison covers the loops only as far as the runs get, so
// most programs run to their end, while the choices that end a run on a fatal error stay (one seed
// in twenty at least). When written, 243 of the 400 ran to their end, 88 ended on a fatal error
// and 69 were stopped at the pump budget; before, 384 ended on a fatal error.
TEST(VMLoopForms, MostProgramsRunToTheirEnd)
{
    int ended = 0;
    int fatal = 0;
    for (const SeedRun& run : SeedRuns()) {
        ended += run.ending == LoopFormsCheck::Ending::End ? 1 : 0;
        fatal += run.ending == LoopFormsCheck::Ending::Fatal ? 1 : 0;
    }
    EXPECT_GT(ended, int(kSeeds / 2));
    EXPECT_GE(fatal, int(kSeeds / 20));
}

// The programs reach the loop forms they are made for: the fused test and step, the step with its
// jump, the step with its test (against a constant or an argument), a combined local, a self
// variable's step, a counter kept on the stack, a struct local's field read, written, combined and
// stepped, an array local's item read, written and combined, calls of a built-in and of a script, a
// script call of an argument stepped by a constant, and a method call on a struct local.
TEST(VMLoopForms, TheProgramsReachTheFusedLoopForms)
{
    Variable_BuiltIn_Init();
    const LoopFormsCheck check; // the built-in and scripts the programs call
    std::set<int> forms;
    for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
        const LoopProgram program = ProgramOfSeed(seed);
        const std::unique_ptr<CCode> code(MakeCode(program.code.words, "zvl_LoopForms", uint32_t(program.arguments.size()), program.locals));
        code->bytecode->Prepare();
        for (size_t i = 0; i < program.code.words.size(); ++i)
            forms.insert(code->bytecode->fastOpTable[i]);
    }
    for (int form : {VM_FAST_LOCAL_COMPARE_BRANCH, VM_FAST_LOCAL_ARITH_CONSTANT, VM_FAST_LOCAL_ARITH_CONSTANT_JUMP,
                     VM_FAST_LOCAL_ARITH_LOCAL, VM_FAST_SELF_ARITH, VM_FAST_LOCAL_STEP_TEST,
                     VM_FAST_LOCAL_ARGUMENT_COMPARE_BRANCH, VM_FAST_TOP_COMPARE_BRANCH, VM_FAST_TOP_ADD_JUMP,
                     VM_FAST_LOCAL_FIELD_READ, VM_FAST_LOCAL_FIELD_WRITE, VM_FAST_LOCAL_FIELD_ARITH,
                     VM_FAST_LOCAL_FIELD_ACCUMULATE, VM_FAST_LOCAL_FIELD_ARITH_CONSTANT, VM_FAST_LOCAL_ITEM_READ,
                     VM_FAST_LOCAL_ITEM_WRITE, VM_FAST_LOCAL_ITEM_ACCUMULATE, VM_FAST_CALL_BUILTIN,
                     VM_FAST_LOCALS_CALL_BUILTIN, VM_FAST_LOCALS_ACCUMULATE_BUILTIN, VM_FAST_CALL_SCRIPT,
                     VM_FAST_ARGUMENT_ARITH_CALL, VM_FAST_LOCAL_METHOD_CALL})
        EXPECT_TRUE(forms.count(form)) << "form " << form;
}

// A difference in any cell, error, result, pump count or variable seen at a pump is reported with
// both outcomes.
TEST(VMLoopForms, AnyDifferenceIsReported)
{
    Outcome same;
    same.result = Undefined();
    same.cells = {Number(1), Undefined()};
    same.cellTexts = {"", ""};
    EXPECT_EQ(OutcomeDifferences(same, same), "");
    Outcome cell = same, error = same, pumps = same, atPump = same, result = same;
    cell.cells[1] = Number(0);
    error.errors = {"unset"};
    pumps.pumps = 1;
    atPump.pumpStates = {"number 1; "};
    result.result = Number(2);
    for (const Outcome* changed : {&cell, &error, &pumps, &atPump, &result}) {
        EXPECT_NE(OutcomeDifferences(*changed, same), "");
        EXPECT_NE(OutcomeDifferences(same, *changed).find("handlers:"), std::string::npos);
    }
}
