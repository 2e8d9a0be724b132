#pragma once
// What a run of a program leaves, and the comparison of a run through the fast loop with one
// through the debug loop, which always calls the handlers: the fast-loop tests and the loop-forms
// fuzz target share them.

#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Value.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace vmrun {
constexpr int32_t X = 100001;
constexpr int32_t Y = 100002;
constexpr int32_t Z = 100003;
// Instruction type letters: double, int32, int64, bool, variable value.
constexpr uint32_t D = 0, I = 2, L = 3, B = 4, V = 5;

struct Outcome {
    RValue result;
    std::vector<RValue> cells;
    // A string cell's text, read while the cell still holds it: each run makes its own string, so
    // the loops are compared by text, not by where the string lives.
    std::vector<std::string> cellTexts;
    std::vector<std::string> errors;
    std::vector<std::string> fatals;
    // Times the run pumped the window messages, and whether it ran past the rounds it was given.
    int32_t pumps = 0;
    bool ranAway = false;
    // What the variables a pump could see held at each pump, where the run notes them.
    std::vector<std::string> pumpStates;
};

// Appends the object's cells at the slots to what the run left.
inline void ReadCells(Outcome& o, KKObjectBase* object, std::initializer_list<int32_t> slots)
{
    for (int32_t slot : slots) {
        const RValue cell = *object->GetOrAddSlot(slot);
        o.cells.push_back(cell);
        const bool text = RValue_Kind(cell) == KIND_STRING && cell.pRefString != nullptr;
        o.cellTexts.emplace_back(text ? cell.pRefString->m_pText : "");
    }
}

// A value as the comparison shows it: its kind, flags and bits, and its number or text.
inline std::string DescribeValue(const RValue& v, const std::string& text)
{
    char line[160];
    const uint32_t kind = RValue_Kind(v);
    if (kind == KIND_STRING)
        return "string \"" + text + "\"";
    if ((kind == KIND_ARRAY || kind == KIND_OBJECT) && !text.empty())
        return text;
    if (kind == KIND_NUMBER || kind == KIND_BOOL)
        std::snprintf(line, sizeof line, "%s %.17g (bits %016llx, flags %u)", kind == KIND_NUMBER ? "number" : "bool",
                      v.val, static_cast<unsigned long long>(v.v64), v.flags);
    else
        std::snprintf(line, sizeof line, "kind %u, bits %016llx (%lld), flags %u", kind,
                      static_cast<unsigned long long>(v.v64), static_cast<long long>(v.v64), v.flags);
    return line;
}

inline std::string DescribeOutcome(const Outcome& o)
{
    std::string out = "  result: " + DescribeValue(o.result, "") + "\n";
    for (size_t i = 0; i < o.cells.size(); ++i)
        out += "  cell " + std::to_string(i) + ": " + DescribeValue(o.cells[i], o.cellTexts[i]) + "\n";
    for (const std::string& e : o.errors)
        out += "  error: " + e + "\n";
    for (const std::string& f : o.fatals)
        out += "  fatal: " + f + "\n";
    out += "  pumps: " + std::to_string(o.pumps) + (o.ranAway ? ", ran away\n" : "\n");
    for (const std::string& state : o.pumpStates)
        out += "  at a pump: " + state + "\n";
    return out;
}

// Two cells alike: the same kind and flags, and the same text or the same bits. An array or object
// whose contents a run described (each run makes its own) compares by that description.
inline bool SameCell(const RValue& a, const std::string& aText, const RValue& b, const std::string& bText)
{
    if (a.kind != b.kind || a.flags != b.flags)
        return false;
    const uint32_t kind = RValue_Kind(a);
    const bool described = (kind == KIND_ARRAY || kind == KIND_OBJECT) && !aText.empty() && !bText.empty();
    return kind == KIND_STRING || described ? aText == bText : a.v64 == b.v64;
}

// What differs between the fast loop's run and the handlers' (each line names it); empty when the
// two left the same.
inline std::string OutcomeDifferences(const Outcome& fast, const Outcome& handlers)
{
    std::string out;
    if (fast.fatals != handlers.fatals)
        out += "fatal errors differ\n";
    if (fast.errors != handlers.errors)
        out += "errors differ\n";
    for (size_t i = 0; i < fast.cells.size() && i < handlers.cells.size(); ++i)
        if (!SameCell(fast.cells[i], fast.cellTexts[i], handlers.cells[i], handlers.cellTexts[i]))
            out += "cell " + std::to_string(i) + " differs\n";
    if (fast.result.kind != handlers.result.kind || fast.result.v64 != handlers.result.v64)
        out += "results differ\n";
    if (fast.pumps != handlers.pumps || fast.ranAway != handlers.ranAway)
        out += "pumps differ\n";
    else if (fast.pumpStates != handlers.pumpStates)
        out += "variables at the pumps differ\n";
    if (out.empty())
        return out;
    return out + "fast loop:\n" + DescribeOutcome(fast) + "handlers:\n" + DescribeOutcome(handlers);
}
} // namespace vmrun
