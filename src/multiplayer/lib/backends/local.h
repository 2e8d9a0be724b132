#pragma once
// The two back ends without a network: a single player whose every input is final at once, and the
// sync test, which re-runs every frame from the previous frame's saved state and compares the
// checksums to prove the game deterministic. Both start running on the first Poll unless they wait
// for StartGame, and answer chat and preferences at once.

#include "multiplayer/lib/game_input.h"
#include "multiplayer/lib/sync.h"
#include "multiplayer/lib/types.h"

#include <vector>

class LocalBackend : public Backend {
public:
    LocalBackend(SessionListener* listener, int32_t numPlayers, bool manualStart, bool playerPrefs);

    uint32_t Poll() override;
    uint32_t AddPlayer(const SessionPlayer& player, uint32_t* handle) override;
    uint32_t StartGame() override;
    uint32_t SendChat(const char* text, uint32_t to) override;
    uint32_t SendPlayerPrefs(const void* bytes, uint32_t length) override;

protected:
    uint32_t SendPrefsAs(const void* bytes, uint32_t length, int32_t player);

    SessionListener* _listener;
    int32_t _num_players;
    bool _running = false;
    bool _manual_start;
    bool _player_prefs;
    bool _prefs_sent = false;
    bool _game_started = false;
};

class SinglePlayerBackend : public LocalBackend {
public:
    SinglePlayerBackend(SessionListener* listener, bool manualStart, bool playerPrefs);

    uint32_t AddLocalInput(uint32_t handle, const void* bytes, int32_t size) override;
    uint32_t GetFrameInputs(void* bytes, int32_t size, uint32_t* disconnectedMask) override;
    uint32_t EndFrame() override;
    uint32_t SyncOnFrame(uint8_t) override { return ROLLBACK_OK; }
    int32_t GetConfirmedFrame() override { return _frame; }

private:
    int32_t _frame = -1;
    uint8_t _input[GameInput::MaxBytes] = {};
};

class SyncTestBackend : public LocalBackend {
public:
    SyncTestBackend(SessionListener* listener, const char* game, int32_t numPlayers, int32_t inputSize,
                    bool manualStart, bool playerPrefs);

    uint32_t AddLocalInput(uint32_t handle, const void* bytes, int32_t size) override;
    uint32_t GetFrameInputs(void* bytes, int32_t size, uint32_t* disconnectedMask) override;
    uint32_t EndFrame() override;
    uint32_t SetRandomInput(uint8_t on) override;
    uint32_t SyncOnFrame(uint8_t) override;
    uint32_t SendPlayerPrefsFor(const void* bytes, uint32_t length, uint32_t player) override;
    int32_t GetConfirmedFrame() override;

private:
    Sync _sync;
    int32_t _input_size;
    int32_t _last_verified = 0;
    int32_t _sync_point = -1;
    bool _rollingback = false;
    bool _random_input = true;
    std::vector<GameInput> _current_inputs;
    std::vector<GameInput> _last_inputs;
    std::vector<GameInput> _saved_inputs;
    int32_t _saved_frame = -1;
    uint32_t _saved_checksum = 0;
    std::vector<unsigned char> _saved_buffer;
};
