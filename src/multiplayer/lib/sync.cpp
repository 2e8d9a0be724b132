/*
 * Keeps a game running on predicted inputs and repairs it when a prediction proves wrong. Inputs
 * enter one InputQueue per player, ReadFrameInputs gathers them for the current frame, and
 * NextFrame moves on and saves the game state in a slot that later frames reuse. CheckPredictions
 * finds the earliest frame that must run again, and RollBackTo loads its state and has the
 * listener replay from there. SyncOnFrame waits until a frame is confirmed and can start a new
 * input generation, after which older inputs are dropped.
 */
#include "multiplayer/lib/sync.h"

#include "multiplayer/lib/log.h"

#include <algorithm>
#include <climits>
#include <cstring>

// Two running sums in the style of Fletcher's checksum: s2 adds up the successive values of s1, so
// the order of the words counts as well as their values. The bytes 01 00 give 0x00010001, and an
// empty state gives 0xFFFFFFFF.
uint32_t Sync_Checksum(const void* bytes, int32_t length)
{
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    int32_t s1 = 0xFFFF;
    int32_t s2 = 0xFFFF;
    int32_t words = length / 2;
    int32_t index = 0;
    while (words > 0) {
        int32_t block = std::min(words, 360);
        words -= block;
        for (int32_t i = 0; i < block; i++, index += 2) {
            // Words are little-endian and signed, so the bytes FF FF add -1. Peers can compare
            // checksums only if they all read them this way.
            int16_t word = static_cast<int16_t>(data[index] | (data[index + 1] << 8));
            s1 += word;
            s2 += s1;
        }
        // Folding the high half back in after each block stops the sums from growing with the
        // length of the state.
        s1 = (s1 & 0xFFFF) + (s1 >> 16);
        s2 = (s2 & 0xFFFF) + (s2 >> 16);
    }
    if (length % 2 != 0) {
        s1 += data[length - 1];
        s2 += s1;
    }
    uint32_t left = static_cast<uint32_t>((s2 >> 16) + (s2 & 0xFFFF)) << 16;
    uint32_t right = static_cast<uint32_t>((s1 >> 16) + (s1 & 0xFFFF));
    return left | right;
}

// The buffers came from the listener and go back to it, so the listener must outlive this object.
Sync::~Sync()
{
    for (SavedFrame& saved : _saved_frames) {
        if (saved.state)
            _listener->FreeBuffer(saved.state);
        if (saved.extra)
            _listener->FreeBuffer(saved.extra);
    }
}

void Sync::Init(const SessionConfig& config)
{
    _config = config;
    _listener = config.listener;
    _framecount = 0;
    _in_rollback = false;
    _rollback_frames = 0;
    _prediction_window = config.num_prediction_frames;
    _input_queues.assign(static_cast<size_t>(std::max(config.num_players, 0)), InputQueue{});
    for (int i = 0; i < config.num_players; i++)
        _input_queues[static_cast<size_t>(i)].Init(i, config.input_size);
}

// The result is -1 when no active player has a confirmed frame. With queues at 7, -1 and 5, strict
// gives -1, while the loose form skips the silent player and gives 5.
int32_t Sync::MinConfirmedFrame(const std::vector<bool>& player_is_active, bool strict)
{
    RB_ASSERT(player_is_active.size() == (size_t)_config.num_players);
    int32_t result = -1;
    for (int i = 0; i < _config.num_players; i++) {
        if (!player_is_active[static_cast<size_t>(i)])
            continue;
        int32_t frame = _input_queues[static_cast<size_t>(i)].GetLastConfirmedFrame();
        Log("considering last confirmed frame %d reported by queue %d.\n", frame, i);
        if (frame == -1) {
            if (strict)
                return -1;
            continue;
        }
        result = result == -1 ? frame : std::min(result, frame);
    }
    return result;
}

std::vector<GameInput> Sync::PushLocalInput(int queue, GameInput input, const std::vector<bool>& player_is_active,
                                            uint32_t* code)
{
    // A running player whose first input has not arrived yet holds the barrier too: otherwise its
    // first input could prove a prediction wrong further back than the saved frames reach.
    int32_t minimum = MinConfirmedFrame(player_is_active, true);
    int32_t behind = _framecount - minimum;
    // With a window of 8, frame 8 is refused while the minimum is 0 (8 behind) and accepted once
    // it is 1 (7 behind). The first test lets the opening frames run before anything is confirmed.
    if (_framecount >= _prediction_window && behind >= _prediction_window) {
        Log("Rejecting input from emulator: reached prediction barrier.\n");
        *code = ROLLBACK_PREDICTION_BARRIER;
        return {};
    }
    // NextFrame saves only after counting up, so without this there would be no state for frame 0
    // to roll back to.
    if (_framecount == 0)
        SaveFrame();
    Log("Sending undelayed local frame (%d, %d) to queue %d.\n", _generation, _framecount, queue);
    input.generation = _generation;
    input.frame = _framecount;
    *code = ROLLBACK_OK;
    return _input_queues[static_cast<size_t>(queue)].AddInput(input);
}

void Sync::PushRemoteInput(int queue, const GameInput& input)
{
    // Frame numbers from before a reset refer to inputs that SyncOnFrame has discarded.
    if (input.generation < _generation) {
        Log("Dropping received input from old generation frame (%d, %d).\n", input.generation, input.frame);
        return;
    }
    _input_queues[static_cast<size_t>(queue)].AddInput(input);
}

uint32_t Sync::ReadFrameInputs(void* bytes, int32_t size)
{
    RB_ASSERT(size >= _config.num_players * _config.input_size);
    uint8_t* out = static_cast<uint8_t*>(bytes);
    std::memset(out, 0, static_cast<size_t>(size));
    uint32_t mask = 0;
    for (int i = 0; i < _config.num_players; i++) {
        // Inputs up to and including last_frame still count, so a replay of earlier frames sees
        // what the player really sent. After that the player's bytes stay zero and the mask bit is
        // set: player 2 sets mask value 4.
        if (_local_connect_status && _local_connect_status[i].disconnected &&
            _framecount > _local_connect_status[i].last_frame) {
            mask |= 1u << i;
            continue;
        }
        GameInput input;
        _input_queues[static_cast<size_t>(i)].GetInput(_generation, _framecount, &input);
        std::memcpy(out + i * _config.input_size, input.bits, static_cast<size_t>(_config.input_size));
    }
    return mask;
}

// Unlike ReadFrameInputs, this takes confirmed inputs only. If a connected player has none for the
// frame, the bytes stay zero and no mask bit is set.
uint32_t Sync::ReadConfirmedInputs(void* bytes, int32_t size, int32_t frame)
{
    RB_ASSERT(size >= _config.num_players * _config.input_size);
    uint8_t* out = static_cast<uint8_t*>(bytes);
    std::memset(out, 0, static_cast<size_t>(size));
    uint32_t mask = 0;
    for (int i = 0; i < _config.num_players; i++) {
        bool connected = !_local_connect_status || !_local_connect_status[i].disconnected;
        if (connected || frame <= _local_connect_status[i].last_frame) {
            GameInput input;
            if (_input_queues[static_cast<size_t>(i)].GetConfirmedInput(frame, &input))
                std::memcpy(out + i * _config.input_size, input.bits, static_cast<size_t>(_config.input_size));
        } else {
            mask |= 1u << i;
        }
    }
    return mask;
}

// The state saved under a number is the one at the start of that frame, before its inputs are
// applied.
void Sync::NextFrame()
{
    _framecount++;
    SaveFrame();
}

void Sync::SaveFrame()
{
    // The slot may still hold an older frame, or this same frame from before a rollback, whose
    // buffers must be freed first.
    SavedFrame& saved = _saved_frames[Slot(_framecount)];
    if (saved.state) {
        _listener->FreeBuffer(saved.state);
        saved.state = nullptr;
    }
    if (saved.extra) {
        _listener->FreeBuffer(saved.extra);
        saved.extra = nullptr;
    }
    saved.frame = _framecount;
    saved.state_size = 0;
    saved.extra_size = 0;
    _listener->SaveGameState(&saved.state, &saved.state_size, &saved.extra, &saved.extra_size);
    // The extra buffer is not part of the checksum.
    saved.checksum = Sync_Checksum(saved.state, saved.state ? saved.state_size : 0);
    Log("=== Saved frame info %d (size: %d  checksum: %08x).\n", saved.frame, saved.state_size, saved.checksum);
    _last_saved_frame = _framecount;
}

void Sync::LoadFrame(const SavedFrame& state)
{
    Log("=== Loading frame info %d (size: %d  checksum: %08x).\n", state.frame, state.state_size, state.checksum);
    RB_ASSERT(state.state && state.state_size);
    _listener->LoadGameState(state.state, state.state_size, state.extra, state.extra_size);
    _framecount = state.frame;
    _last_saved_frame = state.frame;
}

// Loads the state only; unlike RollBackTo, it neither resets predictions nor replays frames.
void Sync::RestoreFrame(int32_t frame)
{
    const SavedFrame& state = _saved_frames[Slot(frame)];
    RB_ASSERT(state.frame == frame);
    LoadFrame(state);
}

void Sync::RollBackTo(int32_t seek_to)
{
    int32_t framecount = _framecount;
    Log("Reset from: %d, to: %d. Now catching up one frame at the time!\n", _framecount, seek_to);
    // Taken before LoadFrame, which moves _framecount back. From frame 10 to 7 the count is 3, and
    // frames 7, 8 and 9 run again.
    int32_t count = _framecount - seek_to;
    _rollback_frames += static_cast<uint32_t>(std::max(count, 0));
    _in_rollback = true;

    const SavedFrame& state = _saved_frames[Slot(seek_to)];
    RB_ASSERT(state.frame == seek_to);
    LoadFrame(state);
    RB_ASSERT(_framecount == seek_to);

    for (InputQueue& queue : _input_queues)
        queue.ResetPrediction(_framecount);

    _reset_on_frame = -1;
    for (int32_t i = 0; i < count; i++) {
        _listener->AdvanceFrame();
        // A reset made by SyncOnFrame during the replay ends it early, since the inputs of the
        // frames after it have been discarded.
        if (_reset_on_frame != -1) {
            RB_ASSERT(_reset_on_frame == _framecount - 1);
            break;
        }
    }
    RB_ASSERT(_framecount <= framecount);
    _in_rollback = false;
    Log("---\n");
}

void Sync::CheckPredictions()
{
    int32_t first = -1;
    for (size_t i = 0; i < _input_queues.size(); i++) {
        int32_t incorrect = _input_queues[i].GetFirstIncorrectFrame();
        Log("considering incorrect frame %d reported by queue %d.\n", incorrect, static_cast<int>(i));
        if (incorrect != -1 && (first == -1 || incorrect < first))
            first = incorrect;
    }
    if (first == -1 && _rerun_frame == -1) {
        Log("prediction ok.  proceeding.\n");
        return;
    }
    Log("rerunning frame. first_incorrect: %d, _rerun_frame: %d.\n", first, _rerun_frame);
    // Both causes are served by one replay from the earlier frame: a wrong prediction at 9 and a
    // rerun wanted at 10 give 9.
    int32_t seek_to = first == -1 ? _rerun_frame : _rerun_frame == -1 ? first : std::min(first, _rerun_frame);
    // Cleared before the replay, because SyncOnFrame may ask for another rerun while it runs.
    _rerun_frame = -1;
    RollBackTo(seek_to);
}

bool Sync::SyncOnFrame(bool reset, const std::vector<bool>& player_is_active)
{
    int32_t minimum = MinConfirmedFrame(player_is_active);
    Log("SyncOnFrame _framecount: %d, min_confirmed_frame: %d.\n", _framecount, minimum);
    if (minimum != -1 && minimum < _framecount) {
        // Keeps the first frame that failed to sync; CheckPredictions goes back to it, so the game
        // reaches this point again.
        if (_rerun_frame == -1)
            _rerun_frame = _framecount;
        return false;
    }
    Log("SyncOnFrame sync succeeded!.\n");
    if (!reset)
        return true;
    _reset_on_frame = _framecount;
    _confirmed_frame = _framecount;
    // The new generation starts with the next frame: a reset on frame 20 makes it 21, and remote
    // inputs marked lower are dropped.
    _generation = _framecount + 1;
    for (InputQueue& queue : _input_queues) {
        queue.DiscardInputs(_generation, _generation);
        queue.ResetPrediction(_framecount);
    }
    return true;
}

bool Sync::GetChecksum(int32_t frame, uint32_t* checksum) const
{
    if (frame < 0)
        return false;
    const SavedFrame& saved = _saved_frames[Slot(frame)];
    // The slot may hold another frame by now, or none yet. A replay saves the frame again, so its
    // checksum can change until its inputs are confirmed.
    if (saved.frame != frame)
        return false;
    *checksum = saved.checksum;
    return true;
}

void Sync::SetFrameDelay(int queue, int32_t frames)
{
    InputQueue& q = _input_queues[static_cast<size_t>(queue)];
    // A negative delay turns adaptive mode on; zero or more turns it off.
    q.SetAdaptive(frames < 0);
    q.SetFrameDelay(frames);
}

void Sync::AdjustFrameDelay(int queue, int32_t frames)
{
    _input_queues[static_cast<size_t>(queue)].AdjustFrameDelay(frames);
}

int32_t Sync::GetFrameDelay(int queue) const
{
    return _input_queues[static_cast<size_t>(queue)].GetFrameDelay();
}
