// The preparation decodes instruction sequences ahead of the one it stands on. Every look-ahead
// stays inside the code, whether the verifier looked at the words or not (words behind an exit are
// never run, so nothing checks them): each program here lies in storage of exactly its own length,
// so the sanitizer build reports any read past its last word.
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_FastOps.h"
#include "Files/Code/VM_FusedSites.h"
#include "VM_TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vmrun;

namespace {
constexpr int32_t kLocal = 100001; // a named local's slot id
constexpr int32_t kSelf = 100002;
constexpr uint32_t V = 5;

// A buffer over words kept where they are, as a game's code lies in its file.
struct Prepared {
    explicit Prepared(std::vector<uint32_t> w) : words(std::move(w))
    {
        buffer.words = words.data();
        buffer.size = static_cast<int32_t>(words.size() * 4);
        buffer.Prepare();
    }
    ~Prepared() { buffer.words = nullptr; }
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;

    std::vector<uint32_t> words;
    VMBuffer buffer;
};

TEST(VMPrepareBounds, LookAheadsStopAtTheEndOfTheCode)
{
    struct Case {
        const char* name;
        Asm program;
        int32_t at; // the word whose inline form is checked
        VMFastOp form;
    } cases[] = {
        {"a script call as the last instruction", Asm().CallI(100000, 0), 0, VM_FAST_CALL_SCRIPT},
        {"a script call behind an exit", Asm().Exit().CallI(100003, 0), 1, VM_FAST_CALL_SCRIPT},
        {"a script call cut short behind an exit", Asm().Exit().Add(Word(0xD9, 2)), 1, VM_FAST_NONE},
        {"a local's push as the last instruction", Asm().Exit().PushVar(-7, kLocal), 1, VM_FAST_PUSH_LOCAL},
        {"a local's push before a constant cut short", Asm().Exit().PushVar(-7, kLocal).Add(Word(0xC0, 2)), 1,
         VM_FAST_PUSH_LOCAL},
        {"a local's push and a constant without the operation", Asm().Exit().PushVar(-7, kLocal).PushInt(1), 1,
         VM_FAST_PUSH_LOCAL},
        {"a local's push and a double cut short", Asm().Exit().PushVar(-7, kLocal).Add(Word(0xC0, 0)).Add(0), 1,
         VM_FAST_PUSH_LOCAL},
        {"a local's push, pushi.e -9 and no field", Asm().Exit().PushVar(-7, kLocal).Add(Word(0x84, 15, 0, 0xFFF7)), 1,
         VM_FAST_PUSH_LOCAL},
        {"a local's push, constant, add and the pop cut short",
         Asm().Exit().PushVar(-7, kLocal).PushI(1).Add(Word(0x0C, 2, V)).Add(Word(0x45, V, V, 0xFFF9)), 1,
         VM_FAST_LOCAL_ARITH_CONSTANT_PUSH},
        {"an argument's push as the last instruction", Asm().Exit().PushVar(-15, kLocal), 1, VM_FAST_PUSH_ARGUMENT},
        {"a self variable's push and a constant", Asm().Exit().PushVar(-1, kSelf).PushI(2), 1, VM_FAST_PUSH_SELF},
        {"add.v.v as the last instruction", Asm().Exit().Add(Word(0x0C, V, V)), 1, VM_FAST_ADD_VV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prepared code(c.program.words);
        ASSERT_NE(code.buffer.fastOpTable, nullptr);
        EXPECT_EQ(code.buffer.fastOpTable[c.at], c.form);
        EXPECT_EQ(code.buffer.fastOpTable[code.words.size()], VM_FAST_NONE) << "the spare past the last word";
    }
}

TEST(VMPrepareBounds, AScriptCallAtTheEndKeepsItsRecord)
{
    // exit.i, then call.i of script 3: the record names the script and the pc after the call, the
    // end of the code, where nothing follows.
    Prepared code(Asm().Exit().CallI(100003, 0).words);
    ASSERT_NE(code.buffer.fusedTable, nullptr);
    ASSERT_EQ(code.buffer.fastOpTable[1], VM_FAST_CALL_SCRIPT);
    const VMFusedSite& site = VM_FusedSiteAt(code.buffer.fusedTable, 4);
    EXPECT_EQ(site.other, 3);
    EXPECT_EQ(site.next, 12);
    EXPECT_EQ(site.nextForm, VM_FAST_NONE);
}
} // namespace
