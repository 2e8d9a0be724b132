// Self and struct field sites remember the cell they found last. Between two runs of the same
// code the struct's members change, the struct is replaced or freed and its memory reused; the
// second run must read and write what the handlers do, never a remembered cell.
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM_FusedSites.h"
#include "Files/Function/Function_Misc.h"
#include "VM_TestSupport.h"
#include "support/BuiltinHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace vmrun;

namespace {
constexpr int32_t X = 100001;
constexpr int32_t Y = 100002;
constexpr int32_t Z = 100003;
constexpr uint32_t V = 5;
constexpr double kStored = 2.5; // self.z: what the write programs store
constexpr double kTaken = 99;   // what the struct that takes freed cells puts in them
const char* const kField = "site_field";
const char* const kThiefNames[] = {"q1", "q2", "q3", "q4", "q5", "q6", "q7", "q8"};

RValue StructValue(KKObjectBase* object)
{
    RValue value = VM_MakeValue(KIND_OBJECT);
    value.pObj = object;
    return value;
}

// The object's map cell of the slot, looked up without making anything.
const RValue* OwnCell(const KKObjectBase* object, int32_t slot)
{
    if (object->m_pProperties == nullptr)
        return nullptr;
    const auto* element = object->m_pProperties->Find(slot);
    return element != nullptr ? element->value : nullptr;
}

void SetMember(KKObjectBase* object, const char* name, double value)
{
    BuiltinCall call = CallBuiltin("variable_struct_set", {StructValue(object), name, value});
    ASSERT_TRUE(call.errors.empty()) << call.errors[0];
}

void RemoveMember(KKObjectBase* object, const char* name)
{
    BuiltinCall call = CallBuiltin("variable_struct_remove", {StructValue(object), name});
    ASSERT_TRUE(call.errors.empty()) << call.errors[0];
}

struct SiteRun {
    RValue x;     // self.x after the run
    RValue field; // the target's field after the run (unset when it has none)
    std::vector<std::string> fatals;
};

class VMFieldSites : public VMTest {
protected:
    void SetUp() override
    {
        VMTest::SetUp();
        InitMiscFunctions();
        m_field = Variable_FindOrAllocSlot(nullptr, kField);
        m_thief = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    }
    void TearDown() override
    {
        KKObjectBase::FreeObject(m_thief, false);
        if (m_target != nullptr && m_target != self)
            KKObjectBase::FreeObject(m_target, false);
        VMTest::TearDown();
    }

    // Runs the code with self.y holding the target and self.z the number to store.
    SiteRun RunOnce(CCode* code, bool handlers)
    {
        Fatals().clear();
        for (int32_t slot : {X, Y, Z})
            RValue_SetUndefined(Cell(self, slot));
        if (m_target != self)
            *Cell(self, Y) = StructValue(m_target);
        *Cell(self, Z) = Number(kStored);
        g_VMDebuggerAttached = handlers;
        SiteRun run;
        RValue result = Run(code);
        RValue_Free(&result);
        g_VMDebuggerAttached = false;
        run.x = *Cell(self, X);
        const RValue* field = OwnCell(m_target, m_field);
        run.field = field != nullptr ? *field : VM_MakeValue(KIND_UNSET);
        run.fatals = Fatals();
        return run;
    }

    // Every cell the thief took still holds what it put there.
    void ExpectThiefUntouched()
    {
        for (const char* name : kThiefNames) {
            const RValue* cell = OwnCell(m_thief, Variable_FindSlotByName(name));
            if (cell == nullptr)
                continue;
            EXPECT_EQ(RValue_Kind(*cell), KIND_NUMBER) << name;
            EXPECT_EQ(cell->val, kTaken) << name;
        }
    }

    // The thief takes whatever value cells were just given back.
    void TakeFreedCells()
    {
        for (const char* name : kThiefNames)
            SetMember(m_thief, name, kTaken);
    }

    int32_t m_field = -1;
    KKObjectBase* m_target = nullptr; // the struct whose field the sites read and write
    KKObjectBase* m_thief = nullptr;
};

// The word index of the site instruction and whether it is a fused form's first word.
struct Site {
    int32_t word;
    bool fused;
};

const VMFieldCache& CacheOf(CCode* code, Site site)
{
    const int32_t* table = code->bytecode->fusedTable;
    return site.fused ? VM_FusedSiteAt(table, site.word * 4).field : VM_FieldSiteAt(table, site.word * 4).cache;
}

} // namespace

TEST_F(VMFieldSites, NeverAnswerFromACellTheirObjectNoLongerHas)
{
    const int32_t F = m_field;
    struct Program {
        const char* name;
        Asm code;
        Site site;
        bool onSelf; // the field is self's own; else that of the struct in self.y
    } programs[] = {
        {"a stack-target read", PushField(Asm().PushVar(-1, Y).PushI(-9), F).PopVar(-1, X), {3, false}, false},
        {"a stack-target write", PopField(Asm().PushVar(-1, Z).PushVar(-1, Y).PushI(-9), F), {5, false}, false},
        {"a struct local's read",
         PushField(Asm().PushVar(-1, Y).PopVar(-7, X).PushLocal(X).PushI(-9), F).PopVar(-1, X),
         {4, true},
         false},
        {"a struct local's write",
         PopField(Asm().PushVar(-1, Y).PopVar(-7, X).PushVar(-1, Z).PushLocal(X).PushI(-9), F),
         {6, true},
         false},
        {"a struct local's field in an add",
         PushField(Asm().PushVar(-1, Y).PopVar(-7, X).PushVar(-1, Z).PushLocal(X).PushI(-9), F)
             .Add(Word(0x0C, V, V))
             .PopVar(-1, X),
         {6, true},
         false},
        {"a self read", Asm().PushVar(-1, F).PopVar(-1, X), {0, false}, true},
        {"a self write", Asm().PushVar(-1, Z).PopVar(-1, F), {2, false}, true},
    };
    // Each change leaves the target the sites should use next.
    struct Change {
        const char* name;
        std::function<void(KKObjectBase*& target)> apply;
    } changes[] = {
        {"members added until the map grows",
         [&](KKObjectBase*& target) {
             for (int i = 0; i < 24; ++i)
                 SetMember(target, ("added" + std::to_string(i)).c_str(), i);
         }},
        {"the field removed, its cell taken by another struct",
         [&](KKObjectBase*& target) {
             RemoveMember(target, kField);
             TakeFreedCells();
         }},
        {"the field removed and set again",
         [&](KKObjectBase*& target) {
             RemoveMember(target, kField);
             TakeFreedCells();
             SetMember(target, kField, 7);
         }},
        {"another struct",
         [&](KKObjectBase*& target) {
             KKObjectBase* old = target;
             target = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
             SetMember(target, kField, 5);
             KKObjectBase::FreeObject(old, false);
             TakeFreedCells();
         }},
        {"the struct freed and its memory reused",
         [&](KKObjectBase*& target) {
             KKObjectBase* old = target;
             KKObjectBase::FreeObject(old, false);
             TakeFreedCells();
             target = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
             // The pool gives the same memory back, so only the stamp tells the two lives apart.
             EXPECT_EQ(target, old);
             SetMember(target, kField, 8);
         }},
    };
    for (const Program& p : programs) {
        for (const Change& c : changes) {
            SCOPED_TRACE(testing::Message() << p.name << ", " << c.name);
            m_target = p.onSelf ? self : KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
            SetMember(m_target, kField, 1);
            CCode* code = Code(p.code, "zvl_Sites");
            const SiteRun first = RunOnce(code, false);
            ASSERT_TRUE(first.fatals.empty()) << first.fatals[0];
            // The first run left the site remembering the target's field.
            EXPECT_EQ(CacheOf(code, p.site).stamp, m_target->m_cellStamp);
            for (int32_t slot : {X, Y, Z})
                RValue_SetUndefined(Cell(self, slot));
            c.apply(p.onSelf ? self : m_target);
            if (p.onSelf)
                m_target = self;
            const SiteRun fast = RunOnce(code, false);
            ExpectThiefUntouched();
            const SiteRun handlers = RunOnce(code, true);
            EXPECT_EQ(fast.fatals, handlers.fatals);
            EXPECT_EQ(fast.x.kind, handlers.x.kind);
            EXPECT_EQ(fast.x.v64, handlers.x.v64);
            EXPECT_EQ(fast.field.kind, handlers.field.kind);
            EXPECT_EQ(fast.field.v64, handlers.field.v64);
            // Once more through the fast loop: the site now remembers the new cell and still agrees.
            const SiteRun again = RunOnce(code, false);
            EXPECT_EQ(again.fatals, handlers.fatals);
            EXPECT_EQ(again.x.v64, handlers.x.v64);
            EXPECT_EQ(again.field.v64, handlers.field.v64);
            ExpectThiefUntouched();
            for (int32_t slot : {X, Y, Z})
                RValue_SetUndefined(Cell(self, slot));
            if (!p.onSelf)
                KKObjectBase::FreeObject(m_target, false);
            else if (OwnCell(self, m_field) != nullptr)
                RemoveMember(self, kField);
            m_target = nullptr;
            for (const char* name : kThiefNames)
                RemoveMember(m_thief, name);
        }
    }
}
