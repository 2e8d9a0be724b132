#pragma once
// Everything the rollback glue knows about the current rollback game, in one process-wide record,
// and the reset that the rollback frame runs once a game has been left or has ended.

#include "Files/Code/Code_Value.h"
#include "multiplayer/lib/types.h"
#include "Platform/Random.h"

#include <cstdint>
#include <map>
#include <string>

class KKObjectBase;

enum RollbackSessionKind : int32_t {
    ROLLBACK_SINGLE_PLAYER = 0,
    ROLLBACK_SYNC_TEST = 1,
    ROLLBACK_MULTIPLAYER = 2,
    ROLLBACK_NO_GAME = 3,
};

struct RollbackPrefsRecord {
    uint32_t length = 0;
    uint8_t present = 0;
    uint8_t data[ROLLBACK_MAX_PREFS] = {};
};

struct RollbackPlayerInfo {
    std::string name;
    std::string avatarUrl;
    int32_t avatarSprite = -1;
    bool guest = false;
    std::string userId;
};

struct RollbackState {
    int32_t sessionKind = ROLLBACK_NO_GAME;
    // A game exists: the frame loop runs the rollback frame in place of its own until a reset.
    bool drivesFrames = false;
    bool created = false;
    bool ended = false;
    bool connected = false;
    bool running = false;
    int32_t numPlayers = 0;
    int32_t localPlayer = -1;
    int32_t frameDelay = -1;
    uint32_t randomSeed = 0;
    int32_t playerObject = -1;
    std::string playerLayerName;
    bool displayEvents = true;
    bool useRandomInput = true;
    bool manualStart = false;
    bool usePlayerPrefs = false;
    RollbackPrefsRecord localPrefs;
    std::map<int32_t, int32_t> playerInstances;
    std::map<int32_t, RollbackPlayerInfo> playerInfos;
    std::map<int32_t, RollbackPrefsRecord> remotePrefs;
    int64_t currentFrame = 0;
    int64_t eventId = 0;
    KKObjectBase* eventParam = nullptr; // kept alive through the global object container
    RandomSavedState drawRandomState{};
    int64_t waitUntil = 0;
    SessionHandle* session = nullptr;
};

extern RollbackState g_Rollback;

// The event struct that rollback_event_param answers; the previous one is let go.
void Rollback_SetEventParam(KKObjectBase* object);
// Back to the initial values but for the fields a reset keeps; the session is destroyed.
void Rollback_ResetState();
// A run-time error met inside a session call (the state save), raised once the call has returned.
void Rollback_SetPendingError(const std::string& text);
void Rollback_RaisePendingError();
