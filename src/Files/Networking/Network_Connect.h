#pragma once
// A script's client connect: the connect procedure, the three-message connect handshake by which
// both ends prove that they speak the engine's protocol, and the per-frame connection watch.

#include <cstdint>

struct kkSocket;

// Connects a client socket to host:port (a WebSocket URL for the ws and wss kinds); runs the
// handshake when asked. 0 on success or when the connect goes on in the background.
int32_t kkSocket_Connect(kkSocket* socket, const char* addressOrUrl, int32_t port, bool handshake);
// The per-frame watch of background connects, WebSocket connects and handshakes.
void kkSocket_CheckConnection(kkSocket* socket);
// One run of the client handshake: 0 failed, 1 still running, 2 completed.
uint32_t kkSocket_ProcessHandshake(kkSocket* socket);
// A connect, WebSocket connect or handshake is outstanding.
bool kkSocket_Connecting(const kkSocket* socket);
