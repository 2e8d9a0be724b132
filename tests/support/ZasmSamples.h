#pragma once
// Sample code for the code loaders' tests and seeds.

#include <string>
#include <string_view>

// A main block that both bytecode forms express: a plain and an indexed read of self.x, a write of
// global.y, "hello" shown with show_debug_message and a typed comparison of local.i that branches
// to its own label L1; `rest` follows the branch.
inline std::string ZasmSampleMain(std::string_view rest)
{
    return ".code main\n"
           "    push.v self.x\n"
           "    push.v self.x[]\n"
           "    pop.v.v global.y inst\n"
           "    push.s \"hello\"\n"
           "    call.i show_debug_message, 1\n"
           "    push.v local.i\n"
           "    set.v.v eq\n"
           "L1:\n"
           "    bt L1\n" +
           std::string(rest);
}
