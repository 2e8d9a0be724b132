// library_vs_lua: string, array and hashing built-ins against Lua 5.4 on the same work, in one run.
// The built-ins are called by id through the registry, as the interpreter calls them (result
// undefined before the call, scratch arena reset after it). Times are CPU seconds, the best of
// several runs after a warm-up run; every result is checked, and a wrong one fails the run.
//
//   library_vs_lua [runs] [lua executable]      defaults: 5, /usr/bin/lua5.4
#include "../common/OneProcessor.h"
#include "Files/Runner/Runner_VMServices.h"
#include "../vm-vs-lua/LuaRun.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Scratch.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Math.h"
#include "Files/Function/Kiko_Functions_Hash.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {
// Processor time of the whole process, so time spent waiting is not counted. Only the difference
// between two calls means anything.
double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

RValue Undefined()
{
    return RValue{{0}, 0, KIND_UNDEFINED};
}

RValue Number(double n)
{
    RValue v = Undefined();
    RValue_SetNumber(&v, n);
    return v;
}

// The text is passed as a C string and therefore ends at its first zero byte. The caller releases
// the value with RValue_Free.
RValue Text(const std::string& text)
{
    RValue v = Undefined();
    KKSetString(&v, text.c_str());
    return v;
}

// Ends the program when the name is unknown, so callers use the id without checking it. The
// registry must be filled before the first call.
int32_t IdOf(const char* name)
{
    int32_t id = -1;
    if (!Function_Find(name, &id)) {
        std::fprintf(stderr, "library_vs_lua: %s is not registered\n", name);
        std::exit(1);
    }
    return id;
}

// Calls the built-in as the interpreter does; the caller releases the result.
RValue Call(int32_t id, RValue* args, int32_t argc)
{
    RValue result = Undefined();
    Function_CallBuiltin(id, &result, nullptr, nullptr, argc, args);
    // Reset after each call, so that a loop of thousands of calls does not pile up scratch memory.
    ScratchReset();
    return result;
}

// A value of another kind, or a string without text, gives an empty string, so the size and digest
// checks below fail instead of reading a wrong field.
std::string TextOf(const RValue& v)
{
    return RValue_Kind(v) == KIND_STRING && v.pRefString != nullptr && v.pRefString->m_pText != nullptr
               ? v.pRefString->m_pText
               : "";
}

// A deterministic sequence of numbers in [0, 1000000), the same on both sides: far enough apart
// that the sort's tolerance does not make neighbours equal.
const char* kLuaNumbers = "  local x = 12345\n"
                          "  local function nextNumber() x = (x * 1103515245 + 12345) % 2147483648; "
                          "return x / 2147483648 * 1000000 end\n";
// Advances the state in *x and scales it to the range. The state stays below 2^31, so the product
// stays below 2^62 and cannot overflow int64_t. From 12345 the next state is 1406932606, which
// gives about 655154. The Lua text above uses the same constants and the same order of division
// and multiplication; change both together.
double NextNumber(int64_t* x)
{
    *x = (*x * 1103515245 + 12345) % 2147483648;
    return double(*x) / 2147483648.0 * 1000000.0;
}

// The large texts are string values made once, outside the timed runs.
const RValue& Megabyte()
{
    // The needle follows 1048576 letters, so its one-based position is 1048577, the answer both
    // string_pos checks expect.
    static const RValue text = Text(std::string(1 << 20, 'a') + "needle");
    return text;
}

const RValue& HundredMegabytes()
{
    // Built on first use, which falls in the untimed warm-up run. The piece has 32 characters, so
    // 3276800 of them fill exactly 100 * 2^20 bytes and the loop does not overshoot. The digests
    // expected in AllWork belong to exactly this text.
    static const RValue text = [] {
        std::string t;
        t.reserve(100u << 20);
        while (t.size() < (100u << 20))
            t += "abcdefghijklmnopqrstuvwxyz012345";
        return Text(t);
    }();
    return text;
}

// One line of the result table. run does the whole job once and checks its own answer, so the cost
// of the check is part of the measured time. The position in the list also serves as the id that
// ties the Lua time to the entry.
struct Work {
    const char* name;
    std::function<bool()> run; // true when the result is the known one
    std::string lua;           // Lua body; empty: Lua has no such work
    // A Lua expression over result, the value the body returned; it must be true for a right
    // answer.
    std::string luaCheck;
};

// A digest built-in over the 100 MB text, right when it gives the known digest; Lua has none.
Work DigestWork(const char* name, const char* function, const char* expected)
{
    // function and expected are captured as bare pointers, so they must outlive the returned Work;
    // the callers pass string literals.
    return {name,
            [function, expected] {
                // Not released here, because the static value behind it serves every later run and
                // the other digest.
                RValue s = HundredMegabytes();
                RValue digest = Call(IdOf(function), &s, 1);
                const bool good = TextOf(digest) == expected;
                RValue_Free(&digest);
                return good;
            },
            "", ""};
}

// Builds the list without running anything: the built-ins are looked up inside the lambdas, when
// run is called. Each lambda makes its own working values and frees them, so that repeated runs
// start from the same state.
std::vector<Work> AllWork()
{
    std::vector<Work> work;
    work.push_back({"string building 20000",
                    [] {
                        const int32_t insert = IdOf("string_insert");
                        RValue s = Text("");
                        RValue piece = Text("ab");
                        for (int i = 0; i < 20000; ++i) {
                            // The position 1e9 lies far beyond the longest text (40000
                            // characters), to match the append that the Lua loop does.
                            RValue args[3] = {piece, s, Number(1e9)};
                            RValue next = Call(insert, args, 3);
                            // The old text is an argument of the call, so it can be released only
                            // after the call has returned.
                            RValue_Free(&s);
                            s = next;
                        }
                        const bool good = TextOf(s).size() == 40000;
                        RValue_Free(&s);
                        RValue_Free(&piece);
                        return good;
                    },
                    "  local s = ''\n  for i = 1, 20000 do s = s .. 'ab' end\n  return s\n", "#result == 40000"});
    work.push_back({"string_copy 1 MB x200",
                    [] {
                        const int32_t copy = IdOf("string_copy");
                        const RValue s = Megabyte();
                        bool good = true;
                        for (int i = 0; i < 200; ++i) {
                            // Takes 1000 characters from position 524288. Lua's sub includes both
                            // ends, hence 524288 + 999 on that side, and 200 copies add up to the
                            // 200000 it checks.
                            RValue args[3] = {s, Number(1 << 19), Number(1000)};
                            RValue part = Call(copy, args, 3);
                            good = good && TextOf(part).size() == 1000;
                            RValue_Free(&part);
                        }
                        return good;
                    },
                    "  megabyte = megabyte or string.rep('a', 1048576) .. 'needle'\n  local s, n = megabyte, 0\n"
                    "  for i = 1, 200 do n = n + #s:sub(524288, 524288 + 999) end\n  return n\n",
                    "result == 200000"});
    work.push_back({"string_pos 1 MB x20",
                    [] {
                        const int32_t pos = IdOf("string_pos");
                        const RValue s = Megabyte();
                        RValue needle = Text("needle");
                        bool good = true;
                        for (int i = 0; i < 20; ++i) {
                            RValue args[2] = {needle, s};
                            RValue at = Call(pos, args, 2);
                            // Adds one because string positions count from 1, as Lua's find does.
                            good = good && at.val == (1 << 20) + 1;
                        }
                        RValue_Free(&needle);
                        return good;
                    },
                    "  megabyte = megabyte or string.rep('a', 1048576) .. 'needle'\n  local s, at = megabyte, 0\n"
                    "  for i = 1, 20 do at = s:find('needle', 1, true) end\n  return at\n",
                    "result == 1048577"});
    work.push_back({"array_push 1M numbers",
                    [] {
                        const int32_t push = IdOf("array_push");
                        RValue a = Undefined();
                        // The array value is put together by hand: pointer first, then the kind
                        // that makes RValue_Free treat it as an array.
                        a.pArray = CreateArray();
                        a.kind = KIND_ARRAY;
                        for (int i = 0; i < 1000000; ++i) {
                            // The argument refers to the same array as a, so the pushes show up in
                            // a.pArray, where the check reads them.
                            RValue args[2] = {a, Number(i)};
                            Call(push, args, 2);
                        }
                        // Indexes start at 0 here and at 1 in Lua, so the last number, 999999, is
                        // at index 999999 here and at 1000000 there.
                        const bool good = a.pArray->GetLength() == 1000000 && a.pArray->GetItem(999999)->val == 999999;
                        RValue_Free(&a);
                        return good;
                    },
                    "  local t = {}\n  for i = 0, 999999 do t[#t + 1] = i end\n  return t\n",
                    "#result == 1000000 and result[1000000] == 999999"});
    work.push_back({"fill + array_sort 1M",
                    [] {
                        const int32_t sort = IdOf("array_sort");
                        RValue a = Undefined();
                        a.pArray = CreateArray();
                        a.kind = KIND_ARRAY;
                        // Touching the last index first gives the array its full length, so the
                        // loop can write through GetItem without growing it.
                        a.pArray->ItemForWrite(999999);
                        // The seed is set afresh for each run and equals the one in kLuaNumbers,
                        // so each run sorts the same unsorted numbers as Lua.
                        int64_t x = 12345;
                        for (int i = 0; i < 1000000; ++i)
                            a.pArray->GetItem(i)->val = NextNumber(&x);
                        // The second argument of the sort is a boolean true, stored as 1.0 with
                        // the boolean kind.
                        RValue ascending = Undefined();
                        ascending.val = 1.0;
                        ascending.kind = KIND_BOOL;
                        RValue args[2] = {a, ascending};
                        Call(sort, args, 2);
                        bool good = true;
                        // Compares each of the 999999 neighbouring pairs; equal neighbours pass.
                        for (int i = 1; i < 1000000; ++i)
                            good = good && a.pArray->GetItem(i - 1)->val <= a.pArray->GetItem(i)->val;
                        RValue_Free(&a);
                        return good;
                    },
                    std::string(kLuaNumbers) +
                        "  local t = {}\n  for i = 1, 1000000 do t[i] = nextNumber() end\n  table.sort(t)\n"
                        "  return t\n",
                    "#result == 1000000 and result[1] <= result[2] and result[999999] <= result[1000000]"});
    work.push_back(DigestWork("md5 100 MB", "md5_string_utf8", "21484f8c050810012bb0c5287c2b7236"));
    work.push_back(DigestWork("sha1 100 MB", "sha1_string_utf8", "04eec36deca9800fc224427ddf711800c8203dfe"));
    return work;
}
} // namespace

int main(int argc, char** argv)
{
    // Comes before any Lua child is started, since a child inherits the processor set of its
    // parent.
    KeepToOneProcessor();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const char* lua = argc > 2 ? argv[2] : "/usr/bin/lua5.4";
    Runner_InstallVMServices();
    InitMathFunctions();
    InitHashFunctions();

    // The built-ins are installed above, before any run is called, because IdOf exits on a name it
    // cannot find.
    const std::vector<Work> work = AllWork();
    zvbench::LuaTimes luaTimes;
    bool luaRan = true;
    bool complete = true;
    std::vector<double> seconds;
    // Each Lua run follows its Zorvane run, so that both see the machine in the same state.
    for (size_t i = 0; i < work.size(); ++i) {
        // The warm-up run is checked but not timed. It also creates the large static texts, which
        // would otherwise be charged to the first measured run.
        bool good = work[i].run();
        double best = 1e300;
        for (int r = 0; r < runs; ++r) {
            const double start = CpuSeconds();
            // run stands on the left of && so that it is still called after a wrong result; the
            // other way round, later rounds would time nothing and best would be close to zero.
            good = work[i].run() && good;
            best = std::min(best, CpuSeconds() - start);
        }
        if (!good) {
            std::fprintf(stderr, "library_vs_lua: %s gave a wrong result\n", work[i].name);
            complete = false;
        }
        seconds.push_back(best);
        // The index i is the id under which the time is looked up below. RunLua stands before &&
        // luaRan, so one failure does not keep the later works from being tried.
        if (!work[i].lua.empty())
            luaRan = zvbench::RunLua(lua, {{int(i), work[i].lua, work[i].luaCheck}}, runs, &luaTimes) && luaRan;
    }
    for (const std::string& wrong : luaTimes.errors)
        std::fprintf(stderr, "library_vs_lua: %s\n", wrong.c_str());
    if (!luaRan)
        std::fprintf(stderr, "library_vs_lua: could not run %s; only Zorvane's times follow\n", lua);

    std::printf("CPU time, best of %d runs\n%-24s %12s %12s %10s\n", runs, "work", "zorvane ms", "lua ms", "ratio");
    for (size_t i = 0; i < work.size(); ++i) {
        const auto found = luaTimes.seconds.find(int(i));
        // Work without a Lua twin has no entry and gets dashes. A time of zero is treated the same
        // way, which keeps the ratio from dividing by zero.
        if (found == luaTimes.seconds.end() || found->second <= 0) {
            std::printf("%-24s %12.2f %12s %10s\n", work[i].name, seconds[i] * 1e3, "-", "-");
            continue;
        }
        // A ratio above 1 means Lua was faster: 30 ms against 20 ms prints 1.50.
        std::printf("%-24s %12.2f %12.2f %10.2f\n", work[i].name, seconds[i] * 1e3, found->second * 1e3,
                    seconds[i] / found->second);
    }
    // Fails on a wrong result on either side and also when Lua could not be run, even though the
    // table was printed.
    return complete && luaRan && luaTimes.errors.empty() ? 0 : 1;
}
