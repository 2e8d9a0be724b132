/*
 * Lets a game run a rollback session through one SessionHandle. The handle is set up once, a start
 * call puts a back end in it, the per-frame calls work on that back end, and Rollback_CloseSession
 * frees it. Without a back end, the forwarding calls return ROLLBACK_NO_SESSION.
 */
#pragma once
// The public entry points of the session library: each forwards to the handle's back end.

#include "multiplayer/lib/types.h"

void Rollback_CreateSessionHandle(SessionHandle* handle);
// One player gets a local back end without networking; more players get a peer-to-peer one.
uint32_t Rollback_StartSession(SessionHandle* handle, SessionListener* listener, const char* game, int32_t numPlayers,
                               int32_t inputSize, uint16_t localPort, uint64_t sessionId, bool manualStart,
                               bool playerPrefs);
uint32_t Rollback_StartRelaySession(SessionHandle* handle, SessionListener* listener, const char* game,
                                    int32_t inputSize, uint32_t localId, const char* relayAddress, uint16_t relayPort,
                                    uint64_t sessionId, const char* userToken, bool manualStart, bool playerPrefs);
uint32_t Rollback_StartSpectating(SessionHandle* handle, SessionListener* listener, const char* game,
                                  int32_t numPlayers, int32_t inputSize, uint16_t localPort, const char* hostAddress,
                                  uint16_t hostPort);
uint32_t Rollback_StartSyncTest(SessionHandle* handle, SessionListener* listener, const char* game, int32_t numPlayers,
                                int32_t inputSize, bool manualStart, bool playerPrefs);
uint32_t Rollback_AddPlayer(SessionHandle* handle, const SessionPlayer& player, uint32_t* playerHandle);
uint32_t Rollback_AddLocalInput(SessionHandle* handle, uint32_t player, const void* bytes, int32_t size);
// The buffer must hold the input size times the number of players.
uint32_t Rollback_GetFrameInputs(SessionHandle* handle, void* bytes, int32_t size, uint32_t* disconnectedMask);
uint32_t Rollback_EndFrame(SessionHandle* handle);
// Besides polling, this refreshes the handle's statistics, so they are only as recent as the last
// call.
uint32_t Rollback_Idle(SessionHandle* handle);
// A negative number of frames selects adaptive delay where the back end passes it to
// Sync::SetFrameDelay.
uint32_t Rollback_SetFrameDelay(SessionHandle* handle, uint32_t player, int32_t frames);
uint32_t Rollback_SyncOnFrame(SessionHandle* handle, uint8_t reset);
uint32_t Rollback_SetRandomInput(SessionHandle* handle, uint8_t on);
uint32_t Rollback_StartGame(SessionHandle* handle);
uint32_t Rollback_SendPlayerPrefs(SessionHandle* handle, const void* bytes, uint32_t length);
uint32_t Rollback_SendPlayerPrefsFor(SessionHandle* handle, const void* bytes, uint32_t length, uint32_t player);
// Gives -1 when there is no session.
int32_t Rollback_GetConfirmedFrame(SessionHandle* handle);
// Also frees the peer statistics, so pointers taken from the handle's stats end here.
uint32_t Rollback_CloseSession(SessionHandle* handle);
void Rollback_DeleteBackend(SessionHandle* handle);

// A user token: 32 (or 33) hexadecimal digits in UUID form; 16 bytes in reading order.
bool Rollback_ParseUserToken(const char* text, uint8_t token[16]);
