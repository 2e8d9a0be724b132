/*
 * Pairs scripts of a loaded game with the same algorithms in Lua, and times the script side. One
 * set of constants feeds the script arguments, the expected answers and the Lua text, so both
 * sides do the same amount of work. LoadGame has to succeed before TimeGameProgram is called: it
 * starts the runner and stores the instance that the scripts run on. TimeGameProgram then finds a
 * script by name, calls it repeatedly, checks each result and keeps the shortest time.
 */
#include "GamePrograms.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Internal.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/GC_Collector.h"
#include "Files/Script/Script_Main.h"
#include "Files/Script/Script_Perform.h"
#include "Host/Entry/CommandLineText.h"
#include "Zorvane.h"
#include "Zorvane_CommandLine.h"
#include "Files/Runner/Runner_Services.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace zvbench {
namespace {
constexpr int kFibArgument = 30;
// The scripts that carry this bound themselves get 0 as argument, so changing it here alone makes
// their checks fail.
constexpr int kCountTo = 30000000; // also written in count.zasm, count_bottom.zasm and sum_push_v.zasm
constexpr int kStringPieces = 20000;
constexpr int kArrayLength = 300000;
constexpr int kStructLoops = 3000000;
constexpr int kMethodCalls = 1000000;
constexpr int kListLength = 10000000;
// In steps of 0.5 this takes 30,000,000 passes, as many as kCountTo.
constexpr int kRealsBound = 15000000; // also written in count_reals.zasm, stepped by 0.5
constexpr int kStructLocalLoops = 3000000;

// Turns a result into text for error messages. The kind is masked first, so bits outside KIND_MASK
// do not affect the choice.
std::string Shown(const RValue& result)
{
    switch (result.kind & KIND_MASK) {
    case KIND_NUMBER: {
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", result.val);
        return text;
    }
    case KIND_STRING:
        // A string value without a string object counts as 0 bytes instead of being dereferenced.
        return "a string of " + std::to_string(result.pRefString != nullptr ? result.pRefString->m_length : 0) +
               " bytes";
    default:
        return "a value of kind " + std::to_string(result.kind & KIND_MASK);
    }
}

// The number answer exactly (every answer here is exact in a double).
std::function<bool(const RValue&, std::string*)> Number(double expected)
{
    // The expected value is captured by copy, since the check runs long after Number has returned.
    // The text is filled in before the comparison, so a failed check can report what came back.
    return [expected](const RValue& result, std::string* shown) {
        *shown = Shown(result);
        return (result.kind & KIND_MASK) == KIND_NUMBER && result.val == expected;
    };
}

// Compares only the length, not the characters: 20,000 pieces of two bytes must give 40,000.
std::function<bool(const RValue&, std::string*)> StringOfLength(uint32_t length)
{
    return [length](const RValue& result, std::string* shown) {
        *shown = Shown(result);
        return (result.kind & KIND_MASK) == KIND_STRING && result.pRefString != nullptr &&
               result.pRefString->m_length == length;
    };
}

// Writes a number into Lua source. Seventeen significant digits are enough to read back the same
// double, where std::to_string would cut it to six decimals.
std::string Text(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Processor time of the whole process, not wall time, so waiting for other programs is not
// counted. The Lua side measures with os.clock, which is processor time as well.
double Seconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Set by StartGame and passed as both self and other to each script call.
KKObjectBase* s_self = nullptr; // the room's instance of obj_bench
} // namespace

const std::vector<GameProgram>& GamePrograms()
{
    static const double fib = 832040; // fib(30)
    // The elements are i * 0.5, so the sum is half of n(n - 1) / 2. For n = 4: 0 + 0.5 + 1 + 1.5 =
    // 3 = 0.25 * 4 * 3.
    static const double arraySum = 0.25 * double(kArrayLength) * double(kArrayLength - 1);
    // The field starts at 0 and gains 1.5 per pass, giving 4,500,000.
    static const double structSum = 1.5 * kStructLoops;
    // The sum 0 + 1 + ... + (n - 1), here 499,999,500,000. The factors become doubles before
    // multiplying because the product would overflow an int.
    static const double methodSum = 0.5 * double(kMethodCalls) * double(kMethodCalls - 1);
    static const double listSum = 0.5 * double(kListLength) * double(kListLength - 1);
    // About 4.5e14, well below 2^53, so the running sum stays a whole number without rounding and
    // can be compared exactly.
    static const double countSum = 0.5 * double(kCountTo) * double(kCountTo - 1);
    // The field is read before it is raised, so the passes add 0, 1, 2 and so on up to n - 1.
    static const double structLocalSum = 0.5 * double(kStructLocalLoops) * double(kStructLocalLoops - 1);
    // Built once, on the first call. Each row gives the label, the script, its argument, the
    // check, and the Lua side as id, body and condition. The ids must stay unique, because the Lua
    // results come back keyed by them. Lua bodies index tables from i + 1, as Lua arrays start at
    // 1, and each body must end in a newline, since the generated script puts an end right after
    // it.
    static const std::vector<GameProgram> programs = {
        {"fib(30)",
         "fib",
         kFibArgument,
         Number(fib),
         {0,
          "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
          "return fib(" +
              std::to_string(kFibArgument) + ")\n",
          "result == " + Text(fib)}},
        {"count to 30M",
         "bench_count",
         0,
         Number(kCountTo),
         {1, "local i = 0\nwhile i < " + std::to_string(kCountTo) + " do i = i + 1 end\nreturn i\n",
          "result == " + std::to_string(kCountTo)}},
        {"string building",
         "bench_strings",
         kStringPieces,
         StringOfLength(2 * kStringPieces),
         {2,
          "local s = ''\nlocal i = 0\nwhile i < " + std::to_string(kStringPieces) +
              " do s = s .. 'ab'; i = i + 1 end\nreturn s\n",
          "#result == " + std::to_string(2 * kStringPieces)}},
        {"array fill and read",
         "bench_array",
         kArrayLength,
         Number(arraySum),
         {3,
          "local n = " + std::to_string(kArrayLength) +
              "\nlocal a = {}\nlocal i = 0\nwhile i < n do a[i + 1] = i * 0.5; i = i + 1 end\n"
              "local sum = 0\ni = 0\nwhile i < n do sum = sum + a[i + 1]; i = i + 1 end\nreturn sum\n",
          "result == " + Text(arraySum)}},
        {"struct fields",
         "bench_struct",
         kStructLoops,
         Number(structSum),
         {4,
          "local p = {x = 0, y = 1.5}\nlocal i = 0\nwhile i < " + std::to_string(kStructLoops) +
              " do p.x = p.x + p.y; i = i + 1 end\nreturn p.x\n",
          "result == " + Text(structSum)}},
        {"method call",
         "bench_method",
         kMethodCalls,
         Number(methodSum),
         {5,
          "local c = {total = 0}\nfunction c.add(self, k) self.total = self.total + k end\n"
          "local i = 0\nwhile i < " +
              std::to_string(kMethodCalls) + " do c:add(i); i = i + 1 end\nreturn c.total\n",
          "result == " + Text(methodSum)}},
        {"ds_list add/read 10M",
         "bench_dslist",
         kListLength,
         Number(listSum),
         {6,
          "local n = " + std::to_string(kListLength) +
              "\nlocal t = {}\nlocal i = 0\nwhile i < n do t[i + 1] = i; i = i + 1 end\n"
              "local sum = 0\ni = 0\nwhile i < n do sum = sum + t[i + 1]; i = i + 1 end\nreturn sum\n",
          "result == " + Text(listSum)}},
        {"count, double bound",
         "bench_count_double",
         0,
         Number(kCountTo),
         {7, "local n = 0\nwhile n < " + std::to_string(kCountTo) + ".0 do n = n + 1 end\nreturn n\n",
          "result == " + std::to_string(kCountTo)}},
        {"count in a called script",
         "bench_call_locals",
         kCountTo,
         Number(kCountTo),
         {8,
          "local function count_upto(n) local k = 0 while k < n do k = k + 1 end return k end\n"
          "return count_upto(" +
              std::to_string(kCountTo) + ")\n",
          "result == " + std::to_string(kCountTo)}},
        {"struct fields, scope in word",
         "bench_struct_target",
         kStructLoops,
         Number(structSum),
         {9,
          "local q = {x = 0, y = 1.5}\nlocal j = 0\nwhile j < " + std::to_string(kStructLoops) +
              " do q.x = q.x + q.y; j = j + 1 end\nreturn q.x\n",
          "result == " + Text(structSum)}},
        {"count, tested at bottom",
         "bench_count_bottom",
         0,
         Number(kCountTo),
         {10, "local i = 0\nrepeat i = i + 1 until i >= " + std::to_string(kCountTo) + "\nreturn i\n",
          "result == " + std::to_string(kCountTo)}},
        {"sum, push.v locals",
         "bench_sum_push_v",
         0,
         Number(countSum),
         {11,
          "local sum = 0\nlocal i = 0\nwhile i < " + std::to_string(kCountTo) +
              " do sum = sum + i; i = i + 1 end\nreturn sum\n",
          "result == " + Text(countSum)}},
        {"count, real step+bound",
         "bench_count_reals",
         0,
         Number(kRealsBound),
         {12, "local x = 0\nwhile x < " + std::to_string(kRealsBound) + ".0 do x = x + 0.5 end\nreturn x\n",
          "result == " + std::to_string(kRealsBound)}},
        {"struct field in a local",
         "bench_struct_local",
         kStructLocalLoops,
         Number(structLocalSum),
         {13,
          "local s = {v = 0}\nlocal sum = 0\nlocal i = 0\nwhile i < " + std::to_string(kStructLocalLoops) +
              " do sum = sum + s.v; s.v = s.v + 1; i = i + 1 end\nreturn sum\n",
          "result == " + Text(structLocalSum)}},
    };
    return programs;
}

namespace {
// The start stages write their progress on standard output; it goes to a scratch file while they
// run and is shown on standard error only when the start fails.
class QuietStdout {
public:
    // Flushing first sends text already buffered to the real output instead of the scratch file.
    // The swap is made on the descriptor, so it also catches writes that bypass stdio. If the
    // scratch file or the saved copy is unavailable, output stays where it was.
    QuietStdout()
    {
        std::fflush(stdout);
        m_scratch = std::tmpfile();
        m_saved = dup(STDOUT_FILENO);
        if (m_scratch != nullptr && m_saved >= 0)
            dup2(fileno(m_scratch), STDOUT_FILENO);
    }
    ~QuietStdout()
    {
        // Text still buffered belongs to the start stages, so it has to reach the scratch file
        // before the descriptor is put back.
        std::fflush(stdout);
        if (m_saved >= 0) {
            dup2(m_saved, STDOUT_FILENO);
            close(m_saved);
        }
        if (m_scratch == nullptr)
            return;
        if (m_show) {
            // The file position stands at the end after the writes, so reading has to start over
            // from the beginning.
            std::rewind(m_scratch);
            char buffer[4096];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, m_scratch)) > 0;)
                std::fwrite(buffer, 1, n, stderr);
        }
        // Closing a tmpfile also deletes it.
        std::fclose(m_scratch);
    }
    // Only sets a flag; the copying happens in the destructor, once standard output is restored.
    void ShowOnClose() { m_show = true; }

private:
    std::FILE* m_scratch = nullptr;
    int m_saved = -1;
    bool m_show = false;
};

bool StartGame(const char* path, std::string* error)
{
    // The same arguments a user would type, with the program name in first place.
    const char* const argv[] = {"vm_vs_lua", "-game", path};
    g_CommandLine = host::BuildCommandLine(3, argv);
    if (!Runner_InstallServices()) {
        *error = "the runner's services could not be installed";
        return false;
    }
    ParseCommandLine(g_CommandLine);
    // The start stages report a stage that failed after the game file was read in the exit code.
    if (!RunnerEarlyInit() || !RunnerStartup(path) || g_ExitCode != 0) {
        *error = std::string("the runner could not start the game file ") + path;
        return false;
    }
    // Can only be looked up after startup, which creates the room's instances.
    s_self = Code_GetFirstInstance(nullptr, nullptr, 0);
    if (s_self == nullptr) {
        *error = std::string("the game file ") + path + " started without its instance";
        return false;
    }
    return true;
}
} // namespace

bool LoadGame(const char* path, std::string* error)
{
    // Lives until the function returns, so the redirection covers the whole start and ends on
    // failure too. The message in *error is left to the caller to print.
    QuietStdout quiet;
    const bool loaded = StartGame(path, error);
    if (!loaded)
        quiet.ShowOnClose();
    return loaded;
}

// Makes runs + 1 calls: with runs = 5 there are six, the first checked but not counted. With runs
// = 0 only the warm-up happens and *seconds stays at 1e300.
bool TimeGameProgram(const GameProgram& program, int runs, double* seconds, std::string* error)
{
    const int32_t script = Script_Find(program.script);
    if (script < 0) {
        *error = std::string("the game has no script ") + program.script;
        return false;
    }
    *seconds = 1e300;
    for (int run = 0; run <= runs; ++run) {
        // Built anew for each call, so nothing a script does to its argument carries over to the
        // next run.
        RValue argument{};
        argument.kind = KIND_NUMBER;
        argument.val = program.argument;
        ScriptArgumentBlock block{1, &argument};
        RValue result{};
        result.kind = KIND_UNDEFINED;
        // Only the script call lies between the two clock readings; the check, the release and the
        // collection stay outside.
        const double start = Seconds();
        const bool ran = Script_Perform(script, s_self, s_self, 1, &result, &block);
        const double took = Seconds() - start;
        std::string shown;
        // The check is skipped when the script did not run. It has to come before the release,
        // because it reads the result's string.
        const bool right = ran && program.check(result, &shown);
        // Released before the verdict is acted on, so the failure path frees it too.
        RValue_Free(&result);
        if (!right) {
            *error = std::string(program.name) + ": the script returned " + (ran ? shown : "nothing (it did not run)");
            return false;
        }
        if (run > 0)
            *seconds = std::min(*seconds, took);
        // What the run left behind is collected between runs, as a game's frame collects it
        // between frames (the Lua side collects inside its runs).
        GC_FullCollect();
    }
    return true;
}
} // namespace zvbench
