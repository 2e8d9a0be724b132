/*
 * Runs a rollback session inside one process. The shared base answers start, chat and preferences
 * by calling the listener directly, and input is refused until Poll has reported the session as
 * running. The single player collects input bits and clears them at the end of each frame. The
 * sync test normally lets a frame finish, steps back to the last verified one, has the listener
 * run it again with the same inputs and compares the two checksums.
 */
#include "multiplayer/lib/backends/local.h"

#include "multiplayer/lib/log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

LocalBackend::LocalBackend(SessionListener* listener, int32_t numPlayers, bool manualStart, bool playerPrefs)
    : _listener(listener), _num_players(numPlayers), _manual_start(manualStart), _player_prefs(playerPrefs)
{
}

uint32_t LocalBackend::Poll()
{
    // With either flag set, EV_RUNNING is held back until StartGame has been accepted; with
    // neither, the first Poll sends it. _running makes sure it is sent once.
    bool waiting = (_manual_start || _player_prefs) && !_game_started;
    if (!_running && !waiting) {
        SessionEvent info;
        info.code = EV_RUNNING;
        _listener->OnEvent(&info);
        _running = true;
    }
    return ROLLBACK_OK;
}

uint32_t LocalBackend::AddPlayer(const SessionPlayer& player, uint32_t* handle)
{
    // Player numbers count from 1 and handles from 0, so player 2 gets handle 1.
    if (player.player_number < 1 || player.player_number > _num_players)
        return ROLLBACK_PLAYER_OUT_OF_RANGE;
    if (handle)
        *handle = static_cast<uint32_t>(player.player_number - 1);
    return ROLLBACK_OK;
}

uint32_t LocalBackend::StartGame()
{
    if (_player_prefs && !_prefs_sent)
        return ROLLBACK_INVALID_REQUEST;
    _game_started = true;
    return ROLLBACK_OK;
}

uint32_t LocalBackend::SendChat(const char* text, uint32_t to)
{
    SessionEvent info;
    info.code = EV_CHAT;
    info.u.chat.from = 0;
    info.u.chat.to = static_cast<int32_t>(to);
    Rollback_CopyText(info.u.chat.text, 128, text);
    _listener->OnEvent(&info);
    return ROLLBACK_OK;
}

uint32_t LocalBackend::SendPlayerPrefs(const void* bytes, uint32_t length)
{
    return SendPrefsAs(bytes, length, 0);
}

uint32_t LocalBackend::SendPrefsAs(const void* bytes, uint32_t length, int32_t player)
{
    // Preferences are taken only before the session runs, and StartGame refuses to go on until one
    // set has passed through here.
    if (!_player_prefs || _running)
        return ROLLBACK_INVALID_REQUEST;
    if (length > ROLLBACK_MAX_PREFS)
        return ROLLBACK_PREFS_TOO_LONG;
    SessionEvent info;
    info.code = EV_PLAYER_PREFS;
    info.u.prefs.player = player;
    info.u.prefs.length = static_cast<int32_t>(length);
    std::memcpy(info.u.prefs.data, bytes, length);
    _listener->OnEvent(&info);
    _prefs_sent = true;
    return ROLLBACK_OK;
}

SinglePlayerBackend::SinglePlayerBackend(SessionListener* listener, bool manualStart, bool playerPrefs)
    : LocalBackend(listener, 1, manualStart, playerPrefs)
{
}

uint32_t SinglePlayerBackend::AddLocalInput(uint32_t, const void* bytes, int32_t size)
{
    if (!_running)
        return ROLLBACK_NOT_SYNCHRONIZED;
    // Several calls within a frame are merged by OR: 0x01 and then 0x04 leave 0x05. Bytes beyond
    // MaxBytes are ignored.
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    for (int32_t i = 0; i < std::min<int32_t>(size, GameInput::MaxBytes); i++)
        _input[i] |= in[i];
    return ROLLBACK_OK;
}

uint32_t SinglePlayerBackend::GetFrameInputs(void* bytes, int32_t size, uint32_t* disconnectedMask)
{
    std::memcpy(bytes, _input, static_cast<size_t>(std::clamp<int32_t>(size, 0, GameInput::MaxBytes)));
    if (disconnectedMask)
        *disconnectedMask = 0;
    return ROLLBACK_OK;
}

uint32_t SinglePlayerBackend::EndFrame()
{
    // _frame starts at -1, so the first finished frame is reported as confirmed frame 0.
    _frame++;
    std::memset(_input, 0, sizeof _input);
    return ROLLBACK_OK;
}

SyncTestBackend::SyncTestBackend(SessionListener* listener, const char*, int32_t numPlayers, int32_t inputSize,
                                 bool manualStart, bool playerPrefs)
    : LocalBackend(listener, numPlayers, manualStart, playerPrefs), _sync(nullptr), _input_size(inputSize)
{
    SessionConfig config;
    config.listener = listener;
    config.num_prediction_frames = Sync::MAX_PREDICTION_FRAMES;
    // Sync gets no players because the inputs live in the lists below; it serves here for the
    // frame count and the saved states.
    config.num_players = 0;
    config.input_size = inputSize;
    _sync.Init(config);
    GameInput zero;
    zero.Init(nullptr, std::clamp<int32_t>(inputSize, 1, GameInput::MaxBytes));
    _current_inputs.assign(static_cast<size_t>(numPlayers), zero);
    _last_inputs = _current_inputs;
    _saved_inputs = _current_inputs;
}

uint32_t SyncTestBackend::AddLocalInput(uint32_t handle, const void* bytes, int32_t size)
{
    if (!_running)
        return ROLLBACK_NOT_SYNCHRONIZED;
    if (static_cast<int32_t>(handle) >= _num_players)
        return ROLLBACK_PLAYER_OUT_OF_RANGE;
    GameInput& input = _current_inputs[handle];
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    for (int32_t i = 0; i < std::min(size, input.size); i++)
        input.bits[i] |= in[i];
    return ROLLBACK_OK;
}

uint32_t SyncTestBackend::GetFrameInputs(void* bytes, int32_t size, uint32_t* disconnectedMask)
{
    // The first pass alone may save frame 0, which no NextFrame has preceded, or draw random
    // input. Player 0 keeps its real input. A re-run must repeat the inputs exactly, so it reads
    // _saved_inputs instead.
    if (!_rollingback) {
        if (_sync.GetFrameCount() == 0)
            _sync.SaveFrame();
        if (_random_input && _num_players >= 2)
            for (int32_t p = 1; p < _num_players; p++)
                for (int32_t i = 0; i < _current_inputs[static_cast<size_t>(p)].size; i++)
                    _current_inputs[static_cast<size_t>(p)].bits[i] = static_cast<uint8_t>(ProcessRandom());
    }
    const std::vector<GameInput>& source = _rollingback ? _saved_inputs : _current_inputs;
    _last_inputs = source;
    uint8_t* out = static_cast<uint8_t*>(bytes);
    for (int32_t p = 0; p < _num_players; p++) {
        // Inputs are packed by player: at 4 bytes each, player 2 starts at byte 8. A player who
        // does not fit whole ends the loop.
        int32_t offset = p * _input_size;
        if (offset + _input_size > size)
            break;
        std::memcpy(out + offset, source[static_cast<size_t>(p)].bits, static_cast<size_t>(_input_size));
    }
    if (disconnectedMask)
        *disconnectedMask = 0;
    return ROLLBACK_OK;
}

uint32_t SyncTestBackend::EndFrame()
{
    int32_t before = _sync.GetFrameCount();
    _sync.NextFrame();
    for (GameInput& input : _current_inputs)
        input.Erase();
    // The EndFrame of a re-run stops here. The outer EndFrame is still inside its AdvanceFrame
    // call and does the comparison, so re-runs do not nest.
    if (_rollingback)
        return ROLLBACK_OK;

    // The result of the first pass is copied, as the re-run saves the same frame again. A null
    // state leaves the buffer empty.
    const Sync::SavedFrame& last = _sync.LastSavedFrame();
    _saved_frame = _sync.GetFrameCount();
    _saved_inputs = _last_inputs;
    _saved_checksum = last.checksum;
    _saved_buffer.assign(last.state, last.state + (last.state ? last.state_size : 0));

    // The frame at the sync point and the one after it count as verified without a re-run. With
    // the initial -1 this covers frame 0, so frame 1 is the first to be run twice.
    if (before == _sync_point || before == _sync_point + 1) {
        _last_verified = _sync.GetFrameCount();
        return ROLLBACK_OK;
    }
    if (_sync.GetFrameCount() <= _last_verified)
        return ROLLBACK_OK;

    // The flag is set before AdvanceFrame so that the nested GetFrameInputs and EndFrame take the
    // re-run path.
    _sync.RestoreFrame(_last_verified);
    _rollingback = true;
    _listener->AdvanceFrame();
    if (_saved_frame != _sync.GetFrameCount())
        std::fprintf(stderr, "Frame number %d does not match saved frame number %d\n", _sync.GetFrameCount(),
                     _saved_frame);
    const Sync::SavedFrame& rerun = _sync.LastSavedFrame();
    if (rerun.checksum != _saved_checksum) {
        _listener->LogGameState("state-original.log", _saved_buffer.data(), static_cast<int>(_saved_buffer.size()));
        _listener->LogGameState("state-rollback.log", rerun.state, rerun.state_size);
        _listener->CompareGameStates(_saved_buffer.data(), static_cast<int>(_saved_buffer.size()), rerun.state,
                                     rerun.state_size);
        std::fprintf(stderr, "Checksum for frame %d does not match saved (%u != %u)\n", _sync.GetFrameCount(),
                     rerun.checksum, _saved_checksum);
    }
    // Moves on after a mismatch too, so each differing frame is reported once.
    _last_verified = _sync.GetFrameCount();
    _rollingback = false;
    return ROLLBACK_OK;
}

uint32_t SyncTestBackend::SetRandomInput(uint8_t on)
{
    _random_input = on != 0;
    return ROLLBACK_OK;
}

uint32_t SyncTestBackend::SyncOnFrame(uint8_t)
{
    _sync_point = _sync.GetFrameCount();
    return ROLLBACK_OK;
}

uint32_t SyncTestBackend::SendPlayerPrefsFor(const void* bytes, uint32_t length, uint32_t player)
{
    return SendPrefsAs(bytes, length, static_cast<int32_t>(player));
}

int32_t SyncTestBackend::GetConfirmedFrame()
{
    // In the first pass of frame 5 the answer is 4, in its re-run 5.
    int32_t frame = _rollingback ? _sync.GetFrameCount() : _sync.GetFrameCount() - 1;
    return std::max(frame, 0);
}
