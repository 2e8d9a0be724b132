#pragma once
// The rollback engine proper: counts frames, keeps one input queue per player, saves the game state
// after every frame into a ring of ten, hands out each frame's inputs, enforces the prediction
// barrier and, when a prediction proves wrong, reloads the first wrong frame and re-simulates.

#include "multiplayer/lib/input_queue.h"
#include "multiplayer/lib/types.h"

#include <vector>

struct ConnectStatus {
    bool disconnected = false;
    int32_t generation = -1;
    int32_t last_frame = -1;
};

uint32_t Sync_Checksum(const void* bytes, int32_t length);

class Sync {
public:
    static constexpr int MAX_PREDICTION_FRAMES = 8;
    static constexpr int SAVED_FRAMES = MAX_PREDICTION_FRAMES + 2;

    struct SavedFrame {
        unsigned char* state = nullptr;
        int32_t state_size = 0;
        unsigned char* extra = nullptr;
        int32_t extra_size = 0;
        int32_t frame = -1;
        uint32_t checksum = 0;
    };

    explicit Sync(ConnectStatus* connectStatus) : _local_connect_status(connectStatus) {}
    ~Sync();
    Sync(const Sync&) = delete;
    Sync& operator=(const Sync&) = delete;

    void Init(const SessionConfig& config);
    std::vector<GameInput> PushLocalInput(int queue, GameInput input, const std::vector<bool>& player_is_active,
                                          uint32_t* code);
    void PushRemoteInput(int queue, const GameInput& input);
    uint32_t ReadFrameInputs(void* bytes, int32_t size);
    uint32_t ReadConfirmedInputs(void* bytes, int32_t size, int32_t frame);
    void NextFrame();
    void SaveFrame();
    void RestoreFrame(int32_t frame);
    void RollBackTo(int32_t seek_to);
    void CheckPredictions();
    bool SyncOnFrame(bool reset, const std::vector<bool>& player_is_active);
    // With `strict`, an active player with no input yet holds the answer at -1.
    int32_t MinConfirmedFrame(const std::vector<bool>& player_is_active, bool strict = false);
    bool GetChecksum(int32_t frame, uint32_t* checksum) const;
    // The ring still holds this frame's state.
    bool HasSavedFrame(int32_t frame) const { return frame >= 0 && _saved_frames[Slot(frame)].frame == frame; }
    const SavedFrame& LastSavedFrame() const { return _saved_frames[Slot(_last_saved_frame)]; }
    int32_t LastSavedFrameNumber() const { return _last_saved_frame; }
    void SetConfirmedFrame(int32_t frame) { _confirmed_frame = frame; }
    int32_t GetConfirmedFrame() const { return _confirmed_frame; }
    void SetFrameDelay(int queue, int32_t frames);
    void AdjustFrameDelay(int queue, int32_t frames);
    int32_t GetFrameDelay(int queue) const;
    bool InRollback() const { return _in_rollback; }
    int32_t GetFrameCount() const { return _framecount; }
    uint32_t GetRollbackFrames() const { return _rollback_frames; }
    int32_t GetGeneration() const { return _generation; }
    int32_t NumPlayers() const { return _config.num_players; }

private:
    static int Slot(int32_t frame) { return ((frame % SAVED_FRAMES) + SAVED_FRAMES) % SAVED_FRAMES; }
    void LoadFrame(const SavedFrame& state);

    SessionConfig _config;
    SessionListener* _listener = nullptr;
    SavedFrame _saved_frames[SAVED_FRAMES];
    int32_t _last_saved_frame = -1;
    bool _in_rollback = false;
    int32_t _confirmed_frame = -1;
    int32_t _generation = 0;
    int32_t _reset_on_frame = -1;
    int32_t _rerun_frame = -1;
    int32_t _framecount = 0;
    int32_t _prediction_window = MAX_PREDICTION_FRAMES;
    uint32_t _rollback_frames = 0;
    std::vector<InputQueue> _input_queues;
    ConnectStatus* _local_connect_status;
};
