// A built-in called with fewer values than its registered count gets a list padded with undefined
// values, on every path that calls one; argc stays what the caller passed.
#include "Files/Code/Code_Function.h"
#include "VM_TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vmrun;

namespace {
constexpr int32_t X = 100001;
constexpr int32_t Y = 100002;
constexpr int32_t kRegistered = 3;
constexpr int32_t kSentinel = 7;

int32_t g_seenArgc = -1;
std::vector<uint32_t> g_seenKinds;

// Records its count and the kinds of the values it reads: its registered three, or all it is given.
void Recorder(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    g_seenArgc = argc;
    g_seenKinds.clear();
    for (int32_t i = 0; i < (argc > kRegistered ? argc : kRegistered); ++i)
        g_seenKinds.push_back(args[i].kind & KIND_MASK);
    *result = Number(argc);
}

struct Case {
    int32_t argc;
    std::vector<uint32_t> kinds;
};
const Case kCases[] = {
    {0, {KIND_UNDEFINED, KIND_UNDEFINED, KIND_UNDEFINED}},
    {1, {KIND_NUMBER, KIND_UNDEFINED, KIND_UNDEFINED}},
    {3, {KIND_NUMBER, KIND_NUMBER, KIND_NUMBER}},
    {5, {KIND_NUMBER, KIND_NUMBER, KIND_NUMBER, KIND_NUMBER, KIND_NUMBER}},
};

class ShortBuiltinCalls : public VMTest {
protected:
    void SetUp() override
    {
        VMTest::SetUp();
        Function_Add("recorder", Recorder, kRegistered);
        g_seenArgc = -1;
        g_seenKinds.clear();
    }

    // A number below the arguments: a read past the list would see it, and it must be intact after.
    static Asm& PushArguments(Asm& a, int32_t argc)
    {
        a.PushInt(kSentinel).ConvIV();
        for (int32_t i = argc; i >= 1; --i)
            a.PushInt(i).ConvIV();
        return a;
    }

    void ExpectCallSeen(const Case& c)
    {
        ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
        EXPECT_EQ(g_seenArgc, c.argc);
        EXPECT_EQ(g_seenKinds, c.kinds);
        EXPECT_EQ(Cell(self, X)->val, c.argc);
        EXPECT_EQ(Cell(self, Y)->val, kSentinel);
    }

private:
    ScopedBuiltinTable m_builtins;
};
} // namespace

TEST_F(ShortBuiltinCalls, DirectCallsSeeUndefinedPadding)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.argc);
        Asm a;
        PushArguments(a, c.argc).CallI(0, c.argc).PopVar(-1, X).PopVar(-1, Y);
        Run(Code(a.Exit()));
        ExpectCallSeen(c);
    }
}

// callv of the built-in's id runs it as a method value.
TEST_F(ShortBuiltinCalls, MethodCallsSeeUndefinedPadding)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.argc);
        Asm a;
        PushArguments(a, c.argc).PushInt(-1).ConvIV().PushInt(0).ConvIV().CallV(c.argc).PopVar(-1, X).PopVar(-1, Y);
        Run(Code(a.Exit()));
        ExpectCallSeen(c);
    }
}

TEST_F(ShortBuiltinCalls, RegistryCallsSeeUndefinedPaddingAndKeepTheCallersList)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.argc);
        // Numbers all the way, so a read past argc would show a number where undefined is due.
        RValue list[5];
        for (int32_t i = 0; i < 5; ++i)
            list[i] = Number(i + 1);
        RValue result = Number(-1);
        ASSERT_TRUE(Function_CallBuiltin(0, &result, nullptr, nullptr, c.argc, list));
        EXPECT_EQ(g_seenArgc, c.argc);
        EXPECT_EQ(g_seenKinds, c.kinds);
        EXPECT_EQ(result.val, c.argc);
        for (int32_t i = 0; i < 5; ++i) {
            EXPECT_EQ(list[i].kind & KIND_MASK, static_cast<uint32_t>(KIND_NUMBER));
            EXPECT_EQ(list[i].val, i + 1);
        }
    }
}
