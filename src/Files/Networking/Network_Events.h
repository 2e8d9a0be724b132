#pragma once
// The Networking asynchronous events (subtype 68): each a new ds_map queued on the asynchronous
// event queue, delivered by the step's asynchronous pass.

#include <cstddef>
#include <cstdint>

struct kkSocket;

enum NetworkEventType : int32_t {
    NETWORK_EVENT_CONNECT = 1,
    NETWORK_EVENT_DISCONNECT = 2,
    NETWORK_EVENT_DATA = 3,
    NETWORK_EVENT_CONNECT_RESULT = 4,
};

// A server's client connected (type 1) or went away (type 2).
void Network_QueueClientEvent(int32_t type, int32_t serverId, int32_t socketId, uint32_t port, uint32_t otherPort,
                              const char* address);
// One block of received data, in a new buffer; messageType 0 for none, 1 binary, 2 text.
void Network_QueueDataEvent(kkSocket* socket, const uint8_t* data, size_t size, int32_t messageType);
// The outcome of a connect nobody waited for.
void Network_QueueConnectResult(kkSocket* socket, bool succeeded);
