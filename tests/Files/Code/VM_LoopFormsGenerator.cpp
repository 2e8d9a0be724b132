#include "VM_LoopForms.h"
#include "VM_LoopFormsLayout.h"

#include "Files/Code/VM_Access.h"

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
uint32_t Bits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

std::string Spell(double d)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", d);
    return text;
}

// A variable a statement reads or writes: its scope and slot, and its name in the text.
struct Place {
    int32_t scope;
    int32_t slot;
    std::string name;
};

// A constant pushed: its type letter and its text.
struct Constant {
    uint32_t type;
    std::string text;
};

// An arithmetic, bitwise or comparison instruction a statement combines two values with.
struct Operation {
    uint32_t opcode;
    uint32_t kind; // the comparison's kind, 0 for the others
    const char* text;
};

constexpr Operation kOperations[] = {
    {0x0C, 0, "+"},   {0x0D, 0, "-"},   {0x08, 0, "*"},   {0x09, 0, "/"},   {0x0A, 0, "rem"}, {0x0B, 0, "mod"},
    {0x0E, 0, "&"},   {0x0F, 0, "|"},   {0x10, 0, "^"},   {0x13, 0, "<<"},  {0x14, 0, ">>"},  {0x15, 1, "<"},
    {0x15, 2, "<="},  {0x15, 3, "=="},  {0x15, 4, "!="},  {0x15, 5, ">="},  {0x15, 6, ">"},
    // The language's comparisons: <, >, <=, >=, in, ==, !=, === and !==.
    {0x15, 7, "js<"}, {0x15, 8, "js>"}, {0x15, 9, "js<="}, {0x15, 10, "js>="}, {0x15, 11, "in"},
    {0x15, 12, "js=="}, {0x15, 13, "js!="}, {0x15, 14, "==="}, {0x15, 15, "!=="},
};
constexpr Operation kSteps[] = {{0x0C, 0, "+"}, {0x0D, 0, "-"}, {0x08, 0, "*"}};

// The comparison kinds a loop's test continues on, and the kind that means its opposite.
struct Test {
    uint32_t kind;
    uint32_t opposite;
    const char* text;
    int32_t direction; // +1 the counter rises to the bound, -1 falls, 0 either
};
constexpr Test kTests[] = {{1, 5, "<", 1}, {2, 6, "<=", 1}, {6, 2, ">", -1}, {5, 1, ">=", -1}, {4, 3, "!=", 0}};

class Generator {
public:
    explicit Generator(Choices& choices) : m_choose(choices) {}

    LoopProgram Make()
    {
        // A program in four makes the choices that end a run on a fatal error (a variable left
        // unset or undefined, arithmetic with undefined, a string or an array, a float popped, a
        // field the struct has not been given...), which end most of these runs early. The others
        // make none, and run their loops to the end but for an index or value that now and then
        // meets a fatal error.
        m_faults = m_choose.OneIn(4);
        if (!m_choose.OneIn(4))
            m_text = AnyPlace();
        m_program.locals = m_choose.OneIn(3) ? 4 : 8;
        for (int32_t i = 0; i < 4; ++i)
            Start(Local(i));
        Start(Index());
        StartStructAndArray();
        for (int32_t slot : kSelfOnly)
            Start({kSelfScope, slot, "self." + std::to_string(slot - 100000)});
        for (int32_t slot : kGlobals)
            Start({kGlobalScope, slot, "global." + std::to_string(slot - 100000)});
        m_loopsLeft = 1 + int32_t(m_choose.Below(3));
        std::vector<int32_t> counters;
        while (m_loopsLeft > 0) {
            Statements(counters, 0, kRoundBudget);
            Loop(counters, 0, kRoundBudget);
        }
        for (int32_t i = 0; i < 4; ++i)
            m_program.code.PushLocal(kLocals[i]).PopVar(kSelfScope, kLocals[i]);
        for (size_t i = 0; i < std::size(kMoreLocals); ++i)
            m_program.code.PushLocal(kMoreLocals[i]).PopVar(kSelfScope, kMoreCopies[i]);
        m_program.code.Exit();
        return std::move(m_program);
    }

private:
    // A choice that ends the run on a fatal error, taken one time in n in a program that makes
    // them, never in the others.
    bool Fault(uint32_t n) { return m_faults && m_choose.OneIn(n); }

    // Strings live in one variable of a program (or none), so that no statement feeds a string
    // back into itself: add and mul make a string only from a string and another string or a
    // count, and a string that doubled or multiplied round after round would take gigabytes.
    bool Text(const Place& p) const { return p.scope == m_text.scope && p.slot == m_text.slot; }

    // A variable an arithmetic statement works with: in a program that makes no fatal errors, the
    // string's variable is replaced by k (a string goes into no operation but add and compare).
    Place Numeric(const Place& p) const { return Text(p) && !m_faults ? Index() : p; }

    Place Local(int32_t i) { return {kLocalScope, kLocals[i], kLocalNames[i]}; }
    static Place Index() { return {kLocalScope, kIndex, "k"}; }

    // Any variable: mostly a local, or a self variable or a global.
    Place AnyPlace()
    {
        const uint32_t pick = m_choose.Below(8);
        if (pick < 5)
            return Local(int32_t(m_choose.Below(4)));
        if (pick < 7) {
            const int32_t slot = kSelfOnly[m_choose.Below(2)];
            return {kSelfScope, slot, "self." + std::to_string(slot - 100000)};
        }
        const int32_t slot = kGlobals[m_choose.Below(2)];
        return {kGlobalScope, slot, "global." + std::to_string(slot - 100000)};
    }

    // A variable to read: any variable, or now and then one of the first three arguments, which
    // the code may not be given (read as undefined) in a program that makes fatal errors.
    Place ReadPlace()
    {
        if (!m_choose.OneIn(8))
            return AnyPlace();
        const auto n = int32_t(m_choose.Below(3));
        if (!m_faults && !Defined(n))
            return AnyPlace();
        return Argument(n);
    }

    static Place Argument(int32_t n) { return {-15, VM_Argument0Id() + n, "argument" + std::to_string(n)}; }

    // Whether the code is given argument n, and given a value other than undefined.
    bool Defined(int32_t n) const
    {
        return size_t(n) < m_program.arguments.size() && RValue_Kind(m_program.arguments[size_t(n)]) != KIND_UNDEFINED;
    }

    // A local no loop around the statement counts with (or, now and then, one it does).
    Place WritablePlace(const std::vector<int32_t>& counters)
    {
        for (int32_t tries = 0; tries < 4; ++tries) {
            const Place p = AnyPlace();
            if (m_choose.OneIn(24) || std::find(counters.begin(), counters.end(), p.slot) == counters.end())
                return p;
        }
        return {kGlobalScope, kGlobals[0], "global.7"};
    }

    void Push(const Place& p)
    {
        if (p.scope == kGlobalScope)
            m_program.code.PushGlobal(p.slot);
        else if (p.scope == kLocalScope && m_choose.OneIn(2))
            m_program.code.PushLocal(p.slot);
        else
            m_program.code.PushVar(p.scope, p.slot);
    }

    void Pop(const Place& p, uint32_t type) { m_program.code.PopVar(p.scope, p.slot, type); }

    void Line(int32_t depth, const std::string& text) { m_program.text += std::string(size_t(depth) * 2, ' ') + text + "\n"; }

    // One of the strings the constants take.
    Constant PushText()
    {
        const int32_t index = int32_t(m_choose.Below(kConstantStrings));
        m_program.code.PushS(index).Add(Word(0x07, S, V));
        return {V, std::string("\"") + kStrings[index] + "\""};
    }

    // A constant that div, rem and mod take in a program that makes no fatal errors: none of
    // magnitude below 1, which they refuse as a zero divisor.
    Constant PushDivisor()
    {
        Asm& a = m_program.code;
        switch (m_choose.Below(4)) {
        case 0: {
            const int32_t v = m_choose.OneIn(2) ? 3 : -7;
            a.PushI(v);
            return {I, std::to_string(v)};
        }
        case 1: {
            const double v = m_choose.OneIn(2) ? 2.5 : 1e300;
            a.PushD(v);
            return {D, Spell(v)};
        }
        case 2:
            a.PushL(5);
            return {L, "5L"};
        default:
            a.PushD(std::numeric_limits<double>::quiet_NaN());
            return {D, "nan"};
        }
    }

    // A constant of any kind the loops meet: small and large numbers, int64 near its ends, NaN,
    // strings, truth values.
    Constant PushConstant(bool text)
    {
        Asm& a = m_program.code;
        uint32_t pick = m_choose.Below(12);
        if (pick == 8 && !text)
            pick = 11;
        switch (pick) {
        case 0:
        case 1: {
            const int32_t v = int32_t(m_choose.Below(41)) - 20;
            a.PushI(v);
            return {I, std::to_string(v)};
        }
        case 2: {
            const int32_t edges[] = {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max() - 1, 65536, -32769};
            const int32_t v = edges[m_choose.Below(5)];
            a.PushInt(v);
            return {I, std::to_string(v)};
        }
        case 3:
        case 4: {
            const double values[] = {0.5, -2.25, 0.1, 1e300, -0.0, 3.0, 1e-310, 7.75};
            const double v = values[m_choose.Below(8)];
            a.PushD(v);
            return {D, Spell(v)};
        }
        case 5: {
            const int64_t values[] = {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(),
                                      std::numeric_limits<int64_t>::max() - 2, std::numeric_limits<int64_t>::min() + 1,
                                      int64_t(1) << 53, -3, 5};
            const int64_t v = values[m_choose.Below(7)];
            a.PushL(v);
            return {L, std::to_string(v) + "L"};
        }
        case 6: {
            const double v = m_choose.OneIn(2) ? std::numeric_limits<double>::quiet_NaN()
                                               : std::numeric_limits<double>::infinity();
            a.PushD(v);
            return {D, Spell(v)};
        }
        case 7: {
            const float v = m_choose.OneIn(2) ? 2.5f : -1.0f;
            a.Add(Word(0xC0, 1)).Add(Bits(v));
            return {1, Spell(v) + "f"};
        }
        case 8:
            return PushText();
        case 9: {
            const int32_t v = int32_t(m_choose.Below(2));
            a.PushBool(v);
            return {B, v ? "true" : "false"};
        }
        default: {
            const int32_t v = int32_t(m_choose.Below(2000)) - 1000;
            a.PushInt(v);
            return {I, std::to_string(v)};
        }
        }
    }

    // The type a pop stores the constant just pushed with: no pop takes a float (a fatal error),
    // so a float is made a value first. A program that makes fatal errors keeps one in eight, few
    // enough that most of its runs get past their start.
    uint32_t StoredType(const Constant& c) { return c.type == 1 ? Converted(c, 8) : c.type; }

    // The type an arithmetic instruction takes the constant just pushed with: add, sub and mul
    // take no float and no bool (a fatal error), so these are made values first, but for one in
    // two in a program that makes fatal errors.
    uint32_t OperandType(const Constant& c) { return c.type == 1 || c.type == B ? Converted(c, 2) : c.type; }

    // The constant just pushed made a value, or left as it is where Fault(n).
    uint32_t Converted(const Constant& c, uint32_t n)
    {
        if (Fault(n))
            return c.type;
        m_program.code.Add(Word(0x07, c.type, V));
        return V;
    }

    // place = a constant; in a program that makes fatal errors, a local sometimes stays unset and
    // a self variable or global undefined.
    void Start(const Place& p)
    {
        if (Fault(p.scope == kLocalScope ? 6 : 4))
            return;
        const Constant c = PushConstant(Text(p));
        Pop(p, StoredType(c));
        Line(0, p.name + " = " + c.text);
    }

    void Statements(const std::vector<int32_t>& counters, int32_t depth, int64_t budget)
    {
        const uint32_t count = m_choose.Below(3);
        for (uint32_t n = 0; n < count; ++n)
            Statement(counters, depth, budget);
    }

    void Statement(const std::vector<int32_t>& counters, int32_t depth, int64_t budget)
    {
        Asm& a = m_program.code;
        switch (m_choose.Below(15)) {
        case 0:
        case 1: { // place op= constant: the in-place forms of locals and self variables
            // In a program that makes no fatal errors, the string's variable now and then has a
            // string added (a string joined, or one read as a number), and a string is added to a
            // number (read as one) but taken from none.
            const Place written = WritablePlace(counters);
            const bool joined = Text(written) && !m_faults && m_choose.OneIn(3);
            const Place p = joined ? written : Numeric(written);
            const Operation& op = joined ? kSteps[0] : kSteps[m_choose.Below(3)];
            Push(p);
            const Constant c = joined ? PushText() : PushConstant(op.opcode != 0x08 && (m_faults || op.opcode == 0x0C));
            a.Add(Word(op.opcode, OperandType(c), V));
            Pop(p, V);
            Line(depth, p.name + " " + op.text + "= " + c.text);
            return;
        }
        case 2:
        case 3: { // local op= local: the combined local of a loop's body
            const Place p = Numeric(WritablePlace(counters));
            const Place q = ReadPlace();
            const Operation& op = kSteps[m_choose.Below(Text(q) ? (m_faults ? 2 : 1) : 3)];
            if (Text(p) && Text(q) && op.opcode == 0x0C)
                return;
            Push(p);
            Push(q);
            a.Add(Word(op.opcode, V, V));
            Pop(p, V);
            Line(depth, p.name + " " + op.text + "= " + q.name);
            return;
        }
        case 4: { // place = place op (place or constant), any operation
            const Place to = WritablePlace(counters);
            const Operation& op = kOperations[m_choose.Below(std::size(kOperations))];
            // Any value compares; the others stay numbers in a program that makes no fatal errors.
            const bool compare = op.kind != 0;
            const Place from = compare ? ReadPlace() : Numeric(ReadPlace());
            // A string on the right makes a string of a string on the left (add) or of a count
            // (mul): only the string's variable takes one, and never the string twice.
            const bool add = op.opcode == 0x0C;
            const bool constantText =
                (compare || add || m_faults) && (add ? !Text(from) || Text(to) : op.opcode != 0x08);
            const bool variableText = add ? !Text(from) : op.opcode != 0x08;
            const bool divide = op.opcode >= 0x09 && op.opcode <= 0x0B;
            Push(from);
            std::string right;
            uint32_t type = V;
            const Place other = compare ? ReadPlace() : Numeric(ReadPlace());
            if (m_choose.OneIn(2) && (variableText || !Text(other))) {
                Push(other);
                right = other.name;
            } else {
                const Constant c = divide && !m_faults ? PushDivisor() : PushConstant(constantText);
                right = c.text;
                type = compare ? c.type : OperandType(c);
            }
            a.Add(Word(op.opcode, type, V, op.kind << 8));
            Pop(to, op.kind != 0 ? B : V);
            Line(depth, to.name + " = " + from.name + " " + op.text + " " + right);
            return;
        }
        case 5: { // place = a conversion of a place
            const Place to = WritablePlace(counters);
            const Place from = ReadPlace();
            const uint32_t types[] = {I, D, L, B, S};
            const char* names[] = {"int", "real", "int64", "bool", "string"};
            // A counter made a string meets a fatal error at its step.
            const bool counter = std::find(counters.begin(), counters.end(), to.slot) != counters.end();
            const uint32_t t = m_choose.Below(Text(to) && (m_faults || !counter) ? 5 : 4);
            Push(from);
            a.Add(Word(0x07, V, types[t]));
            if (types[t] == S)
                a.Add(Word(0x07, S, V));
            Pop(to, types[t] == S ? V : types[t]);
            Line(depth, to.name + " = " + names[t] + "(" + from.name + ")");
            return;
        }
        case 6:
            FieldStatement(depth);
            return;
        case 7:
            ItemStatement(counters, depth);
            return;
        case 9:
            CallStatement(depth);
            return;
        case 10:
            InStatement(counters, depth);
            return;
        case 11:
            ArgumentCallStatement(counters, depth);
            return;
        case 12:
            MethodCallStatement(counters, depth);
            return;
        case 8: { // place = -place, place = !place
            const Place to = WritablePlace(counters);
            const Place from = Numeric(ReadPlace());
            const bool negate = m_choose.OneIn(2);
            Push(from);
            a.Add(Word(negate ? 0x11 : 0x12, V));
            Pop(to, V);
            Line(depth, to.name + " = " + (negate ? "-" : "!") + from.name);
            return;
        }
        default:
            if (m_loopsLeft > 0 && depth < 3)
                Loop(counters, depth, budget);
            return;
        }
    }

    // s = self.9 (a new struct each run), or a number, or nothing; the array local gets three
    // items, or a number, or nothing; now and then a second variable holds the same array. A
    // field of a number, an item of it, a read of the local left unset and any arithmetic with the
    // array are fatal errors: a program that makes none holds the struct and the array, and a
    // second holder of the array is self.16, which no statement reads.
    void StartStructAndArray()
    {
        Asm& a = m_program.code;
        const uint32_t structStart = m_faults ? m_choose.Below(6) : 0;
        m_structHeld = structStart < 4;
        if (structStart < 4) {
            a.PushVar(kSelfScope, kStructSource).PopVar(kLocalScope, kStruct);
            Line(0, "s = self.9 (a new struct)");
        } else if (structStart == 4) {
            a.PushI(4).PopVar(kLocalScope, kStruct, I);
            Line(0, "s = 4");
        }
        const uint32_t arrayStart = m_faults ? m_choose.Below(6) : 0;
        if (arrayStart < 4) {
            for (int32_t i = 0; i < 3; ++i) {
                const Constant c = PushConstant(false);
                const uint32_t type = StoredType(c);
                a.PushI(i).PopVarIndexed(kLocalScope, kArray, type);
                Line(0, "a[" + std::to_string(i) + "] = " + c.text);
            }
            if (m_choose.OneIn(2)) {
                const Place other = m_faults ? AnyPlace() : Place{kSelfScope, kArrayHolder, "self.16"};
                a.PushLocal(kArray);
                Pop(other, V);
                Line(0, other.name + " = a (the same array)");
            }
        } else if (arrayStart == 4) {
            a.PushD(0.5).PopVar(kLocalScope, kArray, D);
            Line(0, "a = 0.5");
        }
    }

    // The arguments of a call: one or two; loop_sum, which adds its two, is given one (and adds
    // undefined, a fatal error) only in a program that makes fatal errors.
    int32_t ArgumentCount(bool sum)
    {
        if (sum && !m_faults)
            return 2;
        return 1 + int32_t(m_choose.Below(2));
    }

    // x op= f(locals), place = f(locals), or place = f(constants): a call of the built-in with a
    // quick entry, or of a script, in the body. No string goes in, since a script may add two.
    void CallStatement(int32_t depth)
    {
        Asm& a = m_program.code;
        const uint32_t callee = m_choose.Below(3);
        const int32_t count = ArgumentCount(callee == 1);
        const Operation& op = kSteps[m_choose.Below(3)];
        const uint32_t shape = m_choose.Below(3);
        const Place x = Numeric(Local(int32_t(m_choose.Below(4))));
        if (shape == 0)
            PushLocalOf(x);
        const std::string arguments = PushArguments(count, shape == 2);
        a.CallI(callee == 0 ? kPick : kScripts[callee - 1], count);
        const std::string call = (callee == 0 ? "loop_pick" : kScriptNames[callee - 1]) + ("(" + arguments + ")");
        if (shape == 0) {
            a.Add(Word(op.opcode, V, V));
            Pop(x, V);
            Line(depth, x.name + " " + op.text + "= " + call);
            return;
        }
        const Place to = AnyPlace();
        Pop(to, V);
        Line(depth, to.name + " = " + call);
    }

    // A call's arguments, pushed as values: constants, or locals, the string's replaced by k. Their
    // text, separated by commas.
    std::string PushArguments(int32_t count, bool constants)
    {
        std::string arguments;
        for (int32_t n = 0; n < count; ++n) {
            if (constants) {
                const Constant c = PushConstant(false);
                if (c.type != V)
                    m_program.code.Add(Word(0x07, c.type, V));
                arguments += (n > 0 ? ", " : "") + c.text;
            } else {
                Place p = Local(int32_t(m_choose.Below(4)));
                if (Text(p))
                    p = Index();
                PushLocalOf(p);
                arguments += (n > 0 ? ", " : "") + p.name;
            }
        }
        return arguments;
    }

    // place = key in s: a key the struct has or has not, or any variable, in the struct local (or,
    // now and then, in any variable, which holds no object).
    void InStatement(const std::vector<int32_t>& counters, int32_t depth)
    {
        Asm& a = m_program.code;
        const Place to = WritablePlace(counters);
        std::string key;
        if (m_choose.OneIn(3)) {
            const Place from = ReadPlace();
            Push(from);
            key = from.name;
        } else {
            const int32_t index = m_choose.OneIn(2) ? kPresentKey : kAbsentKey;
            a.PushS(index).Add(Word(0x07, S, V));
            key = std::string("\"") + kStrings[index] + "\"";
        }
        const Place in = m_choose.OneIn(6) ? ReadPlace() : StructLocal();
        Push(in);
        a.Add(Word(0x15, V, V, 11 << 8));
        Pop(to, B);
        Line(depth, to.name + " = " + key + " in " + in.name);
    }

    // place = script(argumentN op c) or script(local, argumentN op c): an argument stepped by a
    // constant as a script call's last argument, which the fast loop runs with the call. The
    // argument is one the code is given, now and then a new one.
    void ArgumentCallStatement(const std::vector<int32_t>& counters, int32_t depth)
    {
        Asm& a = m_program.code;
        const uint32_t script = m_choose.Below(2);
        const int32_t count = ArgumentCount(script == 0);
        const auto given = uint32_t(m_program.arguments.size());
        uint32_t n = given == 0 ? 0 : m_choose.Below(given + (given < 3 ? 1 : 0));
        // Undefined stepped is a fatal error: a program that makes none gives a new argument instead.
        if (n < given && !m_faults && !Defined(int32_t(n))) {
            if (given == 3)
                return;
            n = given;
        }
        std::string arguments = count == 2 ? PushArguments(1, false) + ", " : "";
        if (n == given)
            m_program.arguments.push_back(ArgumentOf(double(int32_t(m_choose.Below(21)) - 10), m_faults));
        a.PushVar(-15, VM_Argument0Id() + int32_t(n));
        const Operation& op = kSteps[m_choose.Below(3)];
        std::string constant;
        if (m_choose.OneIn(3)) {
            const double values[] = {0.5, -2.25, 1e300};
            const double v = values[m_choose.Below(3)];
            a.PushD(v).Add(Word(op.opcode, D, V));
            constant = Spell(v);
        } else {
            const int32_t v = int32_t(m_choose.Below(9)) - 4;
            a.PushI(v).Add(Word(op.opcode, I, V));
            constant = std::to_string(v);
        }
        a.CallI(kScripts[script], count);
        arguments += "argument" + std::to_string(n) + " " + op.text + " " + constant;
        const Place to = WritablePlace(counters);
        Pop(to, V);
        Line(depth, to.name + " = " + kScriptNames[script] + "(" + arguments + ")");
    }

    // x op= s.m(...), place = s.m(...), or s.m(...) with its result dropped: a method of the struct
    // in a local called on it, with locals or constants; the local is now and then another, which
    // holds no struct.
    void MethodCallStatement(const std::vector<int32_t>& counters, int32_t depth)
    {
        // A call that fails raises its error each round: most go to the struct's methods, so that
        // a loop that runs long keeps few errors.
        if (!m_structHeld && !m_choose.OneIn(4))
            return;
        Asm& a = m_program.code;
        const Place s = StructLocal();
        const uint32_t method = m_choose.Below(2);
        const int32_t count = ArgumentCount(method == 0);
        const Operation& op = kSteps[m_choose.Below(3)];
        const uint32_t shape = m_choose.Below(3);
        const Place x = Numeric(WritablePlace(counters));
        if (shape == 0)
            Push(x);
        const std::string arguments = PushArguments(count, m_choose.OneIn(3));
        PushLocalOf(s);
        PushLocalOf(s);
        a.PushI(kTargetScope);
        PushField(a, kMethodFields[method]);
        a.CallV(count);
        const std::string call =
            s.name + "." + (method == 0 ? "sum" : "less") + "(" + arguments + ")";
        if (shape == 0) {
            a.Add(Word(op.opcode, V, V));
            Pop(x, V);
            Line(depth, x.name + " " + op.text + "= " + call);
        } else if (shape == 1) {
            Pop(x, V);
            Line(depth, x.name + " = " + call);
        } else {
            a.Popz(V);
            Line(depth, call);
        }
    }

    // The local a field statement reads the struct from: s, and now and then another local in a
    // program that makes fatal errors.
    Place StructLocal() { return Fault(6) ? Local(int32_t(m_choose.Below(4))) : Place{kLocalScope, kStruct, "s"}; }

    // A local's push as a fused form meets it: push.v local.x or pushlocal.v.
    void PushLocalOf(const Place& p)
    {
        if (m_choose.OneIn(2))
            m_program.code.PushLocal(p.slot);
        else
            m_program.code.PushVar(kLocalScope, p.slot);
    }

    // The read or write of field f of the struct in local s: the target scope in the word, or
    // pushed.
    void Field(const Place& s, int32_t field, bool write)
    {
        Asm& a = m_program.code;
        PushLocalOf(s);
        if (m_choose.OneIn(2)) {
            if (write)
                a.PopVar(kTargetScope, field);
            else
                a.PushVar(kTargetScope, field);
        } else {
            a.PushI(kTargetScope);
            if (write)
                PopField(a, field);
            else
                PushField(a, field);
        }
    }

    // Fields hold no string: a string read from one and added to the string variable would let
    // that variable feed itself.
    void FieldStatement(int32_t depth)
    {
        Asm& a = m_program.code;
        const Place s = StructLocal();
        // A read of a field the struct has not been given is a fatal error.
        const int32_t field = kFields[m_faults ? m_choose.Below(3) : 0];
        const std::string name = s.name + ".f" + std::to_string(field % 100);
        const Operation& op = kSteps[m_choose.Below(3)];
        switch (m_choose.Below(5)) {
        case 0: { // x op= s.f
            const Place x = Numeric(Local(int32_t(m_choose.Below(4))));
            PushLocalOf(x);
            Field(s, field, false);
            a.Add(Word(op.opcode, V, V));
            Pop(x, V);
            Line(depth, x.name + " " + op.text + "= " + name);
            return;
        }
        case 1: { // s.f op= constant
            Field(s, field, false);
            const Constant c = PushConstant(false);
            a.Add(Word(op.opcode, OperandType(c), V));
            Field(s, field, true);
            Line(depth, name + " " + op.text + "= " + c.text);
            return;
        }
        case 2: { // s.f = place
            Place from = ReadPlace();
            if (Text(from))
                from = Index();
            Push(from);
            Field(s, field, true);
            Line(depth, name + " = " + from.name);
            return;
        }
        case 3: { // place = s.f
            const Place to = AnyPlace();
            Field(s, field, false);
            Pop(to, V);
            Line(depth, to.name + " = " + name);
            return;
        }
        default: { // place = place op s.f
            const Place to = AnyPlace();
            const Place from = Numeric(ReadPlace());
            Push(from);
            Field(s, field, false);
            a.Add(Word(op.opcode, V, V));
            Pop(to, V);
            Line(depth, to.name + " = " + from.name + " " + op.text + " " + name);
            return;
        }
        }
    }

    // An index local for a read: mostly the counter of the loop around, else any local.
    Place IndexLocal(const std::vector<int32_t>& counters)
    {
        if (!counters.empty() && !m_choose.OneIn(4)) {
            const int32_t slot = counters[m_choose.Below(uint32_t(counters.size()))];
            return Local(int32_t(std::find(std::begin(kLocals), std::end(kLocals), slot) - std::begin(kLocals)));
        }
        return Local(int32_t(m_choose.Below(4)));
    }

    // The array local a statement works on: mostly a, now and then another local.
    Place ArrayLocal() { return Fault(6) ? Local(int32_t(m_choose.Below(4))) : Place{kLocalScope, kArray, "a"}; }

    // k = (int(i) mod n + n) mod n: an index in [0, n) of any value of i. Its text.
    std::string Wrap(const Place& i, int32_t n)
    {
        Asm& a = m_program.code;
        Push(i);
        a.Add(Word(0x07, V, I));
        a.PushI(n).Add(Word(0x0B, I, I));
        a.PushI(n).Add(Word(0x0C, I, I));
        a.PushI(n).Add(Word(0x0B, I, I));
        Pop(Index(), I);
        const std::string size = std::to_string(n);
        return "k = (int(" + i.name + ") mod " + size + " + " + size + ") mod " + size + "; ";
    }

    // Items hold no string, for the reason fields hold none. A write's index is k = i mod 16 of
    // a local i, so that no write grows an array past 16 items: a counter may hold any number. A
    // negative index, or one past the end for a read, is a fatal error: a program that makes none
    // reads one of the three items the array starts with and writes one of the first 16.
    void ItemStatement(const std::vector<int32_t>& counters, int32_t depth)
    {
        Asm& a = m_program.code;
        const Place array = ArrayLocal();
        const Place index = Numeric(IndexLocal(counters));
        const Operation& op = kSteps[m_choose.Below(3)];
        const auto item = [&](const Place& i, bool write) {
            PushLocalOf(i);
            a.Add(Word(0x07, V, I));
            if (write)
                a.PopVarIndexed(kLocalScope, array.slot);
            else
                a.PushVarIndexed(kLocalScope, array.slot);
            return array.name + "[" + i.name + "]";
        };
        // The index a read takes: i, or k of the first three items; and the text that sets k.
        std::string wrapped;
        const auto readIndex = [&] {
            if (m_faults)
                return index;
            wrapped = Wrap(index, 3);
            return Index();
        };
        switch (m_choose.Below(3)) {
        case 0: { // place = a[i]
            const Place to = AnyPlace();
            const std::string text = item(readIndex(), false);
            Pop(to, V);
            Line(depth, wrapped + to.name + " = " + text);
            return;
        }
        case 1: { // k = i mod 16; a[k] = place
            const Place k = Index();
            if (m_faults) {
                Push(index);
                a.PushI(16).Add(Word(0x0B, I, V));
                Pop(k, V);
                wrapped = "k = " + index.name + " mod 16; ";
            } else {
                wrapped = Wrap(index, 16);
            }
            Place from = ReadPlace();
            if (Text(from))
                from = k;
            Push(from);
            const std::string text = item(k, true);
            Line(depth, wrapped + text + " = " + from.name);
            return;
        }
        default: { // x op= a[i]
            const Place i = readIndex();
            const Place x = Numeric(Local(int32_t(m_choose.Below(4))));
            PushLocalOf(x);
            const std::string text = item(i, false);
            a.Add(Word(op.opcode, V, V));
            Pop(x, V);
            Line(depth, wrapped + x.name + " " + op.text + "= " + text);
            return;
        }
        }
    }

    // A counted loop on a local no loop around it counts with.
    void Loop(std::vector<int32_t> counters, int32_t depth, int64_t budget)
    {
        --m_loopsLeft;
        std::vector<int32_t> free;
        for (int32_t i = 0; i < 4; ++i)
            if (std::find(counters.begin(), counters.end(), kLocals[i]) == counters.end())
                free.push_back(i);
        if (budget < 1)
            return;
        if (free.empty() || m_choose.OneIn(5)) {
            StackLoop(counters, depth, budget);
            return;
        }
        const Place counter = Local(free[m_choose.Below(uint32_t(free.size()))]);
        counters.push_back(counter.slot);
        Asm& a = m_program.code;

        // The rounds, now and then past a pump of the window messages.
        int64_t rounds = m_choose.Below(9);
        if (budget > 5000 && m_choose.OneIn(6))
            rounds = std::min<int64_t>(budget, 4090 + m_choose.Below(4000));
        rounds = std::min(rounds, budget);
        // A loop tested at its bottom runs its body once before any test: its bound lies a round
        // or more away, or a != test would never meet it.
        const bool testedAtBottom = m_choose.OneIn(2);
        if (testedAtBottom)
            rounds = std::max<int64_t>(rounds, 1);

        const Test& test = kTests[m_choose.Below(5)];
        const int32_t direction = test.direction != 0 ? test.direction : (m_choose.OneIn(2) ? 1 : -1);
        // The counter's start, its step's size and the bound that many rounds reach.
        double start = 0;
        double size = 1;
        Constant startConstant{I, "0"};
        const uint32_t shape = m_choose.Below(8);
        if (shape == 0) { // a double counter
            const double starts[] = {0.5, -1.25, 0, 100.5};
            const double sizes[] = {0.5, 0.25, 1.5, 0.1};
            start = starts[m_choose.Below(4)];
            size = sizes[m_choose.Below(test.kind == 4 ? 3 : 4)];
            a.PushD(start);
            startConstant = {D, Spell(start)};
        } else if (shape == 1) { // an int64 counter, now and then near its end
            const int64_t v = m_choose.OneIn(2) ? std::numeric_limits<int64_t>::max() - 4 : -6;
            start = double(v);
            a.PushL(v);
            startConstant = {L, std::to_string(v) + "L"};
        } else if (shape == 2) { // an int32 counter at the edge of its range
            const int32_t v = direction > 0 ? std::numeric_limits<int32_t>::max() - 2 : std::numeric_limits<int32_t>::min() + 2;
            start = v;
            a.PushInt(v);
            startConstant = {I, std::to_string(v)};
        } else if (shape == 3 && m_choose.OneIn(2) && (m_faults || !Text(counter))) { // whatever the counter holds
            startConstant = {V, ""};
        } else {
            const int32_t v = int32_t(m_choose.Below(21)) - 10;
            const int32_t sizes[] = {1, 1, 2, 3, 7};
            size = sizes[m_choose.Below(5)];
            start = v;
            a.PushI(v);
            startConstant = {I, std::to_string(v)};
        }
        if (!startConstant.text.empty()) {
            Pop(counter, startConstant.type);
            Line(depth, counter.name + " = " + startConstant.text);
        }
        double boundValue = start + direction * size * double(rounds) - (test.kind == 2 || test.kind == 5 ? direction * size : 0);
        // Now and then a bound no step reaches exactly: infinite, NaN, or the float a counter
        // multiplied by 1e300 overflows into.
        if (m_choose.OneIn(12)) {
            const double specials[] = {std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity(),
                                       std::numeric_limits<double>::quiet_NaN()};
            boundValue = specials[m_choose.Below(3)];
        }

        // The bound: a constant of one of the pushes, or a variable set to it just before.
        const auto pushBound = [&]() -> std::pair<uint32_t, std::string> {
            const uint32_t form = m_choose.Below(6);
            const bool whole = boundValue == std::floor(boundValue) && std::fabs(boundValue) < 2e9;
            if (form == 0 && whole && std::fabs(boundValue) < 32768) {
                a.PushI(int32_t(boundValue));
                return {I, Spell(boundValue)};
            }
            if (form == 1 && whole) {
                a.PushInt(int32_t(boundValue));
                return {I, Spell(boundValue)};
            }
            if (form == 2 && std::fabs(boundValue) < 9e18) {
                a.PushL(int64_t(boundValue));
                return {L, Spell(boundValue) + "L"};
            }
            if (form == 3) {
                Push(m_bound);
                return {V, m_bound.name};
            }
            if (form == 4 && m_program.arguments.size() < 3) {
                const auto n = int32_t(m_program.arguments.size());
                m_program.arguments.push_back(ArgumentOf(boundValue, true));
                a.PushVar(-15, VM_Argument0Id() + n);
                return {V, "argument" + std::to_string(n) + " (" + Spell(boundValue) + ")"};
            }
            a.PushD(boundValue);
            return {D, Spell(boundValue)};
        };
        m_bound = depth == 0 && m_choose.OneIn(2) ? Place{kSelfScope, kSelfOnly[0], "self.5"}
                                                   : Place{kGlobalScope, kGlobals[1], "global.8"};
        a.PushD(boundValue);
        Pop(m_bound, D);
        Line(depth, m_bound.name + " = " + Spell(boundValue));

        // The step: add or sub of an int or double constant, now and then a mul.
        const bool subtract = m_choose.OneIn(2);
        const bool multiply = m_choose.OneIn(10);
        const auto addStep = [&] {
            Push(counter);
            std::string text;
            if (multiply) {
                const double factor = m_choose.OneIn(3) ? 1e300 : 1.5;
                a.PushD(factor);
                a.Add(Word(0x08, D, V));
                text = counter.name + " *= " + Spell(factor);
            } else {
                const double k = subtract ? -direction * size : direction * size;
                const bool whole = k == std::floor(k);
                if (whole && m_choose.Below(4) != 0) {
                    a.PushI(int32_t(k));
                    a.Add(Word(subtract ? 0x0D : 0x0C, I, V));
                } else {
                    a.PushD(k);
                    a.Add(Word(subtract ? 0x0D : 0x0C, D, V));
                }
                text = counter.name + (subtract ? " -= " : " += ") + Spell(k);
            }
            Pop(counter, V);
            Line(depth + 1, text);
        };
        // The test, as written or as its opposite with the other branch.
        const bool opposite = m_choose.OneIn(2);
        const uint32_t kind = opposite ? test.opposite : test.kind;
        const auto addTest = [&] {
            Push(counter);
            const auto [type, text] = pushBound();
            a.Add(Word(0x15, type, V, kind << 8));
            return counter.name + " " + test.text + " " + text;
        };
        const int64_t inner = std::max<int64_t>(1, budget / std::max<int64_t>(1, rounds + 1));
        if (testedAtBottom) { // do { body; step } while (test)
            Line(depth, "do {");
            const int32_t body = a.Here();
            Statements(counters, depth + 1, inner);
            addStep();
            const std::string text = addTest();
            a.Branch(opposite ? 0xB8 : 0xB7, body - a.Here());
            Line(depth, "} while (" + text + ")");
        } else { // while (test) { body; step }
            const int32_t top = a.Here();
            const std::string text = addTest();
            const int32_t leave = a.BranchForward(opposite ? 0xB7 : 0xB8);
            Line(depth, "while (" + text + ") {");
            Statements(counters, depth + 1, inner);
            addStep();
            a.Branch(0xB6, top - a.Here());
            a.Patch(leave);
            Line(depth, "}");
        }
    }

    // A loop whose int32 counter stays on the stack (a repeat): dup.i, push c, set.i.i and bf/bt
    // at the top, push c, add.i.i and b at the end of the body, now and then wrapping past the
    // int32 range.
    void StackLoop(const std::vector<int32_t>& counters, int32_t depth, int64_t budget)
    {
        Asm& a = m_program.code;
        const Test& test = kTests[m_choose.Below(5)];
        const int32_t direction = test.direction != 0 ? test.direction : (m_choose.OneIn(2) ? 1 : -1);
        const int32_t rounds = int32_t(std::min<int64_t>(budget, m_choose.Below(9)));
        const int32_t size = int32_t(1 + m_choose.Below(3));
        const int32_t start = m_choose.OneIn(4) ? (direction > 0 ? std::numeric_limits<int32_t>::max() - 1
                                                                 : std::numeric_limits<int32_t>::min() + 1)
                                                : int32_t(m_choose.Below(21)) - 10;
        // The bound in int64 arithmetic, then wrapped as the int32 counter wraps.
        const int64_t reach = int64_t(start) + int64_t(direction) * size * rounds -
                              (test.kind == 2 || test.kind == 5 ? int64_t(direction) * size : 0);
        const auto bound = int32_t(uint32_t(uint64_t(reach)));
        a.PushInt(start);
        const int32_t top = a.Here();
        a.Dup(I, 0);
        if (bound >= -32768 && bound < 32768 && m_choose.OneIn(2))
            a.PushI(bound);
        else
            a.PushInt(bound);
        const bool opposite = m_choose.OneIn(2);
        a.Add(Word(0x15, I, I, (opposite ? test.opposite : test.kind) << 8));
        const int32_t leave = a.BranchForward(opposite ? 0xB7 : 0xB8);
        Line(depth, "for (c = " + std::to_string(start) + "; c " + test.text + " " + std::to_string(bound) +
                        "; c += " + std::to_string(direction * size) + ") {");
        Statements(counters, depth + 1, std::max<int64_t>(1, budget / (rounds + 1)));
        if (m_choose.OneIn(2))
            a.PushI(direction * size);
        else
            a.PushInt(direction * size);
        a.Add(Word(0x0C, I, I)).Branch(0xB6, top - a.Here());
        a.Patch(leave);
        a.Popz(I);
        Line(depth, "}");
    }

    // An argument bound: mostly the number, now and then an int64 or undefined, which the forms
    // leave to the handlers.
    RValue ArgumentOf(double bound, bool mayBeUndefined)
    {
        const uint32_t kind = m_choose.Below(8);
        if (kind == 0 && std::fabs(bound) < 9e18)
            return VM_MakeValue(KIND_INT64, int64_t(bound));
        if (kind == 1 && mayBeUndefined)
            return VM_MakeValue(KIND_UNDEFINED);
        return VM_MakeNumber(bound);
    }

    Choices& m_choose;
    LoopProgram m_program;
    bool m_faults = false;
    int32_t m_loopsLeft = 0;
    Place m_bound;
    Place m_text{0, 0, ""};
    // s holds the new struct: no statement writes s itself.
    bool m_structHeld = false;
};

} // namespace

uint32_t Choices::Next(uint32_t bytes)
{
    if (m_data == nullptr) {
        // splitmix64
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return uint32_t((z ^ (z >> 31)) >> 32);
    }
    uint32_t value = 0;
    for (uint32_t i = 0; i < bytes; ++i)
        value = value << 8 | (m_at < m_size ? m_data[m_at++] : 0);
    return value;
}

uint32_t Choices::Below(uint32_t n)
{
    if (n <= 1)
        return 0;
    return Next(n <= 256 ? 1 : 2) % n;
}

LoopProgram MakeLoopProgram(Choices& choices)
{
    return Generator(choices).Make();
}
} // namespace vmrun
