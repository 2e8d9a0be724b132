// Turns its input into a program of counted loops shaped for the fast loop's fused forms, runs it
// through the fast loop and through the debug loop, which always calls the handlers, and aborts
// with both outcomes when they leave anything different.

#include "Files/Function/Function_BuiltInVariables.h"
#include "Files/Runner/Runner_VMServices.h"
#include "Fuzz_Input.h"
#include "VM_LoopForms.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuietStdout();
    static bool ready = (Runner_InstallVMServices(), Variable_BuiltIn_Init(), true);
    (void)ready;
    static vmrun::LoopFormsCheck check;
    // The generator reads a few hundred choices at most; longer input only repeats programs.
    if (size > 1024)
        return 0;
    vmrun::Choices choices(data, size);
    const std::string differences = check.Compare(vmrun::MakeLoopProgram(choices));
    if (!differences.empty()) {
        std::fputs(differences.c_str(), stderr);
        std::abort();
    }
    return 0;
}
