/*
 * Keeps one player's inputs in a ring and guesses those that have not arrived. AddInput shifts an
 * input by the frame delay, fills any gap before it and stores the result. GetInput returns a
 * stored input or enters prediction; real inputs arriving later are compared with the guess, and
 * the first mismatch is remembered. ResetPrediction must clear that mark before GetInput is called
 * again. Generations keep apart inputs that have the same frame number but come from different
 * runs.
 */
#include "multiplayer/lib/input_queue.h"

#include "multiplayer/lib/log.h"

#include <algorithm>

namespace {
// The result is between 1 and 20: -3 gives 5, 0 gives 1, 12 stays and 35 gives 20.
int32_t ClampDelay(int32_t frames)
{
    if (frames < 0)
        return 5;
    if (frames == 0)
        return 1;
    return std::min(frames, 20);
}
} // namespace

void InputQueue::Init(int32_t id, int32_t inputSize)
{
    *this = InputQueue{};
    _queue_id = id;
    for (GameInput& input : _inputs)
        input.Init(nullptr, inputSize);
    // The prediction's size also serves as the queue's input size: blank padding is made from it
    // and added inputs are asserted against it.
    _prediction.Init(nullptr, inputSize);
}

int32_t InputQueue::GetLastConfirmedFrame()
{
    Log("returning last confirmed frame %d.\n", _last_added_frame);
    return _last_added_frame;
}

void InputQueue::SetFrameDelay(int32_t frames)
{
    if (frames == _delay)
        return;
    // Stored inputs stay where they are; the next AddInput absorbs the change. Raising the delay
    // from 2 to 4 pads two frames, and lowering it from 4 to 2 drops the next two inputs.
    _delay = ClampDelay(frames);
    Log("frame delay set to %d, is adaptive: %d.\n", _delay, _adaptive);
}

void InputQueue::AdjustFrameDelay(int32_t requested)
{
    if (!_adaptive || requested == _delay)
        return;
    // One call moves the delay by at most 5, and changes of 2 or less are ignored, which spares
    // the queue padding and drops over small wavering. From 4, a request for 12 gives 9 and a
    // request for 6 does nothing.
    int32_t limited = std::clamp(requested, _delay - 5, _delay + 5);
    if (std::abs(limited - _delay) <= 2)
        return;
    _delay = ClampDelay(limited);
    Log("frame delay set to %d, is adaptive: %d.\n", _delay, _adaptive);
}

// Returns everything stored, padding first and then the input under its delayed frame number, in
// frame order. The result is empty when the input was dropped.
std::vector<GameInput> InputQueue::AddInput(GameInput input)
{
    Log("adding input frame number (%d, %d) to queue.\n", input.generation, input.frame);
    // Within a generation, the caller's frames may repeat or rise by one; a new generation may
    // start anywhere.
    if (input.generation == _last_user_added_frame_generation)
        RB_ASSERT(input.generation != _last_user_added_frame_generation || input.frame == _last_user_added_frame ||
                  input.frame == _last_user_added_frame + 1);
    _last_user_added_frame = input.frame;
    _last_user_added_frame_generation = input.generation;

    std::vector<GameInput> stored;
    int32_t target = PrepareQueue(input.generation, input.frame, &stored);
    if (target == GameInput::NullFrame)
        return {};
    AddDelayedInputToQueue(input, target);
    input.frame = target;
    stored.push_back(input);
    return stored;
}

int32_t InputQueue::PrepareQueue(int32_t generation, int32_t frame, std::vector<GameInput>* padding)
{
    Log("Prepare queue for frame (%d, %d).\n", generation, frame);
    // A new generation's number is also its first frame. For generation 40 with delay 2, the input
    // of frame 40 goes to 42, and 40 and 41 are padded.
    int32_t expected = generation == _last_added_frame_generation ? _last_added_frame + 1 : generation;
    int32_t target = frame + _delay;
    // The target is already filled, as happens after the delay shrinks; the earlier input stays.
    if (expected > target) {
        Log("Dropping input frame %d (expected next frame to be %d).\n", target, expected);
        return GameInput::NullFrame;
    }
    while (expected < target) {
        bool newGeneration = generation != _last_added_frame_generation;
        Log("Adding padding frame (%d, %d), is_new_generation: %d.\n", generation, expected, newGeneration);
        GameInput pad;
        // The first padding of a new generation is blank, since older inputs belong to another
        // run. Otherwise the previous frame's input is repeated, so a held button stays held.
        if (newGeneration) {
            pad.Init(nullptr, _prediction.size);
            pad.generation = generation;
        } else {
            pad = _inputs[Slot(expected - 1)];
        }
        pad.frame = expected;
        AddDelayedInputToQueue(pad, expected);
        padding->push_back(pad);
        expected++;
    }
    if (target != 0) {
        // Used only by the assertion; the cast to void avoids an unused-variable warning if
        // RB_ASSERT expands to nothing.
        int last_index = Slot(target - 1);
        (void)last_index;
        RB_ASSERT(target == 0 || target == _inputs[last_index].frame + 1 ||
                  generation != _inputs[last_index].generation);
    }
    return target;
}

void InputQueue::AddDelayedInputToQueue(const GameInput& input, int32_t frame_number)
{
    Log("adding delayed input frame number (%d, %d) to queue.\n", input.generation, frame_number);
    RB_ASSERT(input.size == _prediction.size);
    // Frames of one generation must be stored without gaps, which is why PrepareQueue pads first.
    RB_ASSERT(input.generation != _last_added_frame_generation || frame_number == _last_added_frame + 1);
    if (frame_number != 0) {
        int index_last_frame = Slot(frame_number - 1);
        RB_ASSERT(frame_number == 0 || _inputs[index_last_frame].generation != input.generation ||
                  _inputs[index_last_frame].frame == frame_number - 1);
    }
    GameInput& slot = _inputs[Slot(frame_number)];
    slot = input;
    // AddInput passes the input with its undelayed frame number, so the slot is stamped with the
    // delayed one.
    slot.frame = frame_number;
    _last_added_frame = frame_number;
    _last_added_frame_generation = input.generation;

    if (_prediction.generation == input.generation && _prediction.frame != GameInput::NullFrame) {
        RB_ASSERT(frame_number <= _prediction.frame);
        // Only the first mismatch is kept, because a rollback has to reach back at least that far.
        if (_first_incorrect_frame == GameInput::NullFrame && !_prediction.Equal(input, true)) {
            Log("frame %d does not match prediction.  marking error.\n", frame_number);
            _first_incorrect_frame = frame_number;
        }
        // A rollback restarts the prediction at the frame it re-runs from, while this player's
        // earlier frames may still be predicted: their inputs arrive before that frame's and are
        // compared above, but only the input of the frame the prediction stands at can end it.
        if (frame_number == _prediction.frame) {
            // Prediction ends once real inputs catch up with the last requested frame without an
            // error. If 10 to 12 were predicted, matching inputs for 10 and 11 move the prediction
            // to 12, and a match at 12 ends it. The guessed bits do not change on the way.
            if (_prediction.frame == _last_requested_frame && _first_incorrect_frame == GameInput::NullFrame) {
                Log("prediction is correct!  dumping out of prediction mode.\n");
                _prediction.frame = GameInput::NullFrame;
            } else {
                _prediction.frame++;
            }
        }
    }
}

bool InputQueue::GetInput(int32_t generation, int32_t frame, GameInput* input)
{
    Log("requesting input frame (%d, %d).\n", generation, frame);
    // A known mismatch has to be rolled back and reset first, or the game would go on building on
    // a wrong guess.
    RB_ASSERT(_first_incorrect_frame == GameInput::NullFrame);
    _last_requested_frame = frame;
    if (_prediction.frame == GameInput::NullFrame) {
        const GameInput& slot = _inputs[Slot(frame)];
        // Frames share slots, so both numbers must match before the content counts as this frame's
        // input.
        if (slot.generation == generation && slot.frame == frame) {
            Log("returning confirmed frame number (%d, %d).\n", generation, frame);
            *input = slot;
            return true;
        }
        // The guess is that the player keeps doing what the last stored input did; without one
        // from this generation it is blank.
        if (generation == _last_added_frame_generation && _last_added_frame != GameInput::NullFrame) {
            int index = Slot(_last_added_frame);
            _prediction = _inputs[index];
            Log("basing new prediction frame from previously added frame (index: %d, frame: (%d, %d)).\n", index,
                _prediction.generation, _prediction.frame);
        } else {
            _prediction.Erase();
            _prediction.generation = generation;
            Log("basing new prediction frame from nothing, since we have no frames yet for generation: %d.\n",
                generation);
        }
        // From here on, this is the frame whose real input is awaited, not the one the guess was
        // copied from.
        _prediction.frame = frame;
    }
    RB_ASSERT(_prediction.frame >= 0);
    *input = _prediction;
    // The prediction stands at the earliest awaited frame, while the game may ask for a later one,
    // so the copy is renumbered.
    input->frame = frame;
    Log("returning prediction frame number %d (%d, %d).\n", frame, _prediction.generation, _prediction.frame);
    return false;
}

bool InputQueue::GetConfirmedInput(int32_t requested_frame, GameInput* input) const
{
    RB_ASSERT(_first_incorrect_frame == GameInput::NullFrame || requested_frame < _first_incorrect_frame);
    const GameInput& slot = _inputs[Slot(requested_frame)];
    // False means the frame has not arrived or its slot has been reused or emptied; the generation
    // is not checked.
    if (slot.frame != requested_frame)
        return false;
    *input = slot;
    return true;
}

void InputQueue::ResetPrediction(int32_t frame)
{
    // Restarting after the first wrong frame would leave a bad guess in the game's state. Stored
    // inputs are untouched, so the next GetInput uses them where they exist and predicts afresh
    // otherwise.
    RB_ASSERT(_first_incorrect_frame == GameInput::NullFrame || frame <= _first_incorrect_frame);
    Log("resetting all prediction errors back to frame %d.\n", frame);
    _prediction.frame = GameInput::NullFrame;
    _first_incorrect_frame = GameInput::NullFrame;
    _last_requested_frame = GameInput::NullFrame;
}

void InputQueue::DiscardInputs(int32_t start, int32_t generation)
{
    Log("Discard frame in queue %d, start_frame: %d, current_generation: %d.\n", _queue_id, start, generation);
    for (int32_t f = start; f < start + INPUT_QUEUE_LENGTH; f++) {
        GameInput& slot = _inputs[Slot(f)];
        // An input made at the start frame lands only after the delay, so the frames before that
        // become blank inputs of the new generation. With start 40 and delay 2, these are 40 and
        // 41, and clearing begins at 42.
        if (f < start + _delay) {
            Log("Reset input before frame_delay offset in queue: %d, %d.\n", _queue_id, f);
            slot.Erase();
            slot.generation = generation;
            slot.frame = f;
            continue;
        }
        // Leftovers of other generations are cleared in one unbroken run; an empty slot, another
        // frame or an input of the current generation ends it.
        if (slot.frame != f || slot.generation == generation)
            break;
        char description[512];
        slot.Describe(description, sizeof description);
        Log("Discarding input in queue: %d, %s.\n", _queue_id, description);
        slot.Erase();
        slot.frame = GameInput::NullFrame;
    }
}

void InputQueue::Dump()
{
    Log("------------------\n");
    Log("InputQueue content id: %d.\n", _queue_id);
    for (int i = 0; i < INPUT_QUEUE_LENGTH; i++) {
        const GameInput& slot = _inputs[i];
        char description[512];
        slot.Describe(description, sizeof description);
        const char* mark = "";
        // A slot gets one mark and the earlier test wins: a frame both last added and last
        // requested shows a plus.
        if (slot.frame != GameInput::NullFrame) {
            if (slot.frame == _last_added_frame)
                mark = " +";
            else if (slot.frame == _last_user_added_frame)
                mark = " u";
            else if (slot.frame == _first_incorrect_frame)
                mark = " x";
            else if (slot.frame == _last_requested_frame)
                mark = " ->";
        }
        Log("%3d: %s%s\n", i, description, mark);
    }
    char prediction[512];
    _prediction.Describe(prediction, sizeof prediction);
    Log("prediction: %s\n", prediction);
    Log("------------------\n");
}
