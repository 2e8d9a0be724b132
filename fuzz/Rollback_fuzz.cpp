// Feeds arbitrary datagrams to the rollback session library's readers: a peer endpoint that has
// finished its handshake (so Input, quality and ack messages reach their handlers), and the relay
// client. The first byte picks the reader; the peer's magic is patched in so the message is not
// simply rejected. Nothing may read or write outside the datagram, and nothing may end the process.

#include "multiplayer/lib/log.h"
#include "multiplayer/lib/network/udp.h"
#include "multiplayer/lib/network/udp_proto.h"
#include "multiplayer/lib/network/udp_relay_proto.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {
constexpr uint32_t LOOPBACK = 0x0100007Fu;
constexpr uint16_t DISCARD_PORT = 9;
constexpr uint16_t PEER_MAGIC = 0x4321;

uint32_t FixedRandom()
{
    return 0x1234;
}

struct NullCallbacks : Udp::Callbacks {
    void OnMsg(const PeerAddress&, const uint8_t*, int) override {}
};

struct Session {
    Poll poll;
    NullCallbacks callbacks;
    Udp udp;
    UdpProtocol endpoint;
    std::unique_ptr<UdpRelayProtocol> relay;

    Session()
    {
        Rollback_SetRandom(FixedRandom);
        udp.Init(0, &poll, &callbacks);
        endpoint.Init(&udp, &poll, 0, LOOPBACK, DISCARD_PORT, nullptr, 0);
        endpoint.SetExpectedInputSize(2);
        endpoint.Synchronize();
        // Five answered sync requests: the nonce is the fixed random number.
        for (int i = 0; i < 5; i++) {
            UdpMsg reply(UdpMsg::SyncReply);
            reply.hdr.magic = PEER_MAGIC;
            reply.sync_reply.random_reply = 0x1234;
            uint8_t bytes[UDP_MSG_MAX_SIZE];
            int size = reply.Write(bytes);
            endpoint.OnMsg(bytes, size);
        }
        relay = std::make_unique<UdpRelayProtocol>(&udp, 7, LOOPBACK, DISCARD_PORT, 1, true);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Session session;
    if (size < 1)
        return 0;
    std::vector<uint8_t> message(data + 1, data + size);
    if (data[0] % 2 == 0) {
        if (message.size() >= 7) {
            message[5] = PEER_MAGIC & 0xFF;
            message[6] = PEER_MAGIC >> 8;
        }
        session.endpoint.OnMsg(message.data(), static_cast<int>(message.size()));
        UdpProtocol::Event event;
        while (session.endpoint.GetEvent(&event)) {
        }
    } else {
        PeerAddress relay{LOOPBACK, DISCARD_PORT};
        session.relay->OnMsg(relay, message.data(), static_cast<int>(message.size()));
        UdpRelayProtocol::Event event;
        while (session.relay->GetEvent(&event)) {
        }
    }
    return 0;
}
