#pragma once
// The debugger's inspection replies: status, frame state with call stack, instances, structs,
// arrays, ds pages, buffer pages, ds stores and pixels, alone or in a batch.

#include <cstdint>

class DebugRequest;
class IBuffer;
class KKObjectBase;
struct kkSocket;

// Builds and sends the reply packet of an inspection command (or a batch, command 19).
void Debug_Reply(kkSocket* connection, IBuffer* writeBuffer, uint32_t command, DebugRequest& request);
// Writes the reply data of one inspection sub-command; unknown sub-commands write nothing.
void Debug_ReadCommand(uint32_t subCommand, IBuffer* writeBuffer, DebugRequest& request);
// An instance's id as its "id" variable reports it (0 when the variable is not there).
int32_t Debug_InstanceId(KKObjectBase* instance);
// True when the address is an object of the object table (arrays included) that is still live.
bool Debug_IsLiveObject(uint64_t address);
// The id limit below which instance variables are sent by id (set by the game data packet).
extern int32_t g_DebugVariableIdLimit;
