/*
 * Carries the script's networking calls to the socket layer. Ids become sockets, slots or buffers,
 * the work is passed to the socket, server or reliable-UDP functions, and a number goes back to
 * the script. Functions with a numeric answer store a default first, so an early return leaves a
 * defined result. The send functions take the SocketLock before they look the socket up and hold
 * it until the result is written. CreateServer, Connect and SendUdp each serve several built-ins,
 * told apart by flags.
 */
#include "Files/Function/Function_Network.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Networking/Network_Connect.h"
#include "Files/Networking/Network_Rely.h"
#include "Files/Networking/Network_Server.h"
#include "Files/Networking/Network_Settings.h"
#include "Files/Networking/Network_Socket.h"
#include "Files/Networking/Network_Winsock.h"

namespace {
// The two options are separate bits, so a call that passes both, 1 | 2 = 3, can be recognised and
// reported.
constexpr int32_t SEND_BINARY = 1;
constexpr int32_t SEND_TEXT = 2;

void SetNumber(RValue* result, double value)
{
    result->kind = KIND_NUMBER;
    result->val = value;
}

// The bytes a send may take from a buffer: never more than it holds.
bool BufferBytes(int32_t bufferId, int32_t size, const uint8_t** data, int32_t* count)
{
    // The size is held between 0 and the buffer's size: for a 200-byte buffer, 500 becomes 200 and
    // -5 becomes 0. The pointer handed out is the buffer's own memory, not a copy, so it must be
    // used while the buffer still exists.
    IBuffer* buffer = GetIBuffer(bufferId);
    if (buffer == nullptr)
        return false;
    if (size < 0)
        size = 0;
    *data = buffer->m_pData;
    *count = size < buffer->m_Size ? size : buffer->m_Size;
    return true;
}

// The socket of a connect call's first argument; raises "Illegal socket index" when there is none.
kkSocket* ConnectSocket(RValue* args)
{
    // Returns null after the error, and Connect then stops with the default answer its caller
    // stored.
    kkSocket* socket = Socket_Get(KKGetInt32(args, 0));
    if (socket == nullptr)
        KKError("Illegal socket index");
    return socket;
}

// Returns the new id or -1. Bluetooth and a full socket table raise an error, while a kind outside
// the known range just gives -1.
int32_t CreateSocket(int32_t kind)
{
    if (kind == SOCKET_BLUETOOTH) {
        KKError("Error: Bluetooth not yet implemented");
        return -1;
    }
    if (kind < 0 || kind > static_cast<int32_t>(SOCKET_WSS))
        return -1;
    const int32_t id = network_create_socket(kind);
    if (id < 0)
        KKError("Cannot allocate any more sockets");
    return id;
}

void F_NetworkCreateSocket(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetNumber(result, -1);
    SetNumber(result, CreateSocket(KKGetInt32(args, 0)));
}

void F_NetworkCreateSocketExt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Stays as the answer on both early returns below: no socket could be created, or it could not
    // be bound.
    SetNumber(result, -1);
    const int32_t kind = KKGetInt32(args, 0);
    const int32_t port = KKGetInt32(args, 1);
    const int32_t id = CreateSocket(kind);
    if (id < 0)
        return;
    SocketLock lock;
    kkSocket* socket = Socket_Get(id);
    // A handle is made only if creating the socket has not already made one.
    if (socket->handle < 0)
        socket->handle = kkSocket_CreateHandle(socket);
    // Stream sockets skip this test: they are not bound to the port here and keep their id. Other
    // kinds need both a handle and a successful bind.
    if (kind != SOCKET_STREAM && (socket->handle < 0 || kkSocket_Bind(socket, port) != 0)) {
        // The slot was taken by CreateSocket, so it must be given back, or each failed call would
        // use one up.
        Socket_FreeSlot(id);
        return;
    }
    SetNumber(result, id);
}

void CreateServer(RValue* result, RValue* args, bool raw)
{
    SetNumber(result, -1);
    const int32_t kind = KKGetInt32(args, 0);
    const int32_t port = KKGetInt32(args, 1);
    const int32_t maxClients = KKGetInt32(args, 2);
    // All argument checks come before the slot is allocated, so these returns have nothing to
    // undo. Counts from 1 up to and including SERVER_MAX_CLIENTS pass.
    if (maxClients > SERVER_MAX_CLIENTS) {
        KKError("Maximum number of clients for server must be less than %d on this platform", SERVER_MAX_CLIENTS);
        return;
    }
    if (maxClients < 1) {
        KKError("Maximum number of clients for server cannot be less than 1");
        return;
    }
    if (kind == SOCKET_BLUETOOTH) {
        KKError("Error: Bluetooth not yet implemented");
        return;
    }
    if (kind == SOCKET_WSS) {
        KKError("Error: WSS not yet implemented");
        return;
    }
    SocketLock lock;
    const int32_t id = Socket_AllocSlot();
    if (id < 0) {
        KKError("Cannot allocate anymore sockets");
        return;
    }
    auto* server = new kkServer(raw);
    // The server is put into its slot before it listens, so that on failure freeing the slot by id
    // is the only clean-up needed.
    Socket_Slot(id)->server = server;
    if (kkServer_Listen(server, kind, port, maxClients, false) != 0) {
        Socket_FreeSlot(id);
        return;
    }
    // Set only after listening has succeeded, since listenSocket can't be relied on before that.
    server->slot = id;
    server->listenSocket->slot = id;
    SetNumber(result, id);
}

void F_NetworkCreateServer(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    CreateServer(result, args, false);
}

void F_NetworkCreateServerRaw(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    CreateServer(result, args, true);
}

// The four connects: with or without the handshake, waiting or in the background.
void Connect(RValue* result, int32_t argc, RValue* args, bool handshake, bool background)
{
    if (handshake && argc != 3) {
        KKError("Illegal argument count");
        return;
    }
    const char* host = KKGetString(args, 1);
    const int32_t port = KKGetInt32(args, 2);
    kkSocket* socket = ConnectSocket(args);
    if (socket == nullptr)
        return;
    SocketLock lock;
    // asyncConnect is shared by all connects, so a background connect switches it on for this call
    // only and then puts the old value back. Don't add a return before the restore. Without
    // background the setting is used as the script configured it.
    const bool previous = g_NetworkSettings.asyncConnect;
    if (background)
        g_NetworkSettings.asyncConnect = true;
    int32_t connected = 0;
    // A raw connect on a WebSocket kind still goes through kkSocket_Connect, but with the
    // handshake off. Only raw connects on the other kinds use kkSocket_ConnectWrap.
    if (handshake || Socket_IsWebSocketKind(socket->kind))
        connected = kkSocket_Connect(socket, host, port, handshake);
    else
        connected = kkSocket_ConnectWrap(socket, host, port);
    g_NetworkSettings.asyncConnect = previous;
    // A background connect may not be finished yet, so the answer is the socket's slot, by which
    // the script can recognise it later, or -1 if it could not start. The waiting forms answer
    // with the connect's own result.
    if (background)
        SetNumber(result, connected >= 0 ? socket->slot : -1);
    else
        SetNumber(result, connected);
}

void F_NetworkConnect(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    SetNumber(result, 0);
    Connect(result, argc, args, true, false);
}

void F_NetworkConnectRaw(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    SetNumber(result, -1);
    Connect(result, argc, args, false, false);
}

void F_NetworkConnectAsync(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    SetNumber(result, -1);
    Connect(result, argc, args, true, true);
}

void F_NetworkConnectRawAsync(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    SetNumber(result, -1);
    Connect(result, argc, args, false, true);
}

void F_NetworkSendPacket(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetNumber(result, -1);
    const int32_t id = KKGetInt32(args, 0);
    const int32_t bufferId = KKGetInt32(args, 1);
    const int32_t size = KKGetInt32(args, 2);
    SocketLock lock;
    kkSocket* socket = Socket_GetAny(id);
    const uint8_t* data = nullptr;
    int32_t count = 0;
    if (socket == nullptr || !BufferBytes(bufferId, size, &data, &count))
        return;
    // WebSocket kinds send the data as a WebSocket message, here never marked as text; the other
    // kinds use the packet framing of kkSocket_WriteFramed.
    if (Socket_IsWebSocketKind(socket->kind))
        SetNumber(result, kkSocket_WriteWebSocket(socket, data, count, true, false));
    else
        SetNumber(result, kkSocket_WriteFramed(socket, data, count));
}

void F_NetworkSendRaw(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    SetNumber(result, -1);
    const int32_t id = KKGetInt32(args, 0);
    const int32_t bufferId = KKGetInt32(args, 1);
    const int32_t size = KKGetInt32(args, 2);
    // The options are read only if the call passed a fourth argument; without it neither bit is
    // set.
    const int32_t options = argc >= 4 ? KKGetInt32(args, 3) : 0;
    if ((options & (SEND_BINARY | SEND_TEXT)) == (SEND_BINARY | SEND_TEXT))
        KKError("network_send_raw() - Invalid combined use of network_send_binary and network_send_text");
    else if ((options & ~(SEND_BINARY | SEND_TEXT)) != 0)
        KKError("network_send_raw() - Invalid 'options' parameter");
    SocketLock lock;
    kkSocket* socket = Socket_GetAny(id);
    const uint8_t* data = nullptr;
    int32_t count = 0;
    if (socket == nullptr || !BufferBytes(bufferId, size, &data, &count))
        return;
    // The options matter only to WebSocket kinds. Other sockets send the bytes as they are,
    // without framing, and report an option that was given.
    if (!Socket_IsWebSocketKind(socket->kind)) {
        if ((options & SEND_BINARY) != 0)
            KKError("network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket");
        else if ((options & SEND_TEXT) != 0)
            KKError("network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket");
        SetNumber(result, kkSocket_Send(socket, data, count));
        return;
    }
    // Only the text bit is looked at: options 2 sends text, while 0 and 1 both send binary.
    SetNumber(result, kkSocket_WriteWebSocket(socket, data, count, false, (options & SEND_TEXT) != 0));
}

void F_NetworkSendBroadcast(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    SetNumber(result, -1);
    const int32_t id = KKGetInt32(args, 0);
    const int32_t port = KKGetInt32(args, 1);
    const int32_t bufferId = KKGetInt32(args, 2);
    const uint8_t* data = nullptr;
    int32_t count = 0;
    IBuffer* buffer = GetIBuffer(bufferId);
    // Looked up here first so that a bad buffer gets its own error. BufferBytes then can't fail,
    // which is why its answer is not tested.
    if (buffer == nullptr) {
        KKError("Illegal Buffer ID");
        return;
    }
    // The size is read only when the call passes it; without it the whole buffer goes out.
    BufferBytes(bufferId, argc >= 4 ? KKGetInt32(args, 3) : buffer->m_Size, &data, &count);
    SocketLock lock;
    kkSocket* socket = Socket_GetAny(id);
    if (socket == nullptr)
        return;
    const int32_t sent = kkSocket_SendBroadcast(socket, port, data, count);
    // On success the script gets the number of bytes it asked to send, not what the socket
    // reported; a negative error code is passed on unchanged.
    SetNumber(result, sent < 0 ? sent : count);
}

void SendUdp(RValue* result, RValue* args, bool framed)
{
    SetNumber(result, -1);
    const int32_t id = KKGetInt32(args, 0);
    const char* host = KKGetString(args, 1);
    const int32_t port = KKGetInt32(args, 2);
    const int32_t bufferId = KKGetInt32(args, 3);
    const int32_t size = KKGetInt32(args, 4);
    SocketLock lock;
    // Works on the slot first, because the reliable flag has to be checked before the ordinary
    // send is chosen.
    SocketSlot* slot = Socket_Slot(id);
    const uint8_t* data = nullptr;
    int32_t count = 0;
    if (slot == nullptr || !slot->inUse || !BufferBytes(bufferId, size, &data, &count))
        return;
    // Only the framed form uses reliable delivery. A raw send on the same socket goes out as an
    // ordinary packet.
    if (framed && slot->socket != nullptr && slot->socket->reliable) {
        SetNumber(result, Rely_Send(slot->socket, host, port, data, count));
        return;
    }
    kkSocket* socket = Socket_GetAny(id);
    if (socket != nullptr)
        SetNumber(result, kkSocket_WritePacket(socket, host, port, data, count, framed));
}

void F_NetworkSendUdp(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SendUdp(result, args, true);
}

void F_NetworkSendUdpRaw(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SendUdp(result, args, false);
}

void F_NetworkResolve(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* host = KKGetString(args, 0);
    char text[16] = {};
    // A failed lookup clears whatever may have been written, so the script gets an empty string.
    if (!Network_ResolveToText(host, text))
        text[0] = '\0';
    KKSetString(result, text);
}

void F_NetworkDestroy(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    Socket_FreeSlot(KKGetInt32(args, 0));
}

void F_NetworkSetTimeout(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetNumber(result, 0);
    const int32_t id = KKGetInt32(args, 0);
    const int32_t receiveMs = KKGetInt32(args, 1);
    const int32_t sendMs = KKGetInt32(args, 2);
    if (Socket_GetAny(id) == nullptr)
        return;
    SocketLock lock;
    // The socket is looked up again under the lock, because it may have gone since the first test,
    // which ran without it.
    if (kkSocket* socket = Socket_GetAny(id); socket != nullptr)
        SetNumber(result, kkSocket_SetTimeouts(socket, receiveMs, sendMs));
}

// Switches a single socket. A free slot is ignored, and a server is refused with a message that
// depends on the direction. F_NetworkSetConfig calls it with the lock already held.
void SetReliable(int32_t id, bool on)
{
    SocketSlot* slot = Socket_Slot(id);
    if (slot == nullptr || !slot->inUse)
        return;
    if (slot->server != nullptr) {
        if (on)
            KKError("unable to enable reliable UDP on a server it must be a socket");
        else
            KKError("unable to disable reliable UDP on a server it must be a socket");
        return;
    }
    if (slot->socket != nullptr)
        slot->socket->reliable = on;
}

void F_NetworkSetConfig(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetNumber(result, 0);
    const int32_t parameter = KKGetInt32(args, 0);
    SocketLock lock;
    // The parameter decides how argument 1 is read: a number for 0, a flag for 1 and a socket id
    // for 2, 3 and 4.
    switch (parameter) {
    case 0:
        g_NetworkSettings.connectTimeoutMs = KKGetInt32(args, 1);
        break;
    case 1:
        g_NetworkSettings.asyncConnect = KKGetBool(args, 1);
        break;
    case 2:
    case 3:
        // 2 switches reliable delivery on and 3 switches it off, so the comparison supplies the
        // flag. The answer stays 0 either way.
        SetReliable(KKGetInt32(args, 1), parameter == 2);
        break;
    case 4:
        if (kkSocket* socket = Socket_GetAny(KKGetInt32(args, 1)); socket != nullptr)
            SetNumber(result, kkSocket_AvoidTimeWait(socket));
        break;
    default:
        SetNumber(result, -1);
        KKError("network_set_config : unknown parameter");
        break;
    }
}
} // namespace

void InitNetworkFunctions()
{
    Function_Add("network_create_socket", F_NetworkCreateSocket, 1);
    Function_Add("network_create_socket_ext", F_NetworkCreateSocketExt, 2);
    Function_Add("network_create_server", F_NetworkCreateServer, 3);
    Function_Add("network_create_server_raw", F_NetworkCreateServerRaw, 3);
    Function_Add("network_connect", F_NetworkConnect, 3);
    Function_Add("network_connect_raw", F_NetworkConnectRaw, 3);
    Function_Add("network_connect_async", F_NetworkConnectAsync, 3);
    Function_Add("network_connect_raw_async", F_NetworkConnectRawAsync, 3);
    Function_Add("network_send_packet", F_NetworkSendPacket, 3);
    // The count leaves out the optional options argument, which the function finds through argc.
    // The broadcast below treats its optional size the same way.
    Function_Add("network_send_raw", F_NetworkSendRaw, 3);
    Function_Add("network_send_broadcast", F_NetworkSendBroadcast, 3);
    Function_Add("network_send_udp", F_NetworkSendUdp, 5);
    Function_Add("network_send_udp_raw", F_NetworkSendUdpRaw, 5);
    Function_Add("network_resolve", F_NetworkResolve, 1);
    Function_Add("network_destroy", F_NetworkDestroy, 1);
    Function_Add("network_set_timeout", F_NetworkSetTimeout, 3);
    Function_Add("network_set_config", F_NetworkSetConfig, 2);
}
