/*
 * Starts, drives and ends a rollback session through a SessionHandle owned by the caller. The
 * start functions check the input size, build the back end that fits the kind of session and hand
 * it to Install, which makes it the handle's only one. The per-frame calls then go through
 * RB_FORWARD to that back end, while Rollback_Idle polls it and refreshes the handle's statistics.
 * Rollback_CreateSessionHandle has to run before the first start, because Install deletes whatever
 * pointer it finds in the handle.
 */
#include "multiplayer/lib/session.h"

#include "multiplayer/lib/backends/local.h"
#include "multiplayer/lib/backends/p2p.h"
#include "multiplayer/lib/backends/spectator.h"
#include "multiplayer/lib/game_input.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <regex>

namespace {
// The inputs of all players for one frame must fit together in a single GameInput, so the limit is
// on the product, not on one player's size.
bool ValidInputSize(int32_t players, int32_t inputSize)
{
    return inputSize >= 1 && players >= 1 && players <= GAMEINPUT_MAX_PLAYERS &&
           players * inputSize <= GameInput::MaxBytes;
}

// A new session replaces the old one: its back end, with its socket, is freed first.
uint32_t Install(SessionHandle* handle, Backend* backend)
{
    // On the first start the pointer is null and delete does nothing.
    delete handle->backend;
    handle->backend = backend;
    return ROLLBACK_OK;
}
} // namespace

// Cuts text that is too long and still ends it with a zero: with a width of 4, "abcdef" becomes
// "abc". Null is copied as an empty string.
void Rollback_CopyText(char* to, int width, const char* from)
{
    std::snprintf(to, static_cast<size_t>(width), "%s", from ? from : "");
}

// Overwrites the pointer without freeing it, so this is for a handle that holds no session.
void Rollback_CreateSessionHandle(SessionHandle* handle)
{
    handle->backend = nullptr;
    handle->stats = SessionStats{};
}

// A refused request returns before Install, so a session already in the handle keeps running. The
// manualStart and playerPrefs flags reach only the single-player back end, and sessionId only the
// networked one.
uint32_t Rollback_StartSession(SessionHandle* handle, SessionListener* listener, const char* game, int32_t numPlayers,
                               int32_t inputSize, uint16_t localPort, uint64_t sessionId, bool manualStart,
                               bool playerPrefs)
{
    if (!ValidInputSize(numPlayers, inputSize))
        return ROLLBACK_INVALID_REQUEST;
    if (numPlayers == 1)
        return Install(handle, new SinglePlayerBackend(listener, manualStart, playerPrefs));
    return Install(handle, new Peer2PeerBackend(listener, game, localPort, numPlayers, inputSize, sessionId));
}

uint32_t Rollback_StartRelaySession(SessionHandle* handle, SessionListener* listener, const char* game,
                                    int32_t inputSize, uint32_t localId, const char* relayAddress, uint16_t relayPort,
                                    uint64_t sessionId, const char* userToken, bool manualStart, bool playerPrefs)
{
    // No player count is passed in here, so the size must fit even for UDP_MSG_MAX_PLAYERS
    // players.
    if (!ValidInputSize(1, inputSize) || inputSize * UDP_MSG_MAX_PLAYERS > GameInput::MaxBytes)
        return ROLLBACK_INVALID_REQUEST;
    Install(handle, new Peer2PeerBackend(listener, game, inputSize, localId, relayAddress, relayPort, sessionId,
                                         manualStart, playerPrefs));
    // The back end is already in the handle by now and stays there whatever code the token call
    // returns.
    return handle->backend->SetUserToken(userToken);
}

uint32_t Rollback_StartSpectating(SessionHandle* handle, SessionListener* listener, const char* game,
                                  int32_t numPlayers, int32_t inputSize, uint16_t localPort, const char* hostAddress,
                                  uint16_t hostPort)
{
    if (!ValidInputSize(numPlayers, inputSize))
        return ROLLBACK_INVALID_REQUEST;
    return Install(handle,
                   new SpectatorBackend(listener, game, localPort, numPlayers, inputSize, hostAddress, hostPort));
}

uint32_t Rollback_StartSyncTest(SessionHandle* handle, SessionListener* listener, const char* game, int32_t numPlayers,
                                int32_t inputSize, bool manualStart, bool playerPrefs)
{
    if (!ValidInputSize(numPlayers, inputSize))
        return ROLLBACK_INVALID_REQUEST;
    return Install(handle, new SyncTestBackend(listener, game, numPlayers, inputSize, manualStart, playerPrefs));
}

// Returns from the function that uses it, on both paths, so nothing written after it would run.
// The arguments are evaluated only once a back end is known to exist.
#define RB_FORWARD(call)                                                                                               \
    do {                                                                                                               \
        if (!handle || !handle->backend)                                                                               \
            return ROLLBACK_NO_SESSION;                                                                                \
        return handle->backend->call;                                                                                  \
    } while (0)

uint32_t Rollback_AddPlayer(SessionHandle* handle, const SessionPlayer& player, uint32_t* playerHandle)
{
    RB_FORWARD(AddPlayer(player, playerHandle));
}

uint32_t Rollback_AddLocalInput(SessionHandle* handle, uint32_t player, const void* bytes, int32_t size)
{
    RB_FORWARD(AddLocalInput(player, bytes, size));
}

uint32_t Rollback_GetFrameInputs(SessionHandle* handle, void* bytes, int32_t size, uint32_t* disconnectedMask)
{
    RB_FORWARD(GetFrameInputs(bytes, size, disconnectedMask));
}

uint32_t Rollback_EndFrame(SessionHandle* handle)
{
    RB_FORWARD(EndFrame());
}

uint32_t Rollback_Idle(SessionHandle* handle)
{
    if (!handle || !handle->backend)
        return ROLLBACK_NO_SESSION;
    uint32_t code = handle->backend->Poll();
    // Looked up again because the back end may be gone after Poll: Rollback_CloseSession sets the
    // pointer to null.
    if (handle->backend)
        handle->backend->UpdateSessionStats(&handle->stats);
    return code;
}

uint32_t Rollback_SetFrameDelay(SessionHandle* handle, uint32_t player, int32_t frames)
{
    RB_FORWARD(SetFrameDelay(player, frames));
}

uint32_t Rollback_SyncOnFrame(SessionHandle* handle, uint8_t reset)
{
    RB_FORWARD(SyncOnFrame(reset));
}

uint32_t Rollback_SetRandomInput(SessionHandle* handle, uint8_t on)
{
    RB_FORWARD(SetRandomInput(on));
}

uint32_t Rollback_StartGame(SessionHandle* handle)
{
    RB_FORWARD(StartGame());
}

uint32_t Rollback_SendPlayerPrefs(SessionHandle* handle, const void* bytes, uint32_t length)
{
    RB_FORWARD(SendPlayerPrefs(bytes, length));
}

uint32_t Rollback_SendPlayerPrefsFor(SessionHandle* handle, const void* bytes, uint32_t length, uint32_t player)
{
    RB_FORWARD(SendPlayerPrefsFor(bytes, length, player));
}

int32_t Rollback_GetConfirmedFrame(SessionHandle* handle)
{
    // The result is a frame number here, so a missing session is reported as -1 and not as a
    // ROLLBACK_ code.
    if (!handle || !handle->backend)
        return -1;
    return handle->backend->GetConfirmedFrame();
}

uint32_t Rollback_CloseSession(SessionHandle* handle)
{
    if (!handle || !handle->backend)
        return ROLLBACK_NO_SESSION;
    delete handle->backend;
    handle->backend = nullptr;
    // The statistics of the closed session go with it.
    delete[] handle->stats.peers;
    // Clearing the statistics also drops the freed peers pointer, so that a later close cannot
    // free the array twice.
    handle->stats = SessionStats{};
    return ROLLBACK_OK;
}

void Rollback_DeleteBackend(SessionHandle* handle)
{
    if (handle && handle->backend)
        delete handle->backend;
}

// The pattern fixes the length and the character set but not where the dashes stand; the byte
// count further down settles the rest. The token is written only on success.
bool Rollback_ParseUserToken(const char* text, uint8_t token[16])
{
    static const std::regex pattern("^[A-Fa-f0-9-]{36}$");
    if (!text || !std::regex_match(text, pattern)) {
        std::printf("User token should be a valid UUID string. Uuid contains wrong symbols or has invalid length: %s\n",
                    text ? text : "");
        return false;
    }
    // Even 36 digits without a dash give only 18 bytes, so this cannot overrun.
    uint8_t bytes[36];
    int count = 0;
    int digits = 0;
    int high = 0;
    for (const char* c = text; *c; c++) {
        if (*c == '-')
            continue;
        // Digits pair up high half first: "a7" gives 10, then 7, and is stored as 10 << 4 | 7 =
        // 0xa7.
        int value = std::isdigit(static_cast<unsigned char>(*c)) ? *c - '0' : (std::tolower(*c) - 'a' + 10);
        if (digits++ % 2 == 0) {
            high = value;
        } else {
            bytes[count++] = static_cast<uint8_t>(high << 4 | value);
        }
    }
    // 32 digits make 16 bytes, and so do 33, whose last digit is left unpaired and ignored; 31 or
    // 34 digits are refused.
    if (count != 16) {
        std::printf("User token should be a valid UUID string. Wrong format: %s\n", text);
        return false;
    }
    std::memcpy(token, bytes, 16);
    return true;
}
