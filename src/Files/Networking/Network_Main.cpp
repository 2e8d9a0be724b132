/*
 * Runs the networking work of one pass over the socket slots, under the socket lock. Waiting
 * output and connection progress come first, then servers or incoming data, and the Rely timers
 * last.
 */
#include "Files/Networking/Network_Main.h"

#include "Files/Networking/Network_Connect.h"
#include "Files/Networking/Network_Read.h"
#include "Files/Networking/Network_Rely.h"
#include "Files/Networking/Network_Server.h"
#include "Files/Networking/Network_Socket.h"
#include "Files/Networking/Network_Winsock.h"

void Network_Process()
{
    SocketLock lock;
    // The end is read anew on each round, so slots added during the pass are visited too.
    for (int32_t id = 0; id < Socket_SlotsEnd(); ++id) {
        SocketSlot* slot = Socket_Slot(id);
        if (!slot->inUse)
            continue;
        if (slot->socket != nullptr) {
            kkSocket_Flush(slot->socket);
            kkSocket_CheckConnection(slot->socket);
        }
        if (slot->server != nullptr) {
            kkServer_Process(slot->server);
            continue;
        }
        // Fetched only after the connection check; sockets still connecting are skipped, which
        // leaves their incoming bytes to the handshake.
        kkSocket* socket = slot->socket;
        if (socket == nullptr || socket->readBuffer.empty() || slot->serverClient || kkSocket_Connecting(socket))
            continue;
        if (Socket_IsStreamKind(socket->kind)) {
            // A connection that ended stays in its slot, closed, until the script destroys it.
            if (kkSocket_ReadStream(socket, nullptr) == StreamRead::Closed) {
                kkSocket_Close(socket);
                socket->state = SOCKET_STATE_CLOSED;
            }
        } else
            kkSocket_ReadDatagrams(socket);
    }
    Rely_Timers();
}

void Network_Shutdown()
{
    Socket_FreeAll();
}
