#pragma once
// One player's inputs inside the synchroniser: applies the input delay, stores inputs by frame in a
// ring of 128, predicts missing ones and remembers the first wrong prediction. Inputs carry the
// generation they belong to; a new generation never repeats an older generation's input.

#include "multiplayer/lib/game_input.h"

#include <vector>

constexpr int INPUT_QUEUE_LENGTH = 128;

class InputQueue {
public:
    void Init(int32_t id, int32_t inputSize);
    int32_t GetLastConfirmedFrame();
    int32_t GetFirstIncorrectFrame() const { return _first_incorrect_frame; }
    int32_t GetFrameDelay() const { return _delay; }
    void SetFrameDelay(int32_t frames);
    void SetAdaptive(bool adaptive) { _adaptive = adaptive; }
    void AdjustFrameDelay(int32_t requested);
    std::vector<GameInput> AddInput(GameInput input);
    bool GetInput(int32_t generation, int32_t frame, GameInput* input);
    bool GetConfirmedInput(int32_t frame, GameInput* input) const;
    void ResetPrediction(int32_t frame);
    void DiscardInputs(int32_t startFrame, int32_t generation);
    void Dump();

private:
    int32_t PrepareQueue(int32_t generation, int32_t frame, std::vector<GameInput>* padding);
    void AddDelayedInputToQueue(const GameInput& input, int32_t frameNumber);
    static int Slot(int32_t frame) { return ((frame % INPUT_QUEUE_LENGTH) + INPUT_QUEUE_LENGTH) % INPUT_QUEUE_LENGTH; }

    int32_t _queue_id = 0;
    int32_t _last_user_added_frame = -1;
    int32_t _last_user_added_frame_generation = -1;
    int32_t _last_added_frame = -1;
    int32_t _last_added_frame_generation = -1;
    int32_t _first_incorrect_frame = -1;
    int32_t _last_requested_frame = -1;
    int32_t _delay = 0;
    bool _adaptive = false;
    GameInput _inputs[INPUT_QUEUE_LENGTH];
    GameInput _prediction;
};
