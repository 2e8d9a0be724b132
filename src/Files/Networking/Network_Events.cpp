/*
 * Turns network happenings into asynchronous events for scripts. Each function fills a new map
 * under the map lock, then queues it under the networking subtype after the lock's scope has
 * ended. Received data is first copied into a buffer of its own, whose id travels in the map.
 */
#include "Files/Networking/Network_Events.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/IO_AsyncRequest.h"
#include "Files/Networking/Network_Socket.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

#include <cstring>

namespace {
constexpr int32_t ASYNC_NETWORKING = 68;
} // namespace

void Network_QueueClientEvent(int32_t type, int32_t serverId, int32_t socketId, uint32_t port, uint32_t otherPort,
                              const char* address)
{
    int32_t map = -1;
    {
        // The inner block limits the lock to building the map, so it is released before the queue
        // call.
        DsMutexLock ds;
        map = CreateDsMap(0);
        DsMapAddDouble(map, "type", type);
        DsMapAddDouble(map, "id", serverId);
        DsMapAddDouble(map, "socket", socketId);
        DsMapAddDouble(map, "port", port);
        DsMapAddDouble(map, "other_port", otherPort);
        DsMapAddString(map, "ip", address);
    }
    Async_QueueMapEvent(map, ASYNC_NETWORKING);
}

void Network_QueueDataEvent(kkSocket* socket, const uint8_t* data, size_t size, int32_t messageType)
{
    const int32_t buffer = CreateBuffer(static_cast<int32_t>(size), BUFFER_FIXED, 1);
    // An empty block still yields an event, but nothing is copied.
    if (IBuffer* target = GetIBuffer(buffer); target != nullptr && size > 0)
        std::memcpy(target->m_pData, data, size);
    int32_t map = -1;
    {
        DsMutexLock ds;
        map = CreateDsMap(0);
        DsMapAddDouble(map, "type", NETWORK_EVENT_DATA);
        DsMapAddDouble(map, "id", socket->slot);
        DsMapAddDouble(map, "buffer", buffer);
        DsMapAddDouble(map, "size", static_cast<double>(size));
        DsMapAddString(map, "ip", socket->address);
        DsMapAddDouble(map, "port", socket->port);
        // The key is left out when there is no message type, so scripts should test for it first.
        if (messageType != 0)
            DsMapAddDouble(map, "message_type", messageType);
    }
    // The buffer is handed over beside the map, so the queue knows both.
    Async_QueueMapEventWithBuffer(map, buffer, ASYNC_NETWORKING);
}

void Network_QueueConnectResult(kkSocket* socket, bool succeeded)
{
    int32_t map = -1;
    {
        DsMutexLock ds;
        map = CreateDsMap(0);
        DsMapAddDouble(map, "type", NETWORK_EVENT_CONNECT_RESULT);
        DsMapAddDouble(map, "socket", socket->slot);
        // The slot number appears under both keys, "socket" and "id".
        DsMapAddDouble(map, "id", socket->slot);
        DsMapAddDouble(map, "succeeded", succeeded ? 1 : 0);
        DsMapAddString(map, "ip", socket->address);
        DsMapAddDouble(map, "port", socket->port);
    }
    Async_QueueMapEvent(map, ASYNC_NETWORKING);
}
