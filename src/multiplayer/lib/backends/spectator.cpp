/*
 * Collects a host's input stream in a ring and hands it to the game strictly in frame order. Poll
 * pumps the network and then drains the host endpoint's events: inputs go into the ring, while the
 * others become session events for the listener. GetFrameInputs reads at a cursor that moves one
 * frame per success, and EndFrame polls again. No input is handed out until the host endpoint has
 * synchronized.
 */
#include "multiplayer/lib/backends/spectator.h"

#include "multiplayer/lib/log.h"

#include <cstring>

SpectatorBackend::SpectatorBackend(SessionListener* listener, const char*, uint16_t localPort, int32_t numPlayers,
                                   int32_t inputSize, const char* hostAddress, uint16_t hostPort)
    : _listener(listener), _input_size(inputSize), _num_players(numPlayers)
{
    // Frame -1 marks an empty slot: it is below the cursor's start of 0, so GetFrameInputs reports
    // a barrier instead of handing out zeros.
    for (GameInput& input : _inputs)
        input.frame = -1;
    _udp.Init(localPort, &_poll, this);
    uint32_t address = 0;
    if (!ParseAddress(hostAddress, &address))
        Log("Failed to parse host address %s\n", hostAddress ? hostAddress : "");
    _host.Init(&_udp, &_poll, 0, address, hostPort, nullptr, 0);
    // One input from the host carries all players' bytes end to end: four players of 5 bytes make
    // 20.
    _host.SetExpectedInputSize(inputSize * numPlayers);
    _host.Synchronize();
}

uint32_t SpectatorBackend::Poll()
{
    _poll.Pump();
    PollHostEvents();
    return ROLLBACK_OK;
}

uint32_t SpectatorBackend::GetFrameInputs(void* bytes, int32_t size, uint32_t* disconnectedMask)
{
    if (_synchronizing)
        return ROLLBACK_NOT_SYNCHRONIZED;
    // The frame stored in the slot decides the result. For cursor 70 the slot is 70 % 64 = 6:
    // frame 6 there means 70 has not arrived, 70 is delivered, and 134 means the ring has lapped
    // the game and 70 is lost.
    const GameInput& input = _inputs[_next_input_to_send % SPECTATOR_FRAME_BUFFER_SIZE];
    if (input.frame < _next_input_to_send)
        return ROLLBACK_PREDICTION_BARRIER;
    if (input.frame > _next_input_to_send)
        return ROLLBACK_FRAME_OVERWRITTEN;
    RB_ASSERT(size >= _input_size * _num_players);
    std::memcpy(bytes, input.bits, static_cast<size_t>(_input_size * _num_players));
    if (disconnectedMask)
        *disconnectedMask = 0;
    _next_input_to_send++;
    return ROLLBACK_OK;
}

uint32_t SpectatorBackend::EndFrame()
{
    // The cursor already points at the next frame, hence the minus one.
    Log("End of frame (%d)...\n", _next_input_to_send - 1);
    Poll();
    return ROLLBACK_OK;
}

void SpectatorBackend::OnMsg(const PeerAddress& from, const uint8_t* message, int length)
{
    if (_host.HandlesMsg(from, message, length))
        _host.OnMsg(message, length);
}

void SpectatorBackend::PollHostEvents()
{
    UdpProtocol::Event event;
    while (_host.GetEvent(&event)) {
        SessionEvent info;
        switch (event.type) {
        case UdpProtocol::Event::Connected:
            info.code = EV_CONNECTED_TO_PEER;
            break;
        case UdpProtocol::Event::Synchronizing:
            info.code = EV_SYNCHRONIZING_WITH_PEER;
            info.u.synchronizing.count = event.count;
            info.u.synchronizing.total = event.total;
            break;
        case UdpProtocol::Event::Synchronized:
            // A repeat is dropped, so the listener hears EV_RUNNING once. The first time, two
            // events go out: the synchronized one here and EV_RUNNING through the shared call
            // below the switch.
            if (!_synchronizing)
                continue;
            info.code = EV_SYNCHRONIZED_WITH_PEER;
            _listener->OnEvent(&info);
            info.code = EV_RUNNING;
            _synchronizing = false;
            break;
        case UdpProtocol::Event::Input:
            // Frames are acknowledged on arrival, not when the game reads them, so a stalled game
            // does not hold back the acknowledgements and can be lapped.
            _host.SetLocalFrameNumber(event.input.frame);
            _host.SendInputAck();
            // A negative frame would index before the start of the ring.
            if (event.input.frame >= 0)
                _inputs[event.input.frame % SPECTATOR_FRAME_BUFFER_SIZE] = event.input;
            continue;
        case UdpProtocol::Event::Disconnected:
            info.code = EV_DISCONNECTED_FROM_PEER;
            break;
        case UdpProtocol::Event::NetworkInterrupted:
            info.code = EV_CONNECTION_INTERRUPTED;
            info.u.interrupted.disconnect_timeout = event.disconnect_timeout;
            break;
        case UdpProtocol::Event::NetworkResumed:
            info.code = EV_CONNECTION_RESUMED;
            break;
        }
        _listener->OnEvent(&info);
    }
}
