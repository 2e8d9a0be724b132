/*
 * Exercises the variable_ built-ins by name through the harness, on structs, on a global object
 * and on instances. The MiscVariable tests work on one struct and one global object made for each
 * test, and what one call stores a later call reads back, so the order of calls within a test
 * matters. The last test loads a small game instead and shows how reading and the exists test
 * differ on a deactivated instance.
 */
#include "support/BuiltinHarness.h"
#include "support/InstanceGame.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_BuiltInVariables.h"
#include "Files/Function/Function_Misc.h"
#include "Files/Room/Room_CreateInstance.h"
#include "Files/Object/Object_Instance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Structs and a global object of their own; no room runs, so target ids name nothing.
class MiscVariable : public testing::Test {
protected:
    void SetUp() override
    {
        Function_Free();
        InitMiscFunctions();
        // The current global object is set aside and replaced, so global variables written by a
        // test do not end up in an object that other tests use.
        m_savedGlobal = g_pGlobalObject;
        g_pGlobalObject = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
        JS_CreateObject(&m_struct);
    }
    // Frees what SetUp made and then puts the saved pointer back; otherwise g_pGlobalObject would
    // still point at the freed object.
    void TearDown() override
    {
        RValue_Free(&m_struct);
        KKObjectBase::FreeObject(g_pGlobalObject, false);
        g_pGlobalObject = m_savedGlobal;
        Function_Free();
    }

    // Holds the struct made in SetUp; the tests pass it as the first argument where an instance id
    // could stand.
    RValue m_struct{};

private:
    KKObjectBase* m_savedGlobal = nullptr;
};
} // namespace

TEST_F(MiscVariable, InternalNamesAreRefusedOnlyByTheSetters)
{
    const char* internal = "@@hidden";
    for (const char* name :
         {"variable_struct_set", "variable_instance_set", "variable_struct_set_pre", "variable_struct_set_post"}) {
        SCOPED_TRACE(name);
        BuiltinCall call = CallBuiltin(name, {m_struct, internal, 1});
        // Comparing the whole vector demands exactly one error. The exists call that follows shows
        // the refused value was not stored, and that asking about such a name is allowed.
        EXPECT_EQ(call.errors, std::vector<std::string>{"illegal to use internal names (names that start with @@)"});
        EXPECT_EQ(CallBuiltin("variable_struct_exists", {m_struct, internal}).Number(), 0.0);
    }
    // The global setter does not apply the rule: the same name is accepted and 4 is read back.
    EXPECT_TRUE(CallBuiltin("variable_global_set", {internal, 4}).errors.empty());
    EXPECT_EQ(CallBuiltin("variable_global_get", {internal}).Number(), 4.0);
    EXPECT_TRUE(CallBuiltin("variable_struct_get", {m_struct, internal}).errors.empty());
}

TEST_F(MiscVariable, SetPreAnswersTheNewValueAndSetPostTheOldOne)
{
    // There is no "count" yet, so the old value is undefined. The next call finds 1, answers it
    // and leaves 2 behind; the _pre call then stores 3 and answers that same 3.
    BuiltinCall first = CallBuiltin("variable_struct_set_post", {m_struct, "count", 1});
    EXPECT_EQ(first.Kind(), KIND_UNDEFINED);
    EXPECT_EQ(CallBuiltin("variable_struct_set_post", {m_struct, "count", 2}).Number(), 1.0);
    EXPECT_EQ(CallBuiltin("variable_struct_set_pre", {m_struct, "count", 3}).Number(), 3.0);
    EXPECT_EQ(CallBuiltin("variable_struct_get", {m_struct, "count"}).Number(), 3.0);
    BuiltinCall text = CallBuiltin("variable_struct_set_pre", {m_struct, "label", "hello"});
    EXPECT_EQ(text.Text(), "hello");
    EXPECT_EQ(CallBuiltin("variable_struct_get", {m_struct, "label"}).Text(), "hello");
}

TEST_F(MiscVariable, RemovedPropertiesAreGoneUnlessThePrototypeHasThem)
{
    RValue prototype{};
    JS_CreateObject(&prototype);
    CallBuiltin("variable_struct_set", {prototype, "shared", 7});
    // The link is made by hand before the struct gets its own "shared". The set that follows
    // writes 8 to the struct and leaves the prototype's 7 alone, which the read after the removal
    // confirms.
    m_struct.pObj->m_pPrototype = prototype.pObj;
    CallBuiltin("variable_struct_set", {m_struct, "shared", 8});
    CallBuiltin("variable_struct_set", {m_struct, "own", 9});
    EXPECT_EQ(CallBuiltin("variable_struct_names_count", {m_struct}).Number(), 2.0);

    CallBuiltin("variable_struct_remove", {m_struct, "own"});
    CallBuiltin("variable_struct_remove", {m_struct, "shared"});
    // Removing a name the struct never had leaves the rest as it is; the count at the end is 0.
    CallBuiltin("variable_struct_remove", {m_struct, "never"});
    EXPECT_EQ(CallBuiltin("variable_struct_exists", {m_struct, "own"}).Number(), 0.0);
    // With the struct's own 8 gone, lookup reaches the prototype and finds 7. The names count does
    // not follow that link, so it is 0 although "shared" still exists.
    EXPECT_EQ(CallBuiltin("variable_struct_exists", {m_struct, "shared"}).Number(), 1.0);
    EXPECT_EQ(CallBuiltin("variable_struct_get", {m_struct, "shared"}).Number(), 7.0);
    EXPECT_EQ(CallBuiltin("variable_struct_names_count", {m_struct}).Number(), 0.0);
    // The link is cut before the prototype is released, so the struct that TearDown frees later
    // holds no pointer to a freed object.
    m_struct.pObj->m_pPrototype = nullptr;
    RValue_Free(&prototype);
}

TEST_F(MiscVariable, TargetsThatNameNothing)
{
    // Each built-in has its own answer for such a target: 0 for exists, undefined for get, -1 for
    // the names count, an empty array for the names, and no error for set.
    const int noone = -4;
    EXPECT_EQ(CallBuiltin("variable_instance_exists", {noone, "x"}).Number(), 0.0);
    EXPECT_EQ(CallBuiltin("variable_instance_get", {noone, "x"}).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(CallBuiltin("variable_instance_names_count", {noone}).Number(), -1.0);
    BuiltinCall names = CallBuiltin("variable_instance_get_names", {noone});
    // Must stop the test on failure, since pArray may be read only when the value is an array.
    ASSERT_EQ(names.Kind(), KIND_ARRAY);
    EXPECT_EQ(names.result.pArray->GetLength(), 0);
    BuiltinCall set = CallBuiltin("variable_instance_set", {noone, "x", 1});
    EXPECT_TRUE(set.errors.empty());
    // A struct without names counts 0, which keeps it apart from the -1 of a target that is not
    // there.
    EXPECT_EQ(CallBuiltin("variable_struct_names_count", {m_struct}).Number(), 0.0);
}

// An object's first instance is read even while deactivated; the exists test passes it over.
TEST(MiscVariableInstances, DeactivatedInstancesAreReadByObjectButDoNotExist)
{
    // As in the runner, the built-in variables are known before the game's names are read.
    Variable_BuiltIn_Init();
    InstanceGame game;
    ObjectEntry object;
    object.name = "A";
    game.objects.push_back(object);
    ASSERT_TRUE(game.Load());
    CInstance* first = Command_CreateInstanceDepth(0, 0, 0, 0);
    CInstance* second = Command_CreateInstanceDepth(0, 0, 0, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Only the first instance gets "hp". Below, target 0 is the object's index, while m_id names a
    // single instance.
    EXPECT_TRUE(CallBuiltin("variable_instance_set", {first->m_id, "hp", 3}).errors.empty());
    EXPECT_EQ(CallBuiltin("variable_instance_exists", {0, "hp"}).Number(), 1.0);

    first->m_instanceFlags |= INSTANCE_DEACTIVATED;
    EXPECT_EQ(CallBuiltin("variable_instance_get", {0, "hp"}).Number(), 3.0);
    // The first instance is skipped and the second has no "hp", so the answer is 0 although the
    // read just above gave 3.
    EXPECT_EQ(CallBuiltin("variable_instance_exists", {0, "hp"}).Number(), 0.0);
    EXPECT_EQ(CallBuiltin("variable_instance_exists", {first->m_id, "hp"}).Number(), 0.0);
    // Built-in variables go through their accessors.
    EXPECT_TRUE(CallBuiltin("variable_instance_set", {second->m_id, "x", 40}).errors.empty());
    // The value has to land in the instance's own field, not in a separate variable named "x".
    EXPECT_EQ(second->m_x, 40.0f);
    // The first instance is still deactivated, so this 1 comes from the second: an object target
    // does work for the exists test as long as an active instance has the variable.
    EXPECT_EQ(CallBuiltin("variable_instance_exists", {0, "x"}).Number(), 1.0);
    first->m_instanceFlags &= ~INSTANCE_DEACTIVATED;
}
