// The object built-ins of the resource family: registration, the defaults of a missing object, the
// flag and index setters, parents (cycles, missing parents, detaching) and deletion.
#include "support/BuiltinHarness.h"
#include "support/ExpectedResult.h"

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Resource_Family.h"
#include "Files/Object/Object_Class.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Drives the object built-ins against a real object table that is rebuilt for each test with three
// objects, indices 0 to 2. Most tests run an ordered table of calls in which setters change an
// object and later getters read the change back, so the order of the cases matters. The parent
// test also looks past the built-ins at the object records, to see that both ends of a parent link
// agree.
class ObjectFunctions : public testing::Test {
protected:
    void SetUp() override
    {
        Function_Free();
        InitObjectFunctions();
        // Objects left by an earlier test go first; the table is then set up anew, so the loop
        // below hands out 0, 1 and 2.
        Object_FreeAll();
        Object_InitTable();
        for (int i = 0; i < 3; ++i)
            Object_Add();
    }
    void TearDown() override
    {
        Object_FreeAll();
        Function_Free();
    }
};
} // namespace

TEST_F(ObjectFunctions, RegistersTheTopicInOrderWithItsCounts)
{
    // Each pair is a name and its argument count. The comparison covers order as well, because a
    // built-in's position is the number by which scripts can call it.
    const RegisteredBuiltins expected = {
        {"object_exists", 1},         {"object_get_name", 1},       {"object_get_sprite", 1},
        {"object_get_mask", 1},       {"object_get_parent", 1},     {"object_get_solid", 1},
        {"object_get_visible", 1},    {"object_get_persistent", 1}, {"object_get_physics", 1},
        {"object_is_ancestor", 2},    {"object_set_sprite", 2},     {"object_set_mask", 2},
        {"object_set_solid", 2},      {"object_set_visible", 2},    {"object_set_persistent", 2},
        {"object_set_parent", 2},     {"object_add", 0},            {"object_delete", 1},
        {"object_event_clear", 3},    {"object_event_add", 4}};
    EXPECT_EQ(RegisteredBuiltinList(), expected);
}

TEST_F(ObjectFunctions, AMissingObjectAnswersTheDefaultsAndSettersDoNothing)
{
    // Setters on a missing object answer undefined and stay silent, while object_delete raises an
    // error. The ancestor query with -1 answers 0 here, though the same query on an existing
    // object without a parent answers 1.
    RunBuiltinCases({
        {"object_exists", {9}, Num(0)},
        {"object_get_name", {9}, Str("<undefined>")},
        {"object_get_sprite", {9}, Num(-1)},
        {"object_get_mask", {-3}, Num(-1)},
        {"object_get_parent", {9}, Num(-1)},
        {"object_get_solid", {9}, Num(0)},
        {"object_get_physics", {9}, Num(0)},
        {"object_is_ancestor", {9, -1}, Num(0)},
        {"object_set_sprite", {9, 4}, Undef()},
        {"object_set_parent", {9, 0}, Undef()},
        {"object_delete", {9}, Num(0, "Trying to delete non-existing object.")},
    });
}

TEST_F(ObjectFunctions, SettersStoreFlagsAndIndicesUnchecked)
{
    // Visible starts at 1, so it is switched off to show a change, while solid and persistent are
    // switched on. Sprite 777 and mask -9 come back exactly as given: the setters do not look for
    // a sprite behind the index.
    RunBuiltinCases({
        {"object_get_visible", {0}, Num(1)},
        {"object_set_visible", {0, 0}, Undef()},
        {"object_set_solid", {0, 1}, Undef()},
        {"object_set_persistent", {0, 1}, Undef()},
        {"object_get_visible", {0}, Num(0)},
        {"object_get_solid", {0}, Num(1)},
        {"object_get_persistent", {0}, Num(1)},
        {"object_set_sprite", {0, 777}, Undef()},
        {"object_set_mask", {0, -9}, Undef()},
        {"object_get_sprite", {0}, Num(777)},
        {"object_get_mask", {0}, Num(-9)},
    });
}

TEST_F(ObjectFunctions, AddedObjectsTakeConsecutiveIndicesAndNames)
{
    const double first = CallBuiltin("object_add").Number();
    const double second = CallBuiltin("object_add").Number();
    // Only the step between the two indices is checked, not where they start.
    EXPECT_EQ(second, first + 1);
    // The default name ends in the object's own index, so an object at index 4 is called
    // __KKInternalObject__4.
    const std::string name = "__KKInternalObject__" + std::to_string(static_cast<int>(second));
    EXPECT_EQ(CallBuiltin("object_get_name", {second}).Text(), name);
    RunBuiltinCases({{"object_delete", {second}, Num(1)}, {"object_exists", {second}, Num(0)}});
}

TEST_F(ObjectFunctions, ParentsFollowTheChainAndRefuseCycles)
{
    // The first two cases build the chain 2 to 1 to 0, so 0 is an ancestor of 2 by way of 1.
    // Giving 0 the parent 2 would close the loop and is refused, leaving 0 at -1. A missing parent
    // of 40 is refused as well and 2 keeps parent 1, but a negative index such as -5 detaches
    // without an error and reads back as -1.
    RunBuiltinCases({
        {"object_set_parent", {1, 0}, Undef()},
        {"object_set_parent", {2, 1}, Undef()},
        {"object_get_parent", {2}, Num(1)},
        {"object_is_ancestor", {2, 0}, Num(1)},
        {"object_is_ancestor", {0, 2}, Num(0)},
        {"object_is_ancestor", {0, -1}, Num(1)},
        // Itself: nothing changes and nothing is raised.
        {"object_set_parent", {2, 2}, Undef()},
        {"object_get_parent", {2}, Num(1)},
        {"object_set_parent", {0, 2}, Undef("Creating a cycle in the parent relation.")},
        {"object_get_parent", {0}, Num(-1)},
        {"object_set_parent", {2, 40}, Undef("Setting a non-existing parent.")},
        {"object_get_parent", {2}, Num(1)},
        {"object_set_parent", {2, -5}, Undef()},
        {"object_get_parent", {2}, Num(-1)},
        {"object_is_ancestor", {2, 0}, Num(0)},
    });
    // Detaching has to undo both sides of the link: the child's pointer to its parent and the
    // entry in the old parent's child list.
    EXPECT_EQ(Object_Data(2)->m_pParent, nullptr);
    EXPECT_EQ(Object_Data(1)->m_children.Count(), 0);
}

TEST_F(ObjectFunctions, EventAddIsDeprecated)
{
    const BuiltinCall call = CallBuiltin("object_event_add", {0, 0, 0, 0});
    // The notice goes to the console and not to the error list, so a script that still calls this
    // function is told about it without an error being raised.
    EXPECT_EQ(call.console, std::vector<std::string>{"object_event_add :: deprecated function"});
    EXPECT_EQ(CallBuiltin("object_event_clear", {0, 0, 0}).Kind(), uint32_t(KIND_UNDEFINED));
}
