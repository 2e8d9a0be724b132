// The rollback built-ins from a script's side: the refusals and messages before and after a game
// is created, the session kinds rollback_create_game makes, and what the running game answers.

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_SlotNames.h"
#include "Files/Code/Code_String.h"
#include "Files/Function/Function_Math.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_CollisionTree.h"
#include "Files/Object/Object_Rollback.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Function/Function_Rollback.h"
#include "multiplayer/Rollback_LaunchParameters.h"
#include "multiplayer/Rollback_SeedLock.h"
#include "multiplayer/Rollback_State.h"
#include "support/BuiltinHarness.h"
#include "support/InstanceGame.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
// Calls the rollback built-ins as a script would, through CallBuiltin, and checks their errors,
// console text and results together with the global g_Rollback state. Creating a game only sets up
// the session; Run_RollbackFrame then starts it and moves it forward, so tests alternate between
// built-in calls and frames. The session, seed lock and bytecode flag are global to the process,
// so the fixture puts them back after each test. That keeps one test's game out of the next.
class RollbackFunctions : public testing::Test {
protected:
    // The built-in tables outlive a single test, so each group is registered only if one of its
    // functions cannot be found yet. The one loaded object, "Plain", has index 0, which the tests
    // pass as the player object.
    void SetUp() override
    {
        int32_t id = -1;
        if (!Function_Find("rollback_create_game", &id))
            InitRollbackFunctions();
        if (!Function_Find("random_set_seed", &id))
            InitMathFunctions();
        game = std::make_unique<InstanceGame>();
        game->objects = {NamedObject("Plain", -1)};
        ASSERT_TRUE(game->Load());
        Create_Object_Lists();
        // The flag is global, so its old value is kept here for TearDown to restore.
        m_newer = g_CodeTables.newerBytecode;
        g_CodeTables.newerBytecode = true;
    }
    // GoogleTest runs this even when an assertion ended the test early, so a game left running is
    // still shut down.
    void TearDown() override
    {
        // Leaving the game: the next frame of the hook resets everything.
        if (g_Rollback.drivesFrames) {
            g_Rollback.ended = true;
            Run_RollbackFrame();
        } else {
            Rollback_ResetState();
        }
        // This must follow the branch above, which reads drivesFrames to choose how to shut down;
        // wiping the state first would lose that choice.
        g_Rollback = RollbackState{};
        g_RandomSeedLocked = false;
        Run_SetRollbackActive(false);
        Collision_IncludeManagedInstances();
        g_CodeTables.newerBytecode = m_newer;
        game.reset();
        Object_FreeLists();
    }
    // Gives an empty string when the call raised no error, so a test can compare with "" for
    // success and never indexes an empty list.
    static std::string FirstError(const BuiltinCall& call) { return call.errors.empty() ? "" : call.errors[0]; }

    std::unique_ptr<InstanceGame> game;
    bool m_newer = false;
};

TEST_F(RollbackFunctions, PlayerCountsAndKindsOfGame)
{
    EXPECT_EQ(FirstError(CallBuiltin("rollback_create_game", {5})),
              "rollback_create_game, number of players set to 5 but must be in the range 1 to 4");
    // The second argument is given as a real bool, false, which asks for an online game instead of
    // a sync test.
    EXPECT_EQ(FirstError(CallBuiltin("rollback_create_game", {2, BuiltinArg::Raw(KIND_BOOL, 0)})),
              "Multiplayer rollback is only supported in the velrix target. (velrix is the target that plays "
              "rollback games online, with players on other machines; this runner plays them on one machine only: "
              "one player, or a sync test of up to 4 players with rollback_create_game(players, true))");
    // Neither refused call may leave a session behind.
    EXPECT_EQ(g_Rollback.session, nullptr);
}

namespace {
// Kept outside the test because RecordedParameter receives nothing but an index and has no other
// place to record it.
std::vector<int32_t> g_parametersRead;

// The count includes index 0, which the lookup does not read: a count of 3 leaves indices 1 and 2
// as the two parameters.
int32_t TwoParameters()
{
    return 3;
}

const char* RecordedParameter(int32_t index)
{
    g_parametersRead.push_back(index);
    return index == 1 ? "game=racer" : "track=3";
}
} // namespace

TEST_F(RollbackFunctions, CreatingAGameLooksUpTheLaunchersGameAndTrack)
{
    g_RollbackLaunchParameters = RollbackLaunchParameters{.count = TwoParameters, .text = RecordedParameter};
    g_parametersRead.clear();
    const BuiltinCall created = CallBuiltin("rollback_create_game", {1});
    // Put back before any check, since TearDown does not restore these hooks and later tests would
    // otherwise read the fake parameters.
    g_RollbackLaunchParameters = RollbackLaunchParameters{};
    EXPECT_EQ(FirstError(created), "");
    // "game" is found at the first parameter, "track" after passing over it.
    EXPECT_EQ(g_parametersRead, (std::vector<int32_t>{1, 1, 2}));
}

TEST_F(RollbackFunctions, DefinitionsAreRefusedOnceAGameIsJoined)
{
    // Joining fails with a warning and returns false, yet it still closes the time for
    // definitions: both calls below are refused although no game exists.
    BuiltinCall joined = CallBuiltin("rollback_join_game");
    EXPECT_EQ(joined.Kind(), KIND_BOOL);
    EXPECT_EQ(joined.Number(), 0.0);
    EXPECT_TRUE(Mentions(joined.console, "Warning: You can only join multiplayer games in the velrix target."));
    EXPECT_EQ(FirstError(CallBuiltin("rollback_define_input_frame_delay", {3})),
              "rollback_define_input_frame_delay must be called before rollback_create_game and rollback_join_game");
    EXPECT_EQ(FirstError(CallBuiltin("rollback_use_manual_start")),
              "rollback_use_manual_start must be called before rollback_create_game and rollback_join_game");
}

TEST_F(RollbackFunctions, ASyncTestGameRunsAndAnswers)
{
    EXPECT_TRUE(CallBuiltin("rollback_define_player", {0}).errors.empty());
    BuiltinCall notYet = CallBuiltin("rollback_get_input", {0});
    EXPECT_EQ(FirstError(notYet),
              "Do not read player input before the game has started. Call to rollback_get_input().");
    // With no second argument, more than one player gives a sync test on this machine, where the
    // two-player call with an explicit false is refused.
    BuiltinCall created = CallBuiltin("rollback_create_game", {3});
    EXPECT_TRUE(created.errors.empty()) << FirstError(created);
    EXPECT_TRUE(Mentions(created.console, "Starting in local synctest mode, all events will fire twice"));
    EXPECT_EQ(g_Rollback.sessionKind, ROLLBACK_SYNC_TEST);
    // The game owns the random generator: scripts may not seed it while simulating.
    EXPECT_EQ(FirstError(CallBuiltin("random_set_seed", {1})), "The random number seed is set to be read-only");
    // The same player object again is accepted, another one refused.
    EXPECT_TRUE(CallBuiltin("rollback_define_player", {0}).errors.empty());
    EXPECT_FALSE(CallBuiltin("rollback_define_player", {1}).errors.empty());

    // The first frame after creation is the one that starts the game, so the running message and
    // the player instances appear here and not in the create call.
    std::vector<std::string> console = ConsoleOf([] { Run_RollbackFrame(); });
    EXPECT_TRUE(Mentions(console, "Game is running! You are player 0.")) << console.size();
    EXPECT_TRUE(g_Rollback.running);
    EXPECT_EQ(g_Rollback.playerInstances.size(), 3u);

    BuiltinCall info = CallBuiltin("rollback_get_info", {2});
    ASSERT_EQ(info.Kind(), KIND_OBJECT);
    // Looks a member up by name in the returned struct. It reads info by reference, and a null
    // result means that the member is missing.
    auto member = [&](const char* name) { return info.result.pObj->FindSlot(Object_SlotIdForName(name, true)); };
    ASSERT_NE(member("player_type"), nullptr);
    EXPECT_STREQ(member("player_type")->pRefString->m_pText, "Guest");
    EXPECT_STREQ(member("player_name")->pRefString->m_pText, "player 2");
    // The struct holds the avatar as a sprite index in a number, so it is cast to an integer
    // before the sprite is looked up.
    const CSprite* avatar = Sprite_Data(static_cast<int32_t>(member("player_avatar_sprite")->val));
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->m_width, 64);
    // Player ids count from 0, so with three players 2 is the last valid id and 3 the first
    // refused.
    EXPECT_EQ(FirstError(CallBuiltin("rollback_get_info", {3})), "Info player_id 3 is out of range.");
    BuiltinCall input = CallBuiltin("rollback_get_input", {1});
    EXPECT_EQ(input.Kind(), KIND_OBJECT);
    EXPECT_EQ(FirstError(CallBuiltin("rollback_get_input", {3})), "Input player_id 3 is out of range.");
    EXPECT_EQ(FirstError(CallBuiltin("rollback_get_player_prefs", {2})),
              "rollback_use_player_prefs must be called before rollback_get_player_prefs");
    // Without an argument the built-in looks for player_id on the calling instance, and this call
    // comes from one that has none.
    BuiltinCall noPlayerId = CallBuiltin("rollback_get_info");
    EXPECT_EQ(FirstError(noPlayerId),
              "Could not find player_id on this instance, you need to pass it in to rollback_get_info().");

    // The frame that started the game simulated its first frame too; five more follow.
    EXPECT_EQ(g_Rollback.currentFrame, 1);
    for (int i = 0; i < 5; i++)
        Run_RollbackFrame();
    EXPECT_EQ(g_Rollback.currentFrame, 6);
    // Leaving takes effect on the next frame, so the reset message is looked for in that frame's
    // output. Afterwards drivesFrames is false and TearDown resets the state directly.
    CallBuiltin("rollback_leave_game");
    console = ConsoleOf([] { Run_RollbackFrame(); });
    EXPECT_TRUE(Mentions(console, "Resetting the game state"));
    EXPECT_FALSE(g_Rollback.drivesFrames);
    EXPECT_FALSE(g_Rollback.running);
    EXPECT_EQ(g_Rollback.currentFrame, 0);
}
TEST_F(RollbackFunctions, PreferencesWaitForTheStartAndReachEveryPlayer)
{
    // This comes before the game is created, because creation is what hands the value 42 to both
    // players, as the two console lines show.
    EXPECT_TRUE(CallBuiltin("rollback_use_player_prefs", {42}).errors.empty());
    BuiltinCall created = CallBuiltin("rollback_create_game", {2});
    EXPECT_TRUE(created.errors.empty()) << FirstError(created);
    EXPECT_TRUE(Mentions(created.console, "Preferences set for player 0."));
    EXPECT_TRUE(Mentions(created.console, "Preferences set for player 1."));
    EXPECT_EQ(g_Rollback.eventId, EV_PLAYER_PREFS);
    // With preferences the game waits for rollback_start_game.
    Run_RollbackFrame();
    EXPECT_FALSE(g_Rollback.running);
    // The request alone is followed by one more frame, and only after that frame is the game
    // checked to be running.
    CallBuiltin("rollback_start_game");
    Run_RollbackFrame();
    EXPECT_TRUE(g_Rollback.running);
    // Player 1 is not the local player, yet the value given once above is read back for it too.
    BuiltinCall prefs = CallBuiltin("rollback_get_player_prefs", {1});
    EXPECT_EQ(prefs.Number(), 42.0);
    EXPECT_EQ(FirstError(CallBuiltin("rollback_set_player_prefs", {7})),
              "rollback_set_player_prefs has to be called before rollback_start_game");
}
} // namespace
