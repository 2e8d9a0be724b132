// One peer's synchroniser with three players, driven straight: the local player and two remote
// players whose inputs arrive late and in batches, the way a lossy network delivers them. Whatever
// the order of arrival, once every input is in, every frame's state is the one the true inputs give.

#include "ToyGame.h"

#include "multiplayer/lib/sync.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {
constexpr int kPlayers = 3;

// Runs each frame through the synchroniser itself: reads the frame's inputs (predicted where
// missing), steps the toy game and saves the new frame; re-runs come back through AdvanceFrame.
class SyncDrivenGame : public ToyGame {
public:
    SyncDrivenGame()
    {
        players = kPlayers;
        SessionConfig config;
        config.listener = this;
        config.num_players = kPlayers;
        config.input_size = 1;
        sync.Init(config);
    }

    void PlayFrame(uint8_t localInput)
    {
        GameInput input;
        input.Init(&localInput, 1);
        uint32_t code = ROLLBACK_OK;
        sync.PushLocalInput(0, input, active, &code);
        ASSERT_EQ(code, static_cast<uint32_t>(ROLLBACK_OK));
        RunSyncedFrame();
    }

    void Deliver(int player, int32_t frame, uint8_t value)
    {
        GameInput input;
        input.Init(&value, 1);
        input.generation = 0;
        input.frame = frame;
        sync.PushRemoteInput(player, input);
    }

    bool AdvanceFrame() override
    {
        RunSyncedFrame();
        return true;
    }

    Sync sync{nullptr};
    std::vector<bool> active{false, true, true};

private:
    void RunSyncedFrame()
    {
        uint8_t inputs[kPlayers] = {};
        sync.ReadFrameInputs(inputs, kPlayers);
        Step(inputs);
        sync.NextFrame();
    }
};

using Inputs = std::array<uint8_t, kPlayers>;

// The state after each frame when every input is known from the start.
std::vector<ToyState> Reference(const std::vector<Inputs>& inputs)
{
    std::vector<ToyState> states(inputs.size() + 1);
    for (size_t f = 0; f < inputs.size(); f++) {
        states[f + 1] = states[f];
        for (int p = 0; p < kPlayers; p++)
            states[f + 1].position[p] += static_cast<int8_t>(inputs[f][static_cast<size_t>(p)]);
        states[f + 1].frame = static_cast<int64_t>(f + 1);
    }
    return states;
}

// Player 1 lags: after frame 0 its inputs only arrive once player 2's wrong prediction at the
// last run frame has been corrected by re-running that one frame. Its first late input matches
// what was predicted for it, the next one does not.
TEST(RollbackLateInputs, ALaggingPlayersWrongPredictionIsCorrectedAfterAnotherPlayersRollback)
{
    std::vector<Inputs> truth;
    for (uint8_t f = 0; f < 12; f++)
        truth.push_back({static_cast<uint8_t>(f % 2), static_cast<uint8_t>(f < 2 ? 1 : 2),
                         static_cast<uint8_t>(f < 4 ? 1 : 5)});
    SyncDrivenGame game;
    game.Deliver(1, 0, truth[0][1]);
    for (int32_t f = 0; f < 4; f++)
        game.Deliver(2, f, truth[static_cast<size_t>(f)][2]);
    for (size_t f = 0; f < 5; f++)
        game.PlayFrame(truth[f][0]);

    game.Deliver(2, 4, truth[4][2]); // predicted 1: frame 4 is run again
    game.sync.CheckPredictions();
    game.Deliver(1, 1, truth[1][1]); // as predicted
    game.Deliver(1, 2, truth[2][1]); // not as predicted: frames 2 to 4 are wrong
    game.sync.CheckPredictions();

    size_t lagging = 3; // player 1's next input to arrive
    for (size_t f = 5; f < truth.size(); f++) {
        for (; lagging <= f; lagging++)
            game.Deliver(1, static_cast<int32_t>(lagging), truth[lagging][1]);
        game.Deliver(2, static_cast<int32_t>(f), truth[f][2]);
        game.sync.CheckPredictions();
        game.PlayFrame(truth[f][0]);
    }
    game.sync.CheckPredictions();

    std::vector<ToyState> expected = Reference(truth);
    for (size_t f = 1; f < expected.size(); f++)
        for (int p = 0; p < kPlayers; p++)
            EXPECT_EQ(game.history[static_cast<int64_t>(f)].position[p], expected[f].position[p])
                << "frame " << f << ", player " << p;
}
} // namespace
