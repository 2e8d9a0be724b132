// The sync-test back end on a toy game: a deterministic game runs 100 frames without a mismatch;
// one whose state depends on something outside its inputs is flagged with both logs and the line.

#include "ToyGame.h"

#include <gtest/gtest.h>

namespace {
// Runs the sync-test back end against ToyGame, and a one-player session in the last test.
// ToyGame::Tick polls, adds the local input and runs a frame, while the back end calls back into
// the game to save, load and re-run frames. ToyGame records events, logs, compares and live
// buffers, and the tests read those records afterwards. This helper sets the player count before
// the session starts, because RunFrame sizes its input request from it. Player numbers count from
// 1 and handles from 0, so player 1 gets handle 0; the initial 99 shows that the handle was really
// written.
void StartSyncTest(ToyGame& game, int players)
{
    game.players = players;
    ASSERT_EQ(Rollback_StartSyncTest(&game.handle, &game, "toy", players, 1, false, false), ROLLBACK_OK);
    for (int p = 1; p <= players; p++) {
        SessionPlayer player;
        player.kind = p == 1 ? PLAYER_LOCAL : PLAYER_REMOTE;
        player.player_number = p;
        uint32_t handle = 99;
        ASSERT_EQ(Rollback_AddPlayer(&game.handle, player, &handle), ROLLBACK_OK);
        EXPECT_EQ(handle, static_cast<uint32_t>(p - 1));
    }
}

TEST(RollbackSyncTest, DeterministicGameRunsWithoutMismatch)
{
    ToyGame game;
    StartSyncTest(game, 2);
    // No poll has happened yet, so the session is not running and refuses input. Tick calls
    // Rollback_Idle before it adds input, which is why the first Tick below succeeds.
    uint8_t refused = 1;
    EXPECT_EQ(Rollback_AddLocalInput(&game.handle, 0, &refused, 1), ROLLBACK_NOT_SYNCHRONIZED);
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 100; frame++)
        ASSERT_TRUE(game.Tick(0, static_cast<uint8_t>(frame % 3)));
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, "");
    EXPECT_EQ(game.Count(EV_RUNNING), 1);
    // ToyGame counts compares and logs only when the back end calls for them, so zero here means
    // that no frame was reported as differing.
    EXPECT_EQ(game.compares, 0);
    EXPECT_TRUE(game.logged.empty());
    EXPECT_EQ(game.state.frame, 100);
    // Player 1 moved by its own inputs: 0 1 2 0 1 2 ... over 100 frames.
    EXPECT_EQ(game.state.position[0], 99);
    // Frames count from 0, so after 100 ticks the last confirmed one is 99.
    EXPECT_EQ(Rollback_GetConfirmedFrame(&game.handle), 99);
    uint32_t bad = 0;
    SessionPlayer third;
    third.player_number = 3;
    EXPECT_EQ(Rollback_AddPlayer(&game.handle, third, &bad), ROLLBACK_PLAYER_OUT_OF_RANGE);
}

TEST(RollbackSyncTest, RandomInputOfOtherPlayersRepeatsInTheRerun)
{
    ToyGame game;
    StartSyncTest(game, 3);
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 50; frame++)
        ASSERT_TRUE(game.Tick(0, 1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Players 2 and 3 got random bytes: their counters moved, and no re-run disagreed.
    EXPECT_NE(game.state.position[1], 0);
    EXPECT_NE(game.state.position[2], 0);
    // With random input off the other players get zero bytes, so player 2's counter must stand
    // still for the next ten frames.
    Rollback_SetRandomInput(&game.handle, 0);
    int64_t before = game.state.position[1];
    for (int frame = 0; frame < 10; frame++)
        game.Tick(0, 1);
    EXPECT_EQ(game.state.position[1], before);
}

TEST(RollbackSyncTest, NondeterminismIsFlagged)
{
    ToyGame game;
    StartSyncTest(game, 1);
    // ToyGame::steps lies outside ToyState, so loading a saved state rewinds noise but not steps.
    // If a frame adds 5 on its first run, its re-run adds a larger number and the two states
    // differ.
    game.nondeterministic = true;
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 5; frame++)
        game.Tick(0, 1);
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("Checksum for frame 2 does not match saved ("), std::string::npos) << errors;
    ASSERT_GE(game.logged.size(), 2u);
    // The order matters: the state of the first run is logged before that of the re-run.
    EXPECT_EQ(game.logged[0], "state-original.log");
    EXPECT_EQ(game.logged[1], "state-rollback.log");
    EXPECT_GE(game.compares, 1);
}

TEST(RollbackSyncTest, ManualStartAndPreferences)
{
    ToyGame game;
    // The last argument asks for a manual start, which StartSyncTest leaves off, so polling alone
    // must not start this game.
    ASSERT_EQ(Rollback_StartSyncTest(&game.handle, &game, "toy", 2, 1, false, true), ROLLBACK_OK);
    Rollback_Idle(&game.handle);
    EXPECT_EQ(game.Count(EV_RUNNING), 0);
    // Refused at this point because no preferences have been given; the same call is accepted
    // further down, once they have.
    EXPECT_EQ(Rollback_StartGame(&game.handle), ROLLBACK_INVALID_REQUEST);
    // One byte over the limit: 801 bytes are refused and 800 accepted from the same buffer. The
    // single event counted below shows that the refused call raised none.
    std::vector<uint8_t> prefs(801, 7);
    EXPECT_EQ(Rollback_SendPlayerPrefsFor(&game.handle, prefs.data(), 801, 1), ROLLBACK_PREFS_TOO_LONG);
    EXPECT_EQ(Rollback_SendPlayerPrefsFor(&game.handle, prefs.data(), 800, 1), ROLLBACK_OK);
    ASSERT_EQ(game.Count(EV_PLAYER_PREFS), 1);
    EXPECT_EQ(game.events.back().u.prefs.player, 1);
    EXPECT_EQ(game.events.back().u.prefs.length, 800);
    EXPECT_EQ(Rollback_StartGame(&game.handle), ROLLBACK_OK);
    Rollback_Idle(&game.handle);
    EXPECT_EQ(game.Count(EV_RUNNING), 1);
    EXPECT_EQ(Rollback_SendPlayerPrefs(&game.handle, prefs.data(), 1), ROLLBACK_INVALID_REQUEST);
}

TEST(RollbackSyncTest, SavedBuffersAreFreed)
{
    ToyGame game;
    StartSyncTest(game, 2);
    for (int frame = 0; frame < 30; frame++)
        game.Tick(0, 1);
    // Each save allocates two buffers and FreeBuffer gives back one, so the count reaches zero
    // only if both the state and the extra block of each save are freed.
    EXPECT_GT(game.liveBuffers, 0);
    EXPECT_EQ(Rollback_CloseSession(&game.handle), ROLLBACK_OK);
    EXPECT_EQ(game.liveBuffers, 0);
}

TEST(RollbackSinglePlayer, InputsAreFinalAtOnce)
{
    ToyGame game;
    game.players = 1;
    ASSERT_EQ(Rollback_StartSession(&game.handle, &game, "toy", 1, 1, 0, 0, false, false), ROLLBACK_OK);
    SessionPlayer player;
    player.player_number = 2;
    uint32_t handle = 0;
    EXPECT_EQ(Rollback_AddPlayer(&game.handle, player, &handle), ROLLBACK_PLAYER_OUT_OF_RANGE);
    player.player_number = 1;
    EXPECT_EQ(Rollback_AddPlayer(&game.handle, player, &handle), ROLLBACK_OK);
    // -1 means that no frame is confirmed yet. With no other player to wait for, one tick makes
    // frame 0 final.
    EXPECT_EQ(Rollback_GetConfirmedFrame(&game.handle), -1);
    ASSERT_TRUE(game.Tick(0, 3));
    EXPECT_EQ(Rollback_GetConfirmedFrame(&game.handle), 0);
    EXPECT_EQ(game.state.position[0], 3);
    // The event is there straight after the call, without a poll. The unsigned recipient
    // 0xFFFFFFFF comes back as -1 in the signed field.
    game.handle.backend->SendChat("hello", static_cast<uint32_t>(-1));
    ASSERT_EQ(game.events.back().code, EV_CHAT);
    EXPECT_STREQ(game.events.back().u.chat.text, "hello");
    EXPECT_EQ(game.events.back().u.chat.to, -1);
}
} // namespace
