#pragma once
// What the instruction-handler tests share: a value stack in a byte buffer with typed pushes and
// reads, instruction words, typed test values, and a capture of run-time, fatal and reference
// errors.

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/VM_Error.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Code/VM_TypeLetters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace vmtest {
using namespace VMTypeLetters;
constexpr uint32_t U = VMTYPE_UNDEFINED;

constexpr uint32_t OP_CONV = 0x07, OP_MUL = 0x08, OP_DIV = 0x09, OP_REM = 0x0A, OP_MOD = 0x0B, OP_ADD = 0x0C,
                   OP_SUB = 0x0D, OP_AND = 0x0E, OP_OR = 0x0F, OP_XOR = 0x10, OP_NEG = 0x11, OP_NOT = 0x12,
                   OP_SHL = 0x13, OP_SHR = 0x14, OP_SET = 0x15;

// opcode byte, second (left / destination) nibble, first (right / source) nibble, mode nibble.
inline uint32_t Word(uint32_t op, uint32_t second, uint32_t first, uint32_t mode = 0)
{
    return (op << 24) | (second << 20) | (first << 16) | (mode << 8);
}

inline VMHandler HandlerOf(uint32_t op)
{
    switch (op) {
    case OP_CONV:
        return DoConv;
    case OP_MUL:
        return DoMul;
    case OP_DIV:
        return DoDiv;
    case OP_REM:
        return DoRem;
    case OP_MOD:
        return DoMod;
    case OP_ADD:
        return DoAdd;
    case OP_SUB:
        return DoSub;
    case OP_AND:
        return DoAnd;
    case OP_OR:
        return DoOr;
    case OP_XOR:
        return DoXor;
    case OP_NEG:
        return DoNeg;
    case OP_NOT:
        return DoNot;
    case OP_SHL:
        return DoShl;
    case OP_SHR:
        return DoShr;
    default:
        return DoSet;
    }
}

// A test value: a typed slot (.d .f .i .l .b .s .u) or a whole value (.v) of some kind.
struct Val {
    uint32_t type = D;
    double d = 0.0;
    int64_t n = 0;
    const char* text = nullptr;
    uint32_t kind = KIND_NUMBER;
    void* ptr = nullptr;
};

inline Val Dv(double d)
{
    return {D, d, 0, nullptr, KIND_NUMBER, nullptr};
}
inline Val Fv(float f)
{
    return {F, f, 0, nullptr, KIND_NUMBER, nullptr};
}
inline Val Iv(int32_t i)
{
    return {I, 0, i, nullptr, KIND_NUMBER, nullptr};
}
inline Val Lv(int64_t l)
{
    return {L, 0, l, nullptr, KIND_NUMBER, nullptr};
}
inline Val Bv(int32_t b)
{
    return {B, 0, b, nullptr, KIND_NUMBER, nullptr};
}
inline Val Sv(const char* text)
{
    return {S, 0, 0, text, KIND_STRING, nullptr};
}
inline Val Uv()
{
    return {U, 0, 0, nullptr, KIND_UNDEFINED, nullptr};
}
// Whole values.
inline Val VNum(double d)
{
    return {V, d, 0, nullptr, KIND_NUMBER, nullptr};
}
inline Val VBool(double d)
{
    return {V, d, 0, nullptr, KIND_BOOL, nullptr};
}
inline Val VI32(int32_t i)
{
    return {V, 0, i, nullptr, KIND_INT32, nullptr};
}
inline Val VI64(int64_t l)
{
    return {V, 0, l, nullptr, KIND_INT64, nullptr};
}
inline Val VStr(const char* text)
{
    return {V, 0, 0, text, KIND_STRING, nullptr};
}
inline Val VKind(uint32_t kind, void* ptr = nullptr)
{
    return {V, 0, 0, nullptr, kind, ptr};
}
inline Val VUndef()
{
    return VKind(KIND_UNDEFINED);
}
inline Val VUnset()
{
    return VKind(KIND_UNSET);
}

inline std::string Describe(const Val& v)
{
    static const char* const kSuffix[] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", "", "", ".u"};
    std::string out = v.type < 10 ? kSuffix[v.type] : "?";
    if (v.type == S || (v.type == V && v.kind == KIND_STRING))
        return out + "\"" + (v.text != nullptr ? v.text : "") + "\"";
    if (v.type == D || v.type == F || (v.type == V && (v.kind == KIND_NUMBER || v.kind == KIND_BOOL)))
        return out + "(" + std::to_string(v.d) + (v.kind == KIND_BOOL ? " bool" : "") + ")";
    if (v.type == V && v.kind != KIND_INT32 && v.kind != KIND_INT64)
        return out + "(kind " + std::to_string(v.kind) + ")";
    return out + "(" + std::to_string(v.n) + ")";
}

// A value stack inside a byte buffer; sp grows downward from the middle, so that handlers that
// write below the stack pointer stay inside the buffer.
struct Stack {
    alignas(16) uint8_t bytes[512];
    uint8_t* sp;
    Stack()
    {
        std::memset(bytes, 0xCD, sizeof(bytes));
        sp = bytes + 384;
    }

    void Push(const Val& v)
    {
        switch (v.type) {
        case D:
            sp -= 8;
            VM_Store<double>(sp, v.d);
            break;
        case F:
            sp -= 4;
            VM_Store<float>(sp, static_cast<float>(v.d));
            break;
        case I:
        case B:
            sp -= 4;
            VM_Store<int32_t>(sp, static_cast<int32_t>(v.n));
            break;
        case L:
            sp -= 8;
            VM_Store<int64_t>(sp, v.n);
            break;
        case S:
            sp -= 8;
            VM_Store<RefString*>(sp, new RefString(v.text));
            break;
        case V: {
            RValue r{};
            r.kind = v.kind;
            switch (v.kind) {
            case KIND_NUMBER:
            case KIND_BOOL:
                r.val = v.d;
                break;
            case KIND_INT32:
            case KIND_REF:
                r.v32 = static_cast<int32_t>(v.n);
                break;
            case KIND_INT64:
                r.v64 = v.n;
                break;
            case KIND_STRING:
                r.pRefString = new RefString(v.text);
                break;
            default:
                r.ptr = v.ptr;
                break;
            }
            sp -= 16;
            VM_Store<RValue>(sp, r);
            break;
        }
        default:
            break;
        }
    }

    double ReadD(uint8_t* at) const { return VM_Load<double>(at); }
    float ReadF(uint8_t* at) const { return VM_Load<float>(at); }
    int32_t ReadI(uint8_t* at) const { return VM_Load<int32_t>(at); }
    int64_t ReadL(uint8_t* at) const { return VM_Load<int64_t>(at); }
    RValue Value(uint8_t* at) const { return VM_Load<RValue>(at); }
    // The text of a ".s" slot; the slot's reference is released.
    std::string TakeString(uint8_t* at) const
    {
        RefString* s = VM_Load<RefString*>(at);
        std::string text = VM_StringText(s);
        if (s != nullptr)
            s->Release();
        return text;
    }
    // Releases a whole value's reference and returns it (the payload stays readable for
    // non-reference kinds).
    RValue TakeValue(uint8_t* at, std::string* text = nullptr) const
    {
        RValue v = VM_Load<RValue>(at);
        if (RValue_Kind(v) == KIND_STRING) {
            if (text != nullptr)
                *text = VM_StringText(v.pRefString);
            RValue w = v;
            RValue_Free(&w);
        }
        return v;
    }
};

// Compares the slot at `at` with the expected value (the type says how to read it) and releases
// string results.
inline void ExpectSlot(const Stack& st, uint8_t* at, const Val& want)
{
    switch (want.type) {
    case D:
        if (std::isnan(want.d))
            EXPECT_TRUE(std::isnan(st.ReadD(at))) << st.ReadD(at);
        else
            EXPECT_EQ(st.ReadD(at), want.d);
        break;
    case F:
        EXPECT_EQ(st.ReadF(at), static_cast<float>(want.d));
        break;
    case I:
    case B:
        EXPECT_EQ(st.ReadI(at), want.n);
        break;
    case L:
        EXPECT_EQ(st.ReadL(at), want.n);
        break;
    case S:
        EXPECT_EQ(st.TakeString(at), want.text);
        break;
    default: {
        std::string text;
        const RValue v = st.TakeValue(at, &text);
        EXPECT_EQ(RValue_Kind(v), want.kind);
        switch (want.kind) {
        case KIND_NUMBER:
        case KIND_BOOL:
            if (std::isnan(want.d))
                EXPECT_TRUE(std::isnan(v.val)) << v.val;
            else
                EXPECT_EQ(v.val, want.d);
            break;
        case KIND_INT32:
            EXPECT_EQ(v.v32, want.n);
            break;
        case KIND_INT64:
            EXPECT_EQ(v.v64, want.n);
            break;
        case KIND_STRING:
            EXPECT_EQ(text, want.text);
            break;
        default:
            break;
        }
        break;
    }
    }
}

// Result slot bytes of an expected result.
inline int Width(const Val& v)
{
    return g_VMSlotSize[v.type];
}

// Pushes left then right, runs the two-operand instruction and returns the new stack pointer;
// *base is the address just past both operands.
inline uint8_t* RunBinary(Stack& st, uint32_t op, const Val& left, const Val& right, uint32_t mode, uint8_t** base)
{
    st.Push(left);
    st.Push(right);
    *base = st.sp + g_VMSlotSize[left.type] + g_VMSlotSize[right.type];
    return HandlerOf(op)(Word(op, left.type, right.type, mode), st.sp, nullptr, nullptr);
}

// Captures what the handlers report for the length of a test.
class ErrorCapture {
public:
    ErrorCapture()
    {
        Errors().clear();
        Fatals().clear();
        ReferenceErrors().clear();
        m_prevError = KKError_SetHandler([](const char* text) { Errors().push_back(text); });
        m_prevFatal = VM_SetFatalErrorHandler([](const char* text) { Fatals().push_back(text); });
        m_prevReference = VM_SetReferenceErrorHandler([](const char* text) { ReferenceErrors().push_back(text); });
    }
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;
    ~ErrorCapture()
    {
        KKError_SetHandler(m_prevError);
        VM_SetFatalErrorHandler(m_prevFatal);
        VM_SetReferenceErrorHandler(m_prevReference);
    }

    static std::vector<std::string>& Errors()
    {
        static std::vector<std::string> list;
        return list;
    }
    static std::vector<std::string>& Fatals()
    {
        static std::vector<std::string> list;
        return list;
    }
    static std::vector<std::string>& ReferenceErrors()
    {
        static std::vector<std::string> list;
        return list;
    }
    // Every report of the test so far, in one list for comparisons.
    static std::vector<std::string> All()
    {
        std::vector<std::string> all = Errors();
        all.insert(all.end(), Fatals().begin(), Fatals().end());
        all.insert(all.end(), ReferenceErrors().begin(), ReferenceErrors().end());
        return all;
    }
    static void Clear()
    {
        Errors().clear();
        Fatals().clear();
        ReferenceErrors().clear();
    }

private:
    KKErrorHandler m_prevError;
    VMFatalErrorHandler m_prevFatal;
    VMReferenceErrorHandler m_prevReference;
};

// What an instruction whose errors were reported leaves, from base (just past its operands) to sp:
// nothing after a fatal error, which ends the run; else, the error handler having returned, the
// result slot its success leaves, holding `afterError`, so that the code after it finds the stack
// as it expects.
inline void ExpectLeftAfterErrors(const Stack& st, uint8_t* sp, uint8_t* base, const Val& afterError)
{
    if (!ErrorCapture::Fatals().empty()) {
        EXPECT_EQ(sp, base);
        return;
    }
    ASSERT_EQ(sp, base - Width(afterError));
    ExpectSlot(st, sp, afterError);
}

// A string record kept alive by the test, to check that a handler releases exactly the
// references it took off the stack.
struct HeldString {
    RefString* s;
    explicit HeldString(const char* text) : s(new RefString(text)) {}
    HeldString(const HeldString&) = delete;
    HeldString& operator=(const HeldString&) = delete;
    ~HeldString() { s->Release(); }
    // A reference for a stack slot.
    RefString* Ref()
    {
        s->Inc();
        return s;
    }
};
// A binary instruction on two operands and the one value it must leave.
struct BinaryCase {
    uint32_t op;
    Val left;
    Val right;
    Val result;
    uint32_t mode = 0;
};

// Runs each case and checks the stack pointer, the result slot and that nothing was reported;
// name(case) labels the case in failures.
template <typename NameOf> void RunBinaryResults(const std::vector<BinaryCase>& cases, NameOf name)
{
    for (const BinaryCase& c : cases) {
        SCOPED_TRACE(name(c));
        ErrorCapture errors;
        Stack st;
        uint8_t* base = nullptr;
        uint8_t* sp = RunBinary(st, c.op, c.left, c.right, c.mode, &base);
        ASSERT_EQ(sp, base - Width(c.result));
        ExpectSlot(st, sp, c.result);
        EXPECT_TRUE(ErrorCapture::All().empty()) << ErrorCapture::All().front();
    }
}
} // namespace vmtest
