// Framed packets over loopback between two sockets of one game: a client socket sends, the game's
// raw TCP server splits the stream and delivers each packet as the game sees it, a buffer and a
// ds_map queued as a Networking event (freed again after each batch). Packets and bytes per second.

#include "Files/IO/IO_AsyncRequest.h"
#include "Files/Networking/Network_Main.h"
#include "Files/Networking/Network_Server.h"
#include "Files/Networking/Network_Socket.h"
#include "Files/Networking/Network_Winsock.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {
constexpr int32_t kBatch = 64;

// A raw server and a client connected to it, in the socket table as a game makes them.
struct Link {
    Link()
    {
        SocketLock lock;
        serverId = Socket_AllocSlot();
        auto* server = new kkServer(true);
        Socket_Slot(serverId)->server = server;
        kkServer_Listen(server, SOCKET_TCP, 0, 4, false);
        server->slot = serverId;
        server->listenSocket->slot = serverId;
        client = Socket_Get(network_create_socket(SOCKET_TCP));
        kkSocket_ConnectWrap(client, "127.0.0.1", kkServer_GetPort(server));
        for (int i = 0; i < 100 && server->clientCount == 0; ++i)
            Network_Process();
        Async_DropQueuedEvents();
    }
    ~Link()
    {
        Network_Shutdown();
        Async_DropQueuedEvents();
    }
    int32_t serverId = -1;
    kkSocket* client = nullptr;
};

void BM_FramedPacketsOverLoopback(benchmark::State& state)
{
    const auto size = static_cast<int32_t>(state.range(0));
    Link link;
    if (link.client == nullptr || link.client->handle < 0) {
        state.SkipWithError("no loopback connection");
        return;
    }
    const std::vector<uint8_t> payload(static_cast<size_t>(size), 0x5A);
    for (auto _ : state) {
        const int32_t first = AsyncRequest_CurrentId();
        for (int32_t i = 0; i < kBatch; ++i)
            kkSocket_WriteFramed(link.client, payload.data(), size);
        while (AsyncRequest_CurrentId() - first < kBatch)
            Network_Process();
        Async_DropQueuedEvents();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetBytesProcessed(state.iterations() * kBatch * size);
}
BENCHMARK(BM_FramedPacketsOverLoopback)->Arg(16)->Arg(256)->Arg(4096)->Arg(65536)->UseRealTime();
} // namespace
