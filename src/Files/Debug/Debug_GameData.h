#pragma once
// The game data packet (command 2: code entries, objects, scripts, functions and variable names,
// room code, timelines) and the debug-information reply (command 21).

class IBuffer;
struct kkSocket;

constexpr unsigned DEBUG_PROTOCOL_VERSION = 17;

void Debug_SendGameData(kkSocket* connection, IBuffer* writeBuffer);
void Debug_SendKKDebug(kkSocket* connection, IBuffer* writeBuffer);
// Section writers: each appends its section without its tag.
void Debug_WriteObjects(IBuffer* writeBuffer);
void Debug_WriteScripts(IBuffer* writeBuffer);
void Debug_WriteFunctionNames(IBuffer* writeBuffer);
void Debug_WriteRoomCode(IBuffer* writeBuffer);
