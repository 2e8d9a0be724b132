/*
 * Sets the contract between a game and a rollback session, with almost no logic beyond the default
 * answers in Backend. Calls go down through a Backend, which answers with result codes, and come
 * back up through the SessionListener, which saves, loads and advances the game and receives each
 * SessionEvent. SessionConfig carries that listener together with the sizes a session works with;
 * Sync is initialised from the same record. Frame numbers use -1 for no frame.
 */
#pragma once
// The session library's outer surface: the records that cross it, the result codes, the listener
// through which the library drives the game, and the abstract back end every session kind implements.

#include <cstdint>

// At these limits one frame's inputs for a full game take 4 * 8 = 32 bytes.
constexpr int GAMEINPUT_MAX_BYTES = 8;
constexpr int GAMEINPUT_MAX_PLAYERS = 4;
constexpr int UDP_MSG_MAX_PLAYERS = 4;
constexpr int ROLLBACK_MAX_SPECTATORS = 32;
constexpr int ROLLBACK_MAX_PREFS = 800;

// Zero is the one success value, so a plain non-zero test finds a failure. The enum is unscoped
// over uint32_t, which lets Backend methods return its values without a cast. The values have gaps
// at 2 and 8, so each is written out.
enum RollbackResult : uint32_t {
    ROLLBACK_OK = 0,
    ROLLBACK_NO_SESSION = 1,
    ROLLBACK_PLAYER_OUT_OF_RANGE = 3,
    ROLLBACK_PREDICTION_BARRIER = 4,
    ROLLBACK_UNSUPPORTED = 5,
    ROLLBACK_NOT_SYNCHRONIZED = 6,
    ROLLBACK_IN_ROLLBACK = 7,
    ROLLBACK_PLAYER_DISCONNECTED = 9,
    ROLLBACK_TOO_MANY_SPECTATORS = 10,
    ROLLBACK_INVALID_REQUEST = 11,
    ROLLBACK_SYNC_NOT_POSSIBLE = 12,
    ROLLBACK_INVALID_TOKEN = 13,
    ROLLBACK_PREFS_TOO_LONG = 14,
    // Reads as -1 if the result is held in a signed 32-bit integer.
    ROLLBACK_FRAME_OVERWRITTEN = 0xFFFFFFFFu,
};

enum RollbackEventCode : int32_t {
    EV_CONNECTED_TO_PEER = 1000,
    EV_SYNCHRONIZING_WITH_PEER = 1001,
    EV_SYNCHRONIZED_WITH_PEER = 1002,
    EV_RUNNING = 1003,
    EV_DISCONNECTED_FROM_PEER = 1004,
    EV_TIMESYNC = 1005,
    EV_CONNECTION_INTERRUPTED = 1006,
    EV_CONNECTION_RESUMED = 1007,
    EV_GAME_FULL = 1008,
    EV_PLAYER_ASSIGNED = 1009,
    EV_CONNECTION_REJECTED = 1010,
    EV_UNSUPPORTED_PROTOCOL = 1011,
    EV_GAME_ENDED = 1012,
    EV_CHAT = 1013,
    EV_PLAYER_PREFS = 1014,
    EV_HIGH_LATENCY = 1015,
};

// A tagged union: code tells which member of u is meaningful, so check it before reading. The
// members share storage, and prefs, at 4 + 4 + 800 bytes, sets the size of every event, even one
// that carries a single player number.
struct SessionEvent {
    int32_t code = 0;
    union {
        struct {
            int32_t player;
        } connected, synchronized, disconnected, resumed;
        struct {
            int32_t player, count, total;
        } synchronizing;
        struct {
            int32_t frames_ahead;
        } timesync;
        struct {
            int32_t player, disconnect_timeout;
        } interrupted;
        struct {
            int32_t player, num_players;
        } assigned;
        struct {
            uint8_t reason;
            char text[256];
        } unsupported;
        struct {
            char text[256];
        } ended;
        struct {
            int32_t from, to;
            char text[128];
        } chat;
        struct {
            int32_t player, length;
            uint8_t data[ROLLBACK_MAX_PREFS];
        } prefs;
    } u{};
};

enum SessionPlayerKind : uint32_t { PLAYER_LOCAL = 0, PLAYER_REMOTE = 1, PLAYER_SPECTATOR = 2 };

struct SessionPlayer {
    uint32_t kind = PLAYER_LOCAL;
    int32_t player_number = 0;
    uint32_t address = 0; // network byte order
    uint16_t port = 0;    // host byte order
};

struct PeerStats {
    uint32_t local_frame_advantage;
    uint32_t remote_frame_advantage;
    uint32_t rtt;
};

// Has no member initialisers, so a plain local starts with indeterminate values, peers included;
// SessionHandle gets zeros and a null peers by writing stats{}.
struct SessionStats {
    uint32_t kbps_sent;
    uint32_t kbps_received;
    uint32_t packets_sent_per_second;
    uint32_t packets_received_per_second;
    uint32_t frames_per_second;
    uint32_t rollback_frames;
    uint32_t local_frame_delay;
    uint32_t wait_frames;
    int32_t peer_count;
    uint32_t state_bytes;
    uint32_t state_instances;
    PeerStats* peers;
};

struct EndpointStats {
    int32_t send_queue_len;
    int32_t recv_queue_len;
    int32_t ping;
    int32_t kbps_sent;
    int32_t local_frame_advantage;
    int32_t remote_frame_advantage;
};

class SessionListener {
public:
    // The state comes back as two buffers with their lengths, the same four values a
    // Sync::SavedFrame keeps, and LoadGameState takes them in the same order. FreeBuffer is the
    // way to give a buffer back, as the library cannot know how the game allocated it.
    virtual bool SaveGameState(unsigned char** buffer, int* len, unsigned char** extra, int* extraLen) = 0;
    virtual bool LoadGameState(unsigned char* buffer, int len, unsigned char* extra, int extraLen) = 0;
    virtual bool LogGameState(const char* filename, unsigned char* buffer, int len) = 0;
    virtual bool CompareGameStates(unsigned char* a, int lenA, unsigned char* b, int lenB) = 0;
    virtual void FreeBuffer(void* buffer) = 0;
    virtual bool AdvanceFrame() = 0;
    virtual bool OnEvent(SessionEvent* event) = 0;
    virtual bool AvatarsReady() = 0;
    virtual ~SessionListener() = default;
};

struct SessionConfig {
    SessionListener* listener = nullptr;
    // Equals Sync::MAX_PREDICTION_FRAMES, from which the ring of saved states is sized at 8 + 2 =
    // 10.
    int32_t num_prediction_frames = 8;
    int32_t num_players = 0;
    int32_t input_size = 0;
};

// A session kind must supply AddPlayer, AddLocalInput and GetFrameInputs; the rest have defaults.
// Mark overrides with override: a signature that differs slightly would otherwise leave the
// default answering without a compile error.
class Backend {
public:
    virtual ~Backend() = default;
    virtual uint32_t Poll() { return ROLLBACK_OK; }
    virtual uint32_t AddPlayer(const SessionPlayer& player, uint32_t* handle) = 0;
    virtual uint32_t AddLocalInput(uint32_t handle, const void* bytes, int32_t size) = 0;
    virtual uint32_t GetFrameInputs(void* bytes, int32_t size, uint32_t* disconnectedMask) = 0;
    virtual uint32_t EndFrame() { return ROLLBACK_OK; }
    virtual uint32_t DisconnectPlayer(uint32_t) { return ROLLBACK_OK; }
    // Reports success without writing to the array, so a caller should clear it first.
    virtual uint32_t GetNetworkStats(EndpointStats*, int32_t) { return ROLLBACK_OK; }
    virtual uint32_t SetFrameDelay(uint32_t, int32_t) { return ROLLBACK_UNSUPPORTED; }
    virtual uint32_t SetDisconnectTimeout(uint32_t) { return ROLLBACK_UNSUPPORTED; }
    virtual uint32_t SetDisconnectNotifyStart(uint32_t) { return ROLLBACK_UNSUPPORTED; }
    virtual uint32_t SetChecksumReports(uint8_t) { return ROLLBACK_UNSUPPORTED; }
    virtual uint32_t SetRandomInput(uint8_t) { return ROLLBACK_UNSUPPORTED; }
    virtual uint32_t SyncOnFrame(uint8_t) { return ROLLBACK_UNSUPPORTED; }
    virtual uint32_t StartGame() { return ROLLBACK_UNSUPPORTED; }
    virtual uint32_t SendChat(const char*, uint32_t) { return ROLLBACK_UNSUPPORTED; }
    virtual uint32_t SendPlayerPrefsFor(const void*, uint32_t, uint32_t) { return ROLLBACK_UNSUPPORTED; }
    virtual uint32_t SendPlayerPrefs(const void*, uint32_t) { return ROLLBACK_UNSUPPORTED; }
    virtual uint32_t SetUserToken(const char*) { return ROLLBACK_UNSUPPORTED; }
    virtual int32_t GetConfirmedFrame() { return -1; }
    virtual void UpdateSessionStats(SessionStats*) {}
};

// Has no destructor, so destroying the handle leaves backend alive; whoever owns it must delete
// it, which the virtual destructor of Backend allows through this pointer.
struct SessionHandle {
    Backend* backend = nullptr;
    SessionStats stats{};
};

// Fills the events' fixed-width text fields, always NUL-terminated.
void Rollback_CopyText(char* to, int width, const char* from);
