/*
 * Checks which instances the activation built-ins switch off and on, by object, by id, by region
 * or all at once. A call changes an instance's deactivated flag immediately, while
 * Run_ApplyActivation later brings the room's lists into line. The tests therefore read the flags
 * right after a call and usually apply the changes before the next one. Instances come from the
 * fixture's Make, given an object index and a position.
 */
#include "GameFamily_Fixture.h"

#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Step.h"

#include <vector>

namespace {
// Reads the flag alone. It says nothing about which room list holds the instance, since the two
// can differ until Run_ApplyActivation has run.
bool Deactivated(const CInstance* instance)
{
    return (instance->m_instanceFlags & INSTANCE_DEACTIVATED) != 0;
}

// Which of the instances are deactivated, in order.
std::vector<bool> States(const std::vector<CInstance*>& instances)
{
    std::vector<bool> states;
    for (const CInstance* instance : instances)
        states.push_back(Deactivated(instance));
    return states;
}
} // namespace

TEST_F(GameFamilyTest, DeactivateAllSparesSelfOnlyWhenAsked)
{
    CInstance* self = Make(0, 0, 0);
    CInstance* other = Make(1, 50, 0);
    // With the argument 1 the calling instance is spared; further down, 0 switches it off along
    // with the rest.
    CallBuiltin("instance_deactivate_all", {1}, self);
    EXPECT_EQ(States({self, other}), (std::vector<bool>{false, true}));
    Run_ApplyActivation();
    CallBuiltin("instance_activate_all", {});
    EXPECT_EQ(States({self, other}), (std::vector<bool>{false, false}));
    Run_ApplyActivation();
    EXPECT_EQ(CallBuiltin("instance_number", {1}).Number(), 1.0);
    CallBuiltin("instance_deactivate_all", {0}, self);
    EXPECT_EQ(States({self, other}), (std::vector<bool>{true, true}));
    // No Run_ApplyActivation comes before this: instance_exists already answers 0 for flagged
    // instances.
    EXPECT_EQ(CallBuiltin("instance_exists", {-3}).Number(), 0.0);
}

TEST_F(GameFamilyTest, DeactivateAndActivateByObjectAndId)
{
    CInstance* block = Make(0, 0, 0);
    CInstance* child = Make(2, 20, 0);
    CInstance* wall = Make(1, 40, 0);
    // Naming object 0 also takes the instance of object 2, its child, but not the wall of object
    // 1. An instance id, as used next, picks out that one instance.
    CallBuiltin("instance_deactivate_object", {0});
    EXPECT_EQ(States({block, child, wall}), (std::vector<bool>{true, true, false}));
    Run_ApplyActivation();
    CallBuiltin("instance_activate_object", {child->m_id});
    EXPECT_EQ(States({block, child, wall}), (std::vector<bool>{true, false, false}));
    Run_ApplyActivation();
    CallBuiltin("instance_deactivate_object", {wall->m_id});
    Run_ApplyActivation();
    CallBuiltin("instance_activate_object", {0});
    EXPECT_EQ(States({block, child, wall}), (std::vector<bool>{false, false, true}));
    Run_ApplyActivation();
    // Here -1 stands for the calling instance, so a deactivated wall can wake itself. The -3 used
    // afterwards reaches every instance.
    CallBuiltin("instance_activate_object", {-1}, wall);
    EXPECT_EQ(States({block, child, wall}), (std::vector<bool>{false, false, false}));
    Run_ApplyActivation();
    CallBuiltin("instance_deactivate_object", {-3});
    Run_ApplyActivation();
    CallBuiltin("instance_activate_object", {-3});
    EXPECT_EQ(States({block, child, wall}), (std::vector<bool>{false, false, false}));
}

TEST_F(GameFamilyTest, DeactivateRegionInsideOrOutside)
{
    struct Case {
        bool inside;
        bool notMe;
        std::vector<bool> expected; // touching, crossing, outside, self (in the region)
    };
    // An instance whose box only touches or crosses the region counts as inside it, so the last
    // case, which switches off what lies outside, takes just the one at 300, 300.
    const Case cases[] = {
        {true, false, {true, true, false, true}},
        {true, true, {true, true, false, false}},
        {false, false, {false, false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inside << c.notMe);
        CInstance* touching = Make(1, 84, 100); // box 84..100: its right edge meets the region's left
        CInstance* crossing = Make(1, 190, 150);
        CInstance* outside = Make(1, 300, 300);
        CInstance* self = Make(1, 120, 120);
        // Region 100..200 x 100..200.
        CallBuiltin("instance_deactivate_region", {100, 100, 100, 100, c.inside ? 1 : 0, c.notMe ? 1 : 0}, self);
        EXPECT_EQ(States({touching, crossing, outside, self}), c.expected);
        Run_ApplyActivation();
        // Everything is activated and applied before being destroyed, so each case starts without
        // instances left over from the one before.
        CallBuiltin("instance_activate_all", {});
        Run_ApplyActivation();
        for (CInstance* instance : {touching, crossing, outside, self})
            Command_Destroy(instance);
    }
}

TEST_F(GameFamilyTest, ActivateRegionUsesPositionsOfInstancesWithoutSprites)
{
    // Without a sprite only the position counts: x = 99 is one short of the region's left edge at
    // 100. The instance at 90 has a sprite, so its box decides.
    CInstance* ghostIn = Make(3, 150, 150);
    CInstance* ghostOut = Make(3, 99, 150);
    CInstance* boxIn = Make(1, 90, 150); // its box 90..106 reaches into the region
    CallBuiltin("instance_deactivate_all", {0});
    Run_ApplyActivation();
    CallBuiltin("instance_activate_region", {100, 100, 100, 100, 1});
    EXPECT_EQ(States({ghostIn, ghostOut, boxIn}), (std::vector<bool>{false, true, false}));
    Run_ApplyActivation();
    // The same setup with the inside argument at 0 wakes only ghostOut. The box that reaches into
    // the region does not count as outside, although part of it is.
    CallBuiltin("instance_deactivate_all", {0});
    Run_ApplyActivation();
    CallBuiltin("instance_activate_region", {100, 100, 100, 100, 0});
    EXPECT_EQ(States({ghostIn, ghostOut, boxIn}), (std::vector<bool>{true, false, true}));
}

// Instances activated this step are still on the deactivated list: the next deactivation finds them
// there, and an instance created after an earlier call is found too.
TEST_F(GameFamilyTest, ActivationSeesPendingChangesAndNewInstances)
{
    CInstance* a = Make(0, 0, 0);
    CallBuiltin("instance_deactivate_all", {0});
    Run_ApplyActivation();
    // Run_ApplyActivation is left out on purpose, so that the next deactivation meets an instance
    // whose flag and list disagree.
    CallBuiltin("instance_activate_all", {});
    ASSERT_FALSE(Deactivated(a));
    CInstance* b = Make(0, 10, 0);
    CallBuiltin("instance_deactivate_all", {0});
    EXPECT_EQ(States({a, b}), (std::vector<bool>{true, true}));
    Run_ApplyActivation();
    EXPECT_EQ(game->room->m_pActiveHead, nullptr);
}

TEST_F(GameFamilyTest, ActivationWithoutARoomDoesNothing)
{
    CInstance* a = Make(0, 0, 0);
    CInstance* asleep = Make(0, 0, 0);
    // Deactivated directly, so that the activation calls below have an instance they could wake if
    // they ignored the missing room.
    asleep->Deactivate();
    Run_CurrentRoom = nullptr;
    CallBuiltin("instance_deactivate_all", {0});
    CallBuiltin("instance_deactivate_object", {0});
    CallBuiltin("instance_deactivate_region", {0, 0, 100, 100, 1, 0});
    CallBuiltin("instance_deactivate_all", {1}, asleep);
    CallBuiltin("instance_activate_object", {-1}, asleep);
    CallBuiltin("instance_activate_all", {});
    // The room is put back before the checks, so the fixture's cleanup runs with the room it
    // started with.
    Run_CurrentRoom = game->room;
    EXPECT_FALSE(Deactivated(a));
    EXPECT_TRUE(Deactivated(asleep));
}
