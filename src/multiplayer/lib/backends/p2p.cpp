/*
 * Runs a session with remote players over UDP, either between given addresses or through a relay
 * that assigns the player count and the local handle. Local input goes into Sync, and what Sync
 * stored is sent to the open endpoints. Poll pumps the sockets, drains the relay, player and
 * spectator events, feeds remote input to Sync and works out the last frame everyone confirms.
 * Input is refused until CheckInitialSync has reported EV_RUNNING. Sync and the endpoints share
 * _local_connect_status, which holds each player's generation, last frame and whether the player
 * is gone.
 */
#include "multiplayer/lib/backends/p2p.h"

#include "multiplayer/lib/log.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {
// Frames to let pass after a wait recommendation: one given at frame 300 allows the next only
// after frame 540.
constexpr int32_t RECOMMENDATION_INTERVAL = 240;
// Starting value of the searches for the lowest frame. It survives only if no connected player
// supplied a frame, and Poll then skips all work on confirmed frames.
constexpr int32_t NO_CONFIRMED_FRAME = 0x0EFFFFFF;

SessionConfig MakeConfig(SessionListener* listener, int32_t players, int32_t inputSize)
{
    SessionConfig config;
    config.listener = listener;
    config.num_prediction_frames = Sync::MAX_PREDICTION_FRAMES;
    config.num_players = players;
    config.input_size = inputSize;
    return config;
}
} // namespace

// The player count is known here, so Sync and the endpoints are set up at once. No relay is made,
// and the calls that need one answer ROLLBACK_UNSUPPORTED.
Peer2PeerBackend::Peer2PeerBackend(SessionListener* listener, const char*, uint16_t localPort, int32_t numPlayers,
                                   int32_t inputSize, uint64_t)
    : _listener(listener), _sync(_local_connect_status), _input_size(inputSize)
{
    RB_ASSERT(numPlayers <= UDP_MSG_MAX_PLAYERS);
    _num_players = numPlayers;
    _sync.Init(MakeConfig(listener, numPlayers, inputSize));
    _udp.Init(localPort, &_poll, this);
    MakeEndpoints(numPlayers);
    _players_known = true;
}

// The player count is not known yet, so only the socket and the relay protocol are set up;
// DelayedInit does the rest once the relay has answered. A relay address that cannot be parsed is
// logged and becomes 0, and construction goes on.
Peer2PeerBackend::Peer2PeerBackend(SessionListener* listener, const char*, int32_t inputSize, uint32_t localId,
                                   const char* relayAddress, uint16_t relayPort, uint64_t sessionId, bool manualStart,
                                   bool playerPrefs)
    : _listener(listener), _sync(_local_connect_status), _input_size(inputSize), _local_id(localId),
      _relay_port(relayPort), _manual_start(manualStart), _player_prefs(playerPrefs)
{
    _udp.Init(0, &_poll, this);
    if (!ParseAddress(relayAddress, &_relay_address)) {
        Log("Failed to parse relay address %s\n", relayAddress ? relayAddress : "");
        _relay_address = 0;
    }
    _relay = std::make_unique<UdpRelayProtocol>(&_udp, localId, _relay_address, relayPort, sessionId, playerPrefs);
    _poll.Register(_relay.get());
}

Peer2PeerBackend::~Peer2PeerBackend() = default;

void Peer2PeerBackend::MakeEndpoints(int32_t count)
{
    // There is one endpoint per player, the local one included, so a handle indexes _endpoints
    // directly. The status reset covers the whole array, not just the first count entries.
    _endpoints.clear();
    for (int32_t i = 0; i < count; i++)
        _endpoints.push_back(std::make_unique<UdpProtocol>());
    for (ConnectStatus& status : _local_connect_status)
        status = ConnectStatus{};
}

void Peer2PeerBackend::OpenEndpoint(UdpProtocol& endpoint, int32_t queue, uint32_t address, uint16_t port)
{
    // Each endpoint is handed the same status array. The stored timeouts are applied here so that
    // values set before an endpoint was opened still reach it.
    endpoint.Init(&_udp, &_poll, queue, address, port, _local_connect_status, _local_id);
    endpoint.SetDisconnectTimeout(_disconnect_timeout);
    endpoint.SetDisconnectNotifyStart(_disconnect_notify_start);
    endpoint.Synchronize();
}

std::vector<bool> Peer2PeerBackend::ActivePlayers() const
{
    std::vector<bool> active(static_cast<size_t>(_num_players));
    for (int32_t i = 0; i < _num_players; i++)
        active[static_cast<size_t>(i)] = _endpoints[static_cast<size_t>(i)]->IsRunning();
    return active;
}

uint32_t Peer2PeerBackend::AddPlayer(const SessionPlayer& player, uint32_t* handle)
{
    // Spectators can join only while the session is synchronising. They are numbered from 1000,
    // the second being 1001, and the caller's handle is left untouched. A spectator's input holds
    // all players at once: with 2 players of 4 bytes each, 8 bytes.
    if (player.kind == PLAYER_SPECTATOR) {
        if (_num_spectators == ROLLBACK_MAX_SPECTATORS)
            return ROLLBACK_TOO_MANY_SPECTATORS;
        if (!_synchronizing)
            return ROLLBACK_INVALID_REQUEST;
        int32_t index = _num_spectators++;
        _spectators[index] = std::make_unique<UdpProtocol>();
        _spectators[index]->SetExpectedInputSize(_input_size * _num_players);
        OpenEndpoint(*_spectators[index], 1000 + index, player.address, player.port);
        return ROLLBACK_OK;
    }
    if (player.player_number < 1 || player.player_number > _num_players)
        return ROLLBACK_PLAYER_OUT_OF_RANGE;
    int32_t queue = player.player_number - 1;
    if (handle)
        *handle = static_cast<uint32_t>(queue);
    // A remote player puts the session into the synchronising state, which only CheckInitialSync
    // ends. Any other kind becomes the local player and no endpoint is opened for it.
    if (player.kind == PLAYER_REMOTE) {
        _synchronizing = true;
        _endpoints[static_cast<size_t>(queue)]->SetExpectedInputSize(_input_size);
        OpenEndpoint(*_endpoints[static_cast<size_t>(queue)], queue, player.address, player.port);
    } else {
        _local_player_handle = queue;
    }
    return ROLLBACK_OK;
}

uint32_t Peer2PeerBackend::AddLocalInput(uint32_t handle, const void* bytes, int32_t size)
{
    // Frames run again during a rollback must not add new local input, so the call is turned away
    // before anything is stored.
    if (_sync.InRollback())
        return ROLLBACK_IN_ROLLBACK;
    if (_synchronizing)
        return ROLLBACK_NOT_SYNCHRONIZED;
    if (static_cast<int32_t>(handle) >= _num_players || size < 1 || size > GameInput::MaxBytes)
        return ROLLBACK_PLAYER_OUT_OF_RANGE;
    GameInput input;
    input.Init(bytes, size);
    uint32_t code = ROLLBACK_OK;
    // Sync may store none, one or several inputs for one call. All of them are sent in order,
    // while the status keeps just the last: with frames 7 and 8 stored, both go out and last_frame
    // becomes 8.
    std::vector<GameInput> stored = _sync.PushLocalInput(static_cast<int>(handle), input, ActivePlayers(), &code);
    if (code == ROLLBACK_OK && !stored.empty()) {
        const GameInput& last = stored.back();
        ConnectStatus& status = _local_connect_status[handle];
        status.generation = last.generation;
        status.last_frame = last.frame;
        Log("setting local connect status for local queue %d to (%d, %d).\n", handle, last.generation, last.frame);
        for (auto& endpoint : _endpoints)
            if (endpoint->IsOpen())
                for (const GameInput& each : stored)
                    endpoint->SendInput(each);
    }
    return code;
}

uint32_t Peer2PeerBackend::GetFrameInputs(void* bytes, int32_t size, uint32_t* disconnectedMask)
{
    if (_synchronizing)
        return ROLLBACK_NOT_SYNCHRONIZED;
    uint32_t mask = _sync.ReadFrameInputs(bytes, size);
    if (disconnectedMask)
        *disconnectedMask = mask;
    return ROLLBACK_OK;
}

uint32_t Peer2PeerBackend::EndFrame()
{
    Log("End of frame (%d)...\n", _sync.GetFrameCount());
    // The frame count moves on before Poll, so that polling already works with the new current
    // frame.
    _sync.NextFrame();
    Poll();
    return ROLLBACK_OK;
}

uint32_t Peer2PeerBackend::DisconnectPlayer(uint32_t handle)
{
    if (static_cast<int32_t>(handle) >= _num_players)
        return ROLLBACK_PLAYER_OUT_OF_RANGE;
    ConnectStatus& status = _local_connect_status[handle];
    if (status.disconnected)
        return ROLLBACK_PLAYER_DISCONNECTED;
    // An open endpoint means a remote player, who is cut off at the last frame received. Otherwise
    // the handle is taken as the local player, and leaving means cutting every open endpoint at
    // the current frame, which needs no rollback.
    if (_endpoints[handle]->IsOpen()) {
        Log("Disconnecting queue %d at frame %d by user request.\n", handle, status.last_frame);
        DisconnectPlayerQueue(static_cast<int32_t>(handle), status.last_frame);
    } else {
        Log("Disconnecting local player %d at frame %d by user request.\n", handle, status.last_frame);
        for (int32_t i = 0; i < _num_players; i++)
            if (_endpoints[static_cast<size_t>(i)]->IsOpen())
                DisconnectPlayerQueue(i, _sync.GetFrameCount());
    }
    return ROLLBACK_OK;
}

uint32_t Peer2PeerBackend::GetNetworkStats(EndpointStats* stats, int32_t handle)
{
    *stats = EndpointStats{};
    // The stats were zeroed above, so an invalid handle yields zeros and still ROLLBACK_OK.
    if (ValidPlayer(handle))
        _endpoints[static_cast<size_t>(handle)]->GetNetworkStats(stats);
    return ROLLBACK_OK;
}

uint32_t Peer2PeerBackend::SetFrameDelay(uint32_t handle, int32_t frames)
{
    if (!ValidPlayer(static_cast<int32_t>(handle)))
        return ROLLBACK_PLAYER_OUT_OF_RANGE;
    _sync.SetFrameDelay(static_cast<int>(handle), frames);
    return ROLLBACK_OK;
}

uint32_t Peer2PeerBackend::SetDisconnectTimeout(uint32_t ms)
{
    // Stored as well as applied, because OpenEndpoint hands the value to endpoints opened later.
    _disconnect_timeout = ms;
    for (auto& endpoint : _endpoints)
        if (endpoint->IsOpen())
            endpoint->SetDisconnectTimeout(ms);
    return ROLLBACK_OK;
}

uint32_t Peer2PeerBackend::SetDisconnectNotifyStart(uint32_t ms)
{
    _disconnect_notify_start = ms;
    for (auto& endpoint : _endpoints)
        if (endpoint->IsOpen())
            endpoint->SetDisconnectNotifyStart(ms);
    return ROLLBACK_OK;
}

uint32_t Peer2PeerBackend::SetChecksumReports(uint8_t on)
{
    _checksum_reports = on != 0;
    return ROLLBACK_OK;
}

uint32_t Peer2PeerBackend::SyncOnFrame(uint8_t reset)
{
    if (!_sync.SyncOnFrame(reset != 0, ActivePlayers()))
        return ROLLBACK_SYNC_NOT_POSSIBLE;
    if (reset) {
        // A generation is numbered by a frame, which is why it can also restart the checksum
        // reports below. Players who have sent nothing of the new generation yet get the current
        // frame as their last one; their first input of it is then accepted as newer in
        // OnPlayerEndpointEvent.
        int32_t generation = _sync.GetGeneration();
        for (int32_t i = 0; i < _num_players; i++)
            if (_local_connect_status[i].generation != generation)
                _local_connect_status[i].last_frame = _sync.GetFrameCount();
        for (auto& endpoint : _endpoints)
            endpoint->OnNewGeneration(generation);
        _next_checksum_frame = generation;
    }
    return ROLLBACK_OK;
}

uint32_t Peer2PeerBackend::StartGame()
{
    if (!_synchronizing)
        return ROLLBACK_OK;
    if (!_relay)
        return ROLLBACK_UNSUPPORTED;
    // Bit i says that player i is present. An endpoint that is not open counts as present, since
    // DelayedInit closes the local player's. With the local player 0, player 1 connected and
    // player 2 not, the mask is 3 and player 2 is dropped.
    uint32_t mask = 0;
    for (int32_t i = 0; i < _num_players; i++) {
        const UdpProtocol& endpoint = *_endpoints[static_cast<size_t>(i)];
        if (!endpoint.IsOpen() || endpoint.ConnectedReported())
            mask |= 1u << i;
    }
    DisconnectAbsentPlayers(mask);
    // This only asks. _game_started is set when a kStartGame event arrives in PollRelayEvents.
    _relay->StartGameRequest(mask);
    return ROLLBACK_OK;
}

uint32_t Peer2PeerBackend::SendChat(const char* text, uint32_t to)
{
    if (!_relay)
        return ROLLBACK_UNSUPPORTED;
    _relay->SendChat(text, static_cast<int32_t>(to));
    return ROLLBACK_OK;
}

uint32_t Peer2PeerBackend::SendPlayerPrefs(const void* bytes, uint32_t length)
{
    if (!_player_prefs)
        return ROLLBACK_INVALID_REQUEST;
    if (!_relay)
        return ROLLBACK_UNSUPPORTED;
    // Once the game runs, preferences are dropped without an error.
    if (!_synchronizing)
        return ROLLBACK_OK;
    if (length > ROLLBACK_MAX_PREFS)
        return ROLLBACK_PREFS_TOO_LONG;
    _relay->SendPrefs(bytes, length);
    return ROLLBACK_OK;
}

uint32_t Peer2PeerBackend::SetUserToken(const char* text)
{
    if (!_relay)
        return ROLLBACK_UNSUPPORTED;
    return _relay->SetUserToken(text);
}

void Peer2PeerBackend::OnMsg(const PeerAddress& from, const uint8_t* message, int length)
{
    // The first endpoint that claims the message gets it, players before spectators, and an
    // unclaimed message is ignored. In a relay session all player endpoints carry the relay's
    // address, so HandlesMsg needs the message itself to tell them apart.
    for (auto& endpoint : _endpoints) {
        if (endpoint->HandlesMsg(from, message, length)) {
            endpoint->OnMsg(message, length);
            return;
        }
    }
    for (int32_t i = 0; i < _num_spectators; i++) {
        if (_spectators[i]->HandlesMsg(from, message, length)) {
            _spectators[i]->OnMsg(message, length);
            return;
        }
    }
}

void Peer2PeerBackend::OnRelayMsg(const PeerAddress& from, const uint8_t* message, int length)
{
    // The log line reads up to byte 15, hence the length test; shorter messages still go to the
    // relay. Bytes 12 to 15 are read lowest byte first: 1, 2, 0, 0 gives 513.
    if (length >= 16)
        Log("Received relay msg: %u, type: %u.\n",
            message[12] | (message[13] << 8) | (message[14] << 16) | (static_cast<uint32_t>(message[15]) << 24),
            message[11]);
    if (_relay)
        _relay->OnMsg(from, message, length);
}

void Peer2PeerBackend::OnEndpointEvent(const UdpProtocol::Event& event, int32_t player)
{
    SessionEvent info;
    switch (event.type) {
    case UdpProtocol::Event::Connected:
        info.code = EV_CONNECTED_TO_PEER;
        info.u.connected.player = player;
        break;
    case UdpProtocol::Event::Synchronizing:
        info.code = EV_SYNCHRONIZING_WITH_PEER;
        info.u.synchronizing.player = player;
        info.u.synchronizing.count = event.count;
        info.u.synchronizing.total = event.total;
        break;
    // Sends its event itself, so that the listener hears of this peer before CheckInitialSync may
    // send EV_RUNNING.
    case UdpProtocol::Event::Synchronized:
        info.code = EV_SYNCHRONIZED_WITH_PEER;
        info.u.synchronized.player = player;
        _listener->OnEvent(&info);
        CheckInitialSync();
        return;
    case UdpProtocol::Event::NetworkInterrupted:
        info.code = EV_CONNECTION_INTERRUPTED;
        info.u.interrupted.player = player;
        info.u.interrupted.disconnect_timeout = event.disconnect_timeout;
        break;
    case UdpProtocol::Event::NetworkResumed:
        info.code = EV_CONNECTION_RESUMED;
        info.u.resumed.player = player;
        break;
    // Input and Disconnected end here without a listener event; the two callers deal with them
    // after this call.
    default:
        return;
    }
    _listener->OnEvent(&info);
}

void Peer2PeerBackend::OnPlayerEndpointEvent(const UdpProtocol::Event& event, int32_t queue)
{
    OnEndpointEvent(event, queue);
    if (event.type == UdpProtocol::Event::Input) {
        ConnectStatus& status = _local_connect_status[queue];
        // Input arriving after the cut is ignored, so last_frame stays at the frame on which the
        // player was disconnected.
        if (status.disconnected)
            return;
        const GameInput& input = event.input;
        // A remote input must continue the player's stream: the next frame of its generation, or a
        // newer generation. Anything else comes from a broken or hostile peer and is dropped.
        bool next = input.generation == status.generation && input.frame == status.last_frame + 1;
        // A new generation starts at a frame the peer reached: never beyond what the input ring spans.
        int32_t reach = _sync.GetFrameCount() + INPUT_QUEUE_LENGTH / 2;
        bool newer = input.generation > status.generation && input.frame >= input.generation && input.frame <= reach;
        // With the status at (0, 41), input (0, 42) passes as next, (0, 41) and (0, 43) are
        // dropped, and (60, 60) passes as newer if frame 60 is within reach.
        if (!next && !newer) {
            Log("dropping input (%d, %d) of queue %d after (%d, %d).\n", input.generation, input.frame, queue,
                status.generation, status.last_frame);
            return;
        }
        // Sync takes the input before the status claims it, because Poll derives the confirmed
        // frame from last_frame.
        _sync.PushRemoteInput(queue, input);
        Log("setting remote connect status for queue %d to %d\n", queue, input.frame);
        status.generation = input.generation;
        status.last_frame = input.frame;
    } else if (event.type == UdpProtocol::Event::Disconnected) {
        // A queue already marked as disconnected makes DisconnectPlayer return early, so a
        // repeated event changes nothing.
        DisconnectPlayer(static_cast<uint32_t>(queue));
    }
}

void Peer2PeerBackend::OnSpectatorEndpointEvent(const UdpProtocol::Event& event, int32_t index)
{
    OnEndpointEvent(event, 1000 + index);
    // A spectator's departure closes just its own endpoint. Its input events are not used here, so
    // nothing has to be run again.
    if (event.type == UdpProtocol::Event::Disconnected) {
        _spectators[index]->Disconnect();
        SessionEvent info;
        info.code = EV_DISCONNECTED_FROM_PEER;
        info.u.disconnected.player = 1000 + index;
        _listener->OnEvent(&info);
    }
}

uint32_t Peer2PeerBackend::Poll()
{
    // Until the relay has answered there are no player endpoints to serve, so pumping the socket
    // is all there is to do.
    if (_relay && _relay->CurrentState() != UdpRelayProtocol::Answered) {
        _poll.Pump();
        return ROLLBACK_OK;
    }
    // EndFrame calls Poll for re-run frames too. Returning here keeps new input and disconnects
    // from being handled in the middle of a rollback.
    if (_sync.InRollback())
        return ROLLBACK_OK;
    _poll.Pump();
    // Relay events come first, because kConnected creates the endpoints and sets the player count
    // that the next loop uses.
    PollRelayEvents();
    for (int32_t i = 0; i < _num_players; i++) {
        UdpProtocol::Event event;
        while (_endpoints[static_cast<size_t>(i)]->GetEvent(&event))
            OnPlayerEndpointEvent(event, i);
    }
    for (int32_t i = 0; i < _num_spectators; i++) {
        UdpProtocol::Event event;
        while (_spectators[i]->GetEvent(&event))
            OnSpectatorEndpointEvent(event, i);
    }
    // Checked on every poll and not just on events, since AvatarsReady can turn true without one.
    // Even if the session starts running here, the frame work below waits for the next poll.
    if (_synchronizing) {
        CheckInitialSync();
        return ROLLBACK_OK;
    }
    int32_t current = _sync.GetFrameCount();
    // At every 60th frame the local delay is fitted to the slowest connected peer: half the round
    // trip in ms, turned into frames at 60 per second and rounded down. 100 ms gives 50 * 60 /
    // 1000 = 3 frames; below 34 ms the result is 0 and the delay is left alone.
    if (current % 60 == 0 && _local_player_handle >= 0) {
        int32_t maxRtt = 0;
        for (auto& endpoint : _endpoints)
            if (endpoint->ConnectedReported())
                maxRtt = std::max(maxRtt, endpoint->Rtt());
        if (maxRtt > 0) {
            int32_t required = ((maxRtt / 2) * 60) / 1000;
            Log("Max rtt time: %d, required delay: %d\n", maxRtt, required);
            if (required > 0)
                _sync.AdjustFrameDelay(_local_player_handle, required);
        }
    }
    // Predictions are checked only now that all queued remote input has been pushed into Sync.
    _sync.CheckPredictions();
    current = _sync.GetFrameCount();
    for (auto& endpoint : _endpoints)
        endpoint->SetLocalFrameNumber(current);

    // With up to two players, each player's own endpoint can tell enough. With more, every running
    // endpoint is asked about every player, as peers may have received different amounts of input.
    // Both ways can disconnect a player and so roll back.
    int32_t total = _num_players <= 2 ? PollTwoPlayers(current) : PollNPlayers(current);
    // With every player gone nobody confirms anything: the marker value is never used as a frame.
    bool confirmed = total != NO_CONFIRMED_FRAME;

    // A checksum is reported only for a frame that is both confirmed and saved, at most one per
    // poll.
    if (_checksum_reports && confirmed && _next_checksum_frame <= total &&
        _next_checksum_frame <= _sync.LastSavedFrameNumber()) {
        uint32_t checksum = 0;
        if (_sync.GetChecksum(_next_checksum_frame, &checksum)) {
            Log("Report checksum of confirmed frame: %i, checksum: %i.\n", _next_checksum_frame,
                static_cast<int>(checksum));
            if (_relay)
                _relay->ReportChecksum(static_cast<uint32_t>(_next_checksum_frame), checksum);
        }
        // The first ten frames of a generation are taken one by one, then every 60th: from
        // generation 0 these are 0 to 9, then 10, 70, 130. The counter moves on even if no
        // checksum could be had.
        _next_checksum_frame += _next_checksum_frame < _sync.GetGeneration() + 10 ? 1 : 60;
    }

    Log("last confirmed frame in p2p backend is %d.\n", total);
    if (confirmed && total >= 0) {
        // Bounded: at most the frames confirmed since the last poll, never the marker value.
        while (_num_spectators > 0 && _next_spectator_frame <= total) {
            Log("pushing frame %d to spectators.\n", _next_spectator_frame);
            // One input carries all players of the frame, and generation -1 marks it as belonging
            // to none.
            GameInput input;
            input.Init(nullptr, _input_size * _num_players);
            input.generation = -1;
            input.frame = _next_spectator_frame;
            _sync.ReadConfirmedInputs(input.bits, input.size, _next_spectator_frame);
            for (int32_t i = 0; i < _num_spectators; i++)
                _spectators[i]->SendInput(input);
            _next_spectator_frame++;
        }
        Log("setting confirmed frame in sync to %d.\n", total);
        // Sync is told after the spectators' inputs for these frames have been read from it.
        _sync.SetConfirmedFrame(total);
    }

    // The largest wait that any open endpoint recommends is passed on. The pause between
    // recommendations starts only when one is given; with a wait of 0 the next poll looks again.
    if (current > _next_recommended_sleep) {
        int32_t wait = 0;
        for (auto& endpoint : _endpoints)
            if (endpoint->IsOpen())
                wait = std::max(wait, endpoint->RecommendFrameDelay());
        if (wait > 0) {
            _wait_frames += static_cast<uint32_t>(wait);
            SessionEvent info;
            info.code = EV_TIMESYNC;
            info.u.timesync.frames_ahead = wait;
            _listener->OnEvent(&info);
            _next_recommended_sleep = current + RECOMMENDATION_INTERVAL;
        }
    }
    return ROLLBACK_OK;
}

int32_t Peer2PeerBackend::PollTwoPlayers(int32_t)
{
    int32_t total = NO_CONFIRMED_FRAME;
    for (int32_t i = 0; i < _num_players; i++) {
        bool connected = true;
        int32_t lastReceived = -1;
        UdpProtocol& endpoint = *_endpoints[static_cast<size_t>(i)];
        // An endpoint that is not running, such as the local player's, has no say and leaves the
        // player connected.
        if (endpoint.IsRunning())
            connected = endpoint.GetPeerConnectStatus(i, &lastReceived);
        ConnectStatus& status = _local_connect_status[i];
        // The lowest last frame of the players still connected: 41 and 38 give 38.
        if (!status.disconnected)
            total = std::min(total, status.last_frame);
        Log("  local endp: connected = %d, last_received = %d, total_min_confirmed = %d.\n", !status.disconnected,
            status.last_frame, total);
        if (!connected && !status.disconnected) {
            Log("disconnecting i %d by remote request.\n", i);
            // The peer reports this player as gone. The cut is made at the lowest frame found so
            // far, which already includes this player's own last frame.
            DisconnectPlayerQueue(i, total);
        }
        Log("  total_min_confirmed = %d.\n", total);
    }
    return total;
}

int32_t Peer2PeerBackend::PollNPlayers(int32_t)
{
    int32_t total = NO_CONFIRMED_FRAME;
    // For each player, finds the lowest last frame that any running endpoint or this side has
    // received. If the peers hold 40 and 37 and this side 42, the player is confirmed up to 37. A
    // single peer reporting the player as gone is enough to treat the player as gone.
    for (int32_t queue = 0; queue < _num_players; queue++) {
        bool connected = true;
        int32_t queueMin = NO_CONFIRMED_FRAME;
        Log("considering queue %d.\n", queue);
        for (int32_t i = 0; i < _num_players; i++) {
            UdpProtocol& endpoint = *_endpoints[static_cast<size_t>(i)];
            if (endpoint.IsRunning()) {
                int32_t last = -1;
                bool peerConnected = endpoint.GetPeerConnectStatus(queue, &last);
                connected = connected && peerConnected;
                queueMin = std::min(queueMin, last);
                Log("  endpoint %d: connected = %d, last_received = %d, queue_min_confirmed = %d.\n", i, peerConnected,
                    last, queueMin);
            } else {
                Log("  endpoint %d: ignoring... not running.\n", i);
            }
        }
        ConnectStatus& status = _local_connect_status[queue];
        if (!status.disconnected)
            queueMin = std::min(queueMin, status.last_frame);
        Log("  local endp: connected = %d, last_received = %d, queue_min_confirmed = %d.\n", !status.disconnected,
            status.last_frame, queueMin);
        // A player who is gone no longer holds back the total. The cut is repeated if another peer
        // cut earlier: when this side stopped at 42 and a peer at 37, it is redone at 37 so that
        // this side uses no input the peer lacks. Once the frames agree, nothing more happens.
        if (connected) {
            total = std::min(total, queueMin);
        } else if (!status.disconnected || status.last_frame > queueMin) {
            Log("disconnecting queue %d by remote request.\n", queue);
            DisconnectPlayerQueue(queue, queueMin);
        }
        Log("  total_min_confirmed = %d.\n", total);
    }
    return total;
}

void Peer2PeerBackend::DisconnectPlayerQueue(int32_t queue, int32_t frame)
{
    int32_t current = _sync.GetFrameCount();
    _endpoints[static_cast<size_t>(queue)]->Disconnect();
    ConnectStatus& status = _local_connect_status[queue];
    Log("Changing queue %d local connect status for last frame from %d to %d on disconnect request (current: %d).\n",
        queue, status.last_frame, frame, current);
    // The status must be final before RollBackTo, since Sync shares the array and the re-run has
    // to see the player as gone from this frame on.
    status.disconnected = true;
    status.last_frame = frame;
    // Only a cut in the past changes frames already played: a cut at 50 with the current frame 55
    // rolls back to 50, while -1 or the current frame needs no re-run.
    if (frame >= 0 && frame < current && !_sync.HasSavedFrame(frame)) {
        // A disconnect reported further back than the saved frames reach: nothing to re-run from.
        Log("cannot adjust simulation for %d disconnected @ %d: the frame is no longer saved.\n", queue, frame);
    } else if (frame >= 0 && frame < current) {
        Log("adjusting simulation to account for the fact that %d disconnected @ %d.\n", queue, frame);
        _sync.RollBackTo(frame);
        Log("finished adjusting simulation.\n");
    }
    SessionEvent info;
    info.code = EV_DISCONNECTED_FROM_PEER;
    info.u.disconnected.player = queue;
    _listener->OnEvent(&info);
    // The player who left may have been the last one the start was waiting for.
    CheckInitialSync();
}

void Peer2PeerBackend::PollRelayEvents()
{
    if (!_relay)
        return;
    UdpRelayProtocol::Event event;
    while (_relay->GetEvent(&event)) {
        SessionEvent info;
        // A case that breaks goes on to OnEvent below; one that continues sends nothing and takes
        // the next relay event.
        switch (event.type) {
        case UdpRelayProtocol::Event::kConnected:
            // A repeated answer must not rebuild endpoints that are already in use.
            if (_players_known)
                continue;
            DelayedInit(event.room_size, event.your_handle);
            info.code = EV_PLAYER_ASSIGNED;
            info.u.assigned.player = _local_player_handle;
            info.u.assigned.num_players = _num_players;
            break;
        case UdpRelayProtocol::Event::kConnectionRejected:
            info.code = EV_CONNECTION_REJECTED;
            break;
        case UdpRelayProtocol::Event::kGameFull:
            info.code = EV_GAME_FULL;
            break;
        case UdpRelayProtocol::Event::kStartGame:
            // Ignored once the game runs. Absent players are dropped before CheckInitialSync,
            // which would otherwise go on waiting for them.
            if (_synchronizing) {
                _game_started = true;
                DisconnectAbsentPlayers(event.peer_mask);
                CheckInitialSync();
            }
            continue;
        case UdpRelayProtocol::Event::kEndGame:
            info.code = EV_GAME_ENDED;
            Rollback_CopyText(info.u.ended.text, 256, event.text);
            break;
        case UdpRelayProtocol::Event::kNotSupportedProtocolVersion:
            info.code = EV_UNSUPPORTED_PROTOCOL;
            info.u.unsupported.reason = event.reason;
            Rollback_CopyText(info.u.unsupported.text, 256, event.text);
            break;
        case UdpRelayProtocol::Event::kChatMsg:
            // The sender must be an existing player; the target may also be -1, which is passed on
            // unchanged.
            if (!ValidPlayer(event.from) || (event.to != -1 && !ValidPlayer(event.to))) {
                Log("dropping chat from %d to %d: no such player.\n", event.from, event.to);
                continue;
            }
            info.code = EV_CHAT;
            info.u.chat.from = event.from;
            info.u.chat.to = event.to;
            Rollback_CopyText(info.u.chat.text, 128, event.text);
            break;
        case UdpRelayProtocol::Event::kPlayerPrefs:
            if (!ValidPlayer(event.player)) {
                Log("dropping preferences of player %d: no such player.\n", event.player);
                continue;
            }
            info.code = EV_PLAYER_PREFS;
            info.u.prefs.player = event.player;
            // Capped before the copy, so that no more than ROLLBACK_MAX_PREFS bytes go into the
            // event.
            info.u.prefs.length = std::min(event.length, ROLLBACK_MAX_PREFS);
            std::memcpy(info.u.prefs.data, event.data.data(), static_cast<size_t>(info.u.prefs.length));
            break;
        case UdpRelayProtocol::Event::kHighLatency:
            info.code = EV_HIGH_LATENCY;
            break;
        }
        _listener->OnEvent(&info);
    }
}

void Peer2PeerBackend::DelayedInit(int32_t count, int32_t local)
{
    Log("Delayed Init num_players: %u, local_player: %u.\n", count, local);
    RB_ASSERT(count > 0);
    RB_ASSERT(count <= UDP_MSG_MAX_PLAYERS);
    // The count is set before AddPlayer, which checks player numbers against it, and MakeEndpoints
    // runs before the endpoints are opened.
    _num_players = count;
    _local_player_handle = local;
    _sync.Init(MakeConfig(_listener, count, _input_size));
    MakeEndpoints(count);
    // Every player, the local one included, is opened as a remote at the relay's address. The
    // local endpoint is then closed, and not being open is how StartGame, DisconnectPlayer and
    // CheckInitialSync recognise it.
    for (int32_t i = 1; i <= count; i++) {
        SessionPlayer player;
        player.kind = PLAYER_REMOTE;
        player.player_number = i;
        player.address = _relay_address;
        player.port = _relay_port;
        AddPlayer(player, nullptr);
    }
    _endpoints[static_cast<size_t>(local)]->Close();
    // Set last, so that CheckInitialSync cannot pass while the endpoints are still being made.
    _players_known = true;
}

void Peer2PeerBackend::DisconnectAbsentPlayers(uint32_t mask)
{
    // Both callers make sure the session is still synchronising, so unlike DisconnectPlayerQueue
    // this neither rolls back nor sends an event.
    for (int32_t i = 0; i < _num_players; i++) {
        if (mask & (1u << i))
            continue;
        Log("Disconnecting endpoint: %u.\n", i);
        _endpoints[static_cast<size_t>(i)]->Disconnect();
        _local_connect_status[i].disconnected = true;
        if (_local_connect_status[i].last_frame != -1)
            Log("absent player %d already had frames up to %d.\n", i, _local_connect_status[i].last_frame);
    }
}

void Peer2PeerBackend::CheckInitialSync()
{
    if (!_players_known || !_synchronizing)
        return;
    // A relay session with a manual start or preferences waits for the relay's start event, even
    // if all peers are ready.
    if (_relay && (_manual_start || _player_prefs) && !_game_started)
        return;
    for (int32_t i = 0; i < _num_players; i++) {
        const UdpProtocol& endpoint = *_endpoints[static_cast<size_t>(i)];
        // Closed endpoints and disconnected players do not hold up the start; an open one that is
        // not yet running does.
        if (endpoint.IsOpen() && !endpoint.IsRunning() && !_local_connect_status[i].disconnected)
            return;
    }
    for (int32_t i = 0; i < _num_spectators; i++)
        if (_spectators[i]->IsOpen() && !_spectators[i]->IsRunning())
            return;
    if (!_listener->AvatarsReady())
        return;
    SessionEvent info;
    info.code = EV_RUNNING;
    _listener->OnEvent(&info);
    // Cleared after the event, so local input offered from inside the EV_RUNNING handler is still
    // refused.
    _synchronizing = false;
}

void Peer2PeerBackend::UpdateSessionStats(SessionStats* stats)
{
    // Before DelayedInit a relay session has no players, and the peer count below would come out
    // as -1.
    if (_num_players == 0)
        return;
    uint32_t now = timeGetTime();
    uint32_t counters[4] = {_udp.datagrams_sent, _udp.datagrams_received, _udp.bytes_sent, _udp.bytes_received};
    // The first call only takes the starting counters, as a rate needs two readings.
    if (!_stats_started) {
        _stats_started = true;
        _stats_time = now;
        std::copy(counters, counters + 4, _stats_counters);
        return;
    }
    uint32_t t = now - _stats_time;
    // Rates cover at least half a second, which also rules out a division by zero.
    if (t < 500)
        return;
    // Bits per millisecond equal kilobits per second: 12500 bytes in 1000 ms give 100. The counts
    // per second are scaled by 1000 instead, so 30 frames in 500 ms give 60.
    stats->kbps_sent = (counters[2] - _stats_counters[2]) * 8 / t;
    stats->kbps_received = (counters[3] - _stats_counters[3]) * 8 / t;
    stats->packets_sent_per_second = (counters[0] - _stats_counters[0]) * 1000 / t;
    stats->packets_received_per_second = (counters[1] - _stats_counters[1]) * 1000 / t;
    stats->frames_per_second = static_cast<uint32_t>(_sync.GetFrameCount() - _stats_frame) * 1000 / t;
    stats->rollback_frames = _sync.GetRollbackFrames();
    stats->local_frame_delay =
        _local_player_handle >= 0 ? static_cast<uint32_t>(_sync.GetFrameDelay(_local_player_handle)) : 0;
    stats->wait_frames = _wait_frames;
    // The stats own this array and Rollback_ResetState frees it; it is replaced only when the
    // number of peers changes.
    if (stats->peer_count != _num_players - 1) {
        delete[] stats->peers;
        stats->peers = new PeerStats[static_cast<size_t>(_num_players - 1)]();
        stats->peer_count = _num_players - 1;
    }
    int32_t entry = 0;
    for (auto& endpoint : _endpoints) {
        // Closed endpoints are skipped, so an entry's position is not a player handle: if player 1
        // of 3 is local, entry 1 belongs to player 2.
        if (!endpoint->IsOpen() || entry >= stats->peer_count)
            continue;
        stats->peers[entry].local_frame_advantage = static_cast<uint32_t>(endpoint->LocalAdvantage());
        stats->peers[entry].remote_frame_advantage = static_cast<uint32_t>(endpoint->RemoteAdvantage());
        stats->peers[entry].rtt = static_cast<uint32_t>(endpoint->Rtt());
        entry++;
    }
    // The baselines move only when rates were computed, so calls turned away above lose no traffic
    // or frames.
    _stats_time = now;
    std::copy(counters, counters + 4, _stats_counters);
    _stats_frame = _sync.GetFrameCount();
}
