#include "Files/Function/Function_Signatures_Tables.h"

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_LiveTile.h"
#include "Files/Function/Kiko_Functions_Stubs.h"

#include <deque>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {
// The arguments of a stub: one "unused" per registered argument, "[unused ...]" for any number.
std::string UnusedArguments(int32_t count)
{
    if (count == FUNCTION_ANY_ARGS)
        return "[unused ...]";
    std::string arguments;
    for (int32_t i = 0; i < count; ++i)
        arguments += i == 0 ? "unused" : ", unused";
    return arguments;
}

struct StubSignatures {
    std::deque<std::string> texts; // the names and arguments the signatures point into (a deque never moves them)
    std::vector<BuiltinSignature> signatures;

    void Add(std::span<const PlatformStub> stubs, const char* answer, const char* description)
    {
        std::set<std::string_view> seen; // a name registered twice gets one signature
        for (const PlatformStub& stub : stubs) {
            if (!seen.insert(stub.name).second)
                continue;
            // Registered names are cut to the registry's size, so a call finds them cut.
            const std::string& name = texts.emplace_back(std::string(stub.name).substr(0, FUNCTION_NAME_SIZE - 1));
            const std::string& arguments = texts.emplace_back(UnusedArguments(stub.argumentCount));
            signatures.push_back({name.c_str(), arguments.c_str(), answer, description});
        }
    }
};
} // namespace

// The names only other platforms implement, from the tables they are registered from.
std::span<const BuiltinSignature> Signatures_PlatformStubs()
{
    static const StubSignatures stubs = [] {
        StubSignatures built;
        built.Add(PlatformStubs_AnsweringMinusOne(), "-1",
                  "Another platform's function: here it reads none of its arguments and answers -1.");
        built.Add(PlatformStubs_AnsweringZero(), "0",
                  "Another platform's function: here it reads none of its arguments and answers 0.");
        built.Add(LiveTile_Windows8Names(), "0",
                  "A Windows 8 store function: here it reads none of its arguments, says on the debug console that "
                  "it is not supported and answers 0.");
        built.Add(LiveTile_UwpNames(), "0",
                  "A UWP store function: here it reads none of its arguments, says on the debug console that it is "
                  "not supported and answers 0.");
        return built;
    }();
    return stubs.signatures;
}
