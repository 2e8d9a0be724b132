/*
 * Declares the script-facing entry points for setting up, running and querying a rollback game,
 * plus one initialiser for the variables. The built-ins all share one signature: the answer is
 * written through result, self and other are the calling instances, and args holds argc values.
 */
#pragma once
// The rollback built-ins ("rollback_create_game", "rollback_get_input", ...) and the six read-only
// rollback variables, whose getters the rollback layer installs on the rows the variable table keeps
// for them.

#include <cstdint>

// Forward declarations are enough, since the signatures below take only pointers. Code that reads
// an argument or writes the result needs the full types.
struct RValue;
class CInstance;

void F_RollbackUseManualStart(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_RollbackChat(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_RollbackUsePlayerPrefs(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_RollbackSetPlayerPrefs(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_RollbackGetPlayerPrefs(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_RollbackDefinePlayer(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Input definitions fix the size of the input record, and the input buffers are sized from it when
// the game starts, so a definition belongs before that point.
void F_RollbackDefineInput(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_RollbackDefineMockInput(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_RollbackDefineInputFrameDelay(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_RollbackCreateGame(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_RollbackJoinGame(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_RollbackStartGame(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_RollbackLeaveGame(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_RollbackGetInput(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_RollbackGetInfo(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_RollbackUseRandomInput(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_RollbackDisplayEvents(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_RollbackSyncOnFrame(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// Takes nothing and returns nothing, so a caller gets no sign of success or failure from it.
void InitRollbackVariables();
