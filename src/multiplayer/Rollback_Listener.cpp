/*
 * Answers the session's callbacks: it saves, loads, prints and compares game states, advances a
 * frame and handles network events. A saved state is the frame number, the instances, the last
 * frame's inputs and the random state, in that order, and saving, loading and the printed summary
 * must agree on it. Events update g_Rollback, and most are then passed to the game as an event
 * with an info struct. EV_PLAYER_ASSIGNED supplies the player numbers that GameStart relies on
 * when EV_RUNNING arrives.
 */
#include "multiplayer/Rollback_Listener.h"

#include "Files/Base/Console.h"
#include "Platform/Random.h"
#include "Files/Code/VM_Routines.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Iterator.h"
#include "Files/Object/Object_Rollback.h"
#include "Files/Object/Object_Targets.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_GameSpeed.h"
#include "Files/Object/Object_IdMap.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Host/Os/Clock.h"
#include "multiplayer/Rollback_Diff.h"
#include "multiplayer/Rollback_Frame.h"
#include "multiplayer/Rollback_Input.h"
#include "multiplayer/Rollback_Players.h"
#include "multiplayer/Rollback_Restore.h"
#include "multiplayer/Rollback_Serialise.h"
#include "multiplayer/Rollback_State.h"
#include "multiplayer/lib/session.h"

#include <cstring>

namespace {
// The single listener; Listener() hands out its address, so a caller must not delete it.
Rollback::ZVSessionListener s_listener;

// The session gets its own array, which FreeBuffer releases. A size of 0 still allocates one byte.
unsigned char* Copy(const uint8_t* data, size_t size)
{
    auto* copy = new unsigned char[size ? size : 1];
    std::memcpy(copy, data, size);
    return copy;
}

// Puts the game into its starting state on EV_RUNNING. The player count and input definitions must
// be set by then, as the input buffers are sized from them.
void GameStart()
{
    DebugConsole.Output("Game is running! You are player %u.\n", static_cast<unsigned>(g_Rollback.localPlayer));
    // -1 stands for a player without an instance, which the disconnect handling tests for.
    Rollback_PlayerInstanceSlot(g_Rollback.localPlayer) = -1;
    // A sync test resets the slot of each player here; otherwise a peer's slot is reset when that
    // peer connects.
    if (g_Rollback.sessionKind == ROLLBACK_SYNC_TEST)
        for (int32_t i = 0; i < g_Rollback.numPlayers; i++)
            Rollback_PlayerInstanceSlot(i) = -1;
    g_Rollback.running = true;
    RollbackInput_AllocateBuffers(g_Rollback.numPlayers);
    g_Rollback.currentFrame = 0;
    Run_CurrentFrame = 0;
    // The generator's state is kept before the seed replaces it.
    Random_Save(&g_Rollback.drawRandomState);
    // Seeded before the player objects are created, so random numbers drawn during their creation
    // already follow from randomSeed.
    Random_SetSeed(g_Rollback.randomSeed);
    Rollback_CheckObjectReferences();
    Rollback_CreatePlayerObjects();
    // Managed instances still alive restart their animation at image 0, so frames played before
    // the start do not carry into the game. Without a current room the loop does nothing.
    for (CInstance* instance = Run_CurrentRoom ? Run_CurrentRoom->m_pActiveHead : nullptr; instance != nullptr;
         instance = instance->m_pRoomNext) {
        uint32_t flags = instance->m_instanceFlags;
        if ((flags & INSTANCE_MANAGED) != 0 && (flags & (INSTANCE_DESTROYED | INSTANCE_DESTROY_DEFERRED)) == 0)
            instance->m_imageIndex = 0.0f;
    }
    // Comes last, when the buffers, the random seed and the player objects are in place.
    Rollback_RaiseStart(true);
}
} // namespace

namespace Rollback {
ZVSessionListener* Listener()
{
    return &s_listener;
}

// Packs the state and hands the session two buffers: the state and the list of instance ids, 4
// bytes each. Both are filled even when serialising fails; then the result is false and the error
// is kept as pending. Each is to be released through FreeBuffer.
bool ZVSessionListener::SaveGameState(unsigned char** buffer, int* len, unsigned char** extra, int* extraLen)
{
    // The writer survives between calls, one for each thread, so it must be cleared before use.
    static thread_local RollbackWriter out;
    out.Clear();
    out.Put<uint64_t>(static_cast<uint64_t>(g_Rollback.currentFrame));
    std::vector<uint32_t> ids;
    int32_t count = 0;
    std::string error;
    // Marks where the instances begin, so state_bytes leaves out the 8-byte frame number before
    // them.
    size_t before = out.Size();
    bool ok = Rollback_SerialiseInstances(out, &ids, &count, &error);
    if (!ok)
        Rollback_SetPendingError(error);
    if (g_Rollback.session != nullptr) {
        g_Rollback.session->stats.state_bytes = static_cast<uint32_t>(out.Size() - before);
        g_Rollback.session->stats.state_instances = static_cast<uint32_t>(count);
    }
    // Without the last inputs, the first frame after a load could not tell a newly pressed key
    // from a held one.
    const std::vector<uint8_t>& inputs = RollbackInput_LastFrame();
    out.PutBlock(inputs.data(), inputs.size());
    RandomSavedState random;
    Random_Save(&random);
    out.PutBlock(&random, sizeof random);
    *buffer = Copy(out.Data(), out.Size());
    *len = static_cast<int>(out.Size());
    *extra = Copy(reinterpret_cast<const uint8_t*>(ids.data()), ids.size() * 4);
    *extraLen = static_cast<int>(ids.size() * 4);
    return ok;
}

// Reads the parts in the order SaveGameState wrote them. The frame counters, inputs and random
// state are changed only once all checks have passed.
bool ZVSessionListener::LoadGameState(unsigned char* buffer, int len, unsigned char* extra, int extraLen)
{
    RollbackReader in(buffer, static_cast<size_t>(len));
    uint64_t frame = in.Get<uint64_t>();
    std::vector<uint8_t>& inputs = RollbackInput_LastFrame();
    RandomSavedState random;
    std::string error;
    RollbackReader rest = in;
    // The id list must hold at least one 4-byte id. After the instances, exactly the inputs and
    // the random state must remain: with two players and 2-byte records that is 4 bytes plus the
    // size of RandomSavedState. A state saved with another input size is therefore refused.
    if (in.Failed() || extraLen < 4 ||
        !Rollback_LoadInstances(rest, reinterpret_cast<const uint32_t*>(extra), static_cast<size_t>(extraLen),
                                static_cast<int64_t>(frame), &error) ||
        rest.Remaining() != inputs.size() + sizeof random) {
        Rollback_SetPendingError(error.empty() ? "rollback state does not read" : error);
        return false;
    }
    g_Rollback.currentFrame = static_cast<int64_t>(frame);
    // Both counters are set together, here as in GameStart, so they name the same frame.
    Run_CurrentFrame = g_Rollback.currentFrame;
    rest.GetBlock(inputs.data(), inputs.size());
    rest.GetBlock(&random, sizeof random);
    Random_Restore(&random);
    return true;
}

// Prints a readable summary and then the raw bytes in hex. The session's name argument is ignored
// and the result is false in each case.
bool ZVSessionListener::LogGameState(const char*, unsigned char* buffer, int len)
{
    DebugConsole.Output("--------------------------\n");
    Rollback_PrintStateSummary(buffer, len);
    DebugConsole.Output("\n");
    for (int i = 0; i < len; i++) {
        DebugConsole.Output("%02x ", buffer[i]);
        // Breaks the dump after each 32 bytes.
        if ((i + 1) % 32 == 0)
            DebugConsole.Output("\n");
    }
    DebugConsole.Output("\n--------------------------\n");
    return false;
}

// The result is true whatever the comparison finds; each call starts with a fresh diff context.
bool ZVSessionListener::CompareGameStates(unsigned char* a, int lenA, unsigned char* b, int lenB)
{
    RollbackDiffContext context;
    Rollback_DiffStates(context, a, lenA, b, lenB);
    return true;
}

void ZVSessionListener::FreeBuffer(void* buffer)
{
    // Must match the new[] in Copy, including the element type, because a void pointer cannot be
    // deleted as an array.
    delete[] static_cast<unsigned char*>(buffer);
}

bool ZVSessionListener::AdvanceFrame()
{
    return Rollback_AdvanceFrame();
}

// Handles one session event. Cases that end in break go on to raise the game's event with the info
// struct, while EV_RUNNING and EV_TIMESYNC return early and raise none here. An unknown code is
// still passed on, with nothing added to the struct.
bool ZVSessionListener::OnEvent(SessionEvent* event)
{
    RValue made{};
    KKCreateStruct(&made);
    KKObjectBase* info = made.pObj;
    const auto& u = event->u;
    switch (event->code) {
    case EV_CONNECTED_TO_PEER:
        DebugConsole.Output("Connected to player %d.\n", u.connected.player);
        // The new player starts out without an instance.
        Rollback_PlayerInstanceSlot(u.connected.player) = -1;
        info->AddReal("player_id", u.connected.player, 0);
        break;
    case EV_SYNCHRONIZING_WITH_PEER:
        // Progress is printed for the first step only: with a total of 5 it shows 20%. The test
        // for 0 guards the division.
        if (u.synchronizing.count == 1 && u.synchronizing.total != 0)
            DebugConsole.Output("Synchronizing with player %d, progress: %d%%\n", u.synchronizing.player,
                                100 / u.synchronizing.total);
        info->AddReal("player_id", u.synchronizing.player, 0);
        info->AddReal("count", u.synchronizing.count, 0);
        info->AddReal("total", u.synchronizing.total, 0);
        break;
    case EV_SYNCHRONIZED_WITH_PEER:
        DebugConsole.Output("Synchronized with player %d.\n", u.synchronized.player);
        info->AddReal("player_id", u.synchronized.player, 0);
        break;
    case EV_RUNNING:
        GameStart();
        return true;
    case EV_DISCONNECTED_FROM_PEER: {
        DebugConsole.Output("Disconnected from player %u.\n", static_cast<unsigned>(u.disconnected.player));
        // Uses find so that an unknown player does not gain an entry here.
        auto found = g_Rollback.playerInstances.find(u.disconnected.player);
        if (found != g_Rollback.playerInstances.end()) {
            if (found->second != -1) {
                KKObjectBase* object = Instance_FindByID(found->second);
                // The id may no longer lead to an object, or may lead to one of another kind, so
                // both are checked before the cast.
                if (object != nullptr && object->m_objectKind == OBJECT_KIND_INSTANCE) {
                    auto* instance = static_cast<CInstance*>(object);
                    Instance_DestroyTarget(instance, instance, TARGET_SELF, true, false);
                }
            }
            // Once the entry is gone, AvatarsReady no longer waits for this player.
            g_Rollback.playerInstances.erase(found);
        }
        info->AddReal("player_id", u.disconnected.player, 0);
        break;
    }
    case EV_TIMESYNC:
        // Being ahead of the peers becomes a pause in microseconds: 3 frames at 60 frames per
        // second give 3 * 1000000 / 60 = 50000.
        g_Rollback.waitUntil =
            Timing_Time() + static_cast<int64_t>(u.timesync.frames_ahead * 1000000.0 / GameSpeedTimer::GetFPS());
        return true;
    case EV_CONNECTION_INTERRUPTED:
        DebugConsole.Output("Connection to player %u interrupted, timeout: %d\n",
                            static_cast<unsigned>(u.interrupted.player), u.interrupted.disconnect_timeout);
        info->AddReal("player_id", u.interrupted.player, 0);
        info->AddReal("timeout", u.interrupted.disconnect_timeout, 0);
        break;
    case EV_CONNECTION_RESUMED:
        DebugConsole.Output("Connection to player %u resumed.\n", static_cast<unsigned>(u.resumed.player));
        info->AddReal("player_id", u.resumed.player, 0);
        break;
    case EV_GAME_FULL:
        DebugConsole.Output("Game is full!\n");
        break;
    case EV_PLAYER_ASSIGNED:
        DebugConsole.Output("Server says you are player %d of total %d players.\n", u.assigned.player,
                            u.assigned.num_players);
        // Stored before the calls below, because the frame delay is set for this player number.
        g_Rollback.localPlayer = u.assigned.player;
        g_Rollback.numPlayers = u.assigned.num_players;
        g_Rollback.connected = true;
        Rollback_SetFrameDelay(g_Rollback.session, static_cast<uint32_t>(g_Rollback.localPlayer),
                               g_Rollback.frameDelay);
        // Preferences are sent only when they are in use and have been set on this side.
        if (g_Rollback.usePlayerPrefs && g_Rollback.localPrefs.present)
            Rollback_SendPlayerPrefs(g_Rollback.session, g_Rollback.localPrefs.data, g_Rollback.localPrefs.length);
        info->AddReal("player_id", u.assigned.player, 0);
        info->AddReal("num_players", u.assigned.num_players, 0);
        break;
    case EV_CONNECTION_REJECTED:
        DebugConsole.Output("Client version unsupported\n");
        break;
    case EV_UNSUPPORTED_PROTOCOL:
        DebugConsole.Output("Unsupported protocol version. Error: %s\n", u.unsupported.text);
        g_Rollback.ended = true;
        break;
    case EV_GAME_ENDED:
        DebugConsole.Output("The game has ended. Error: %s\n", u.ended.text);
        g_Rollback.ended = true;
        break;
    case EV_CHAT:
        // A target of -1 means the message is for everyone.
        if (u.chat.to == -1)
            DebugConsole.Output("Received chat message from player %d to everyone: \"%s\".\n", u.chat.from,
                                u.chat.text);
        else
            DebugConsole.Output("Received chat message from player %d to %d: \"%s\".\n", u.chat.from, u.chat.to,
                                u.chat.text);
        info->AddString("message", u.chat.text, 0);
        info->AddReal("from", u.chat.from, 0);
        info->AddReal("to", u.chat.to, 0);
        break;
    case EV_PLAYER_PREFS: {
        DebugConsole.Output("Preferences set for player %d.\n", u.prefs.player);
        RollbackPrefsRecord record;
        record.length = static_cast<uint32_t>(u.prefs.length < 0 ? 0 : u.prefs.length);
        record.present = 1;
        std::memcpy(record.data, u.prefs.data, record.length);
        // Kept per player; a later message replaces the earlier record.
        g_Rollback.remotePrefs[u.prefs.player] = record;
        RValue prefs{};
        Rollback_DeserialisePrefs(record, &prefs);
        info->Add("preferences", &prefs, 0);
        RValue_Free(&prefs);
        info->AddReal("player_id", u.prefs.player, 0);
        break;
    }
    case EV_HIGH_LATENCY:
        DebugConsole.Output("Latency too high, not allowed to join game.\n");
        g_Rollback.ended = true;
        break;
    default:
        break;
    }
    // The event code and its struct have to be in place before the event is raised, since handlers
    // run inside PerformEventAll.
    g_Rollback.eventId = event->code;
    Rollback_SetEventParam(info);
    PerformEventAll(EVENT_OTHER, 78);
    return true;
}

// True once each player in playerInstances has an info entry whose avatar sprite exists and is
// larger than 1 by 1. With no players it is true at once.
bool ZVSessionListener::AvatarsReady()
{
    for (const auto& [player, instance] : g_Rollback.playerInstances) {
        auto info = g_Rollback.playerInfos.find(player);
        if (info == g_Rollback.playerInfos.end() || !Sprite_Exists(info->second.avatarSprite))
            return false;
        const CSprite* avatar = Sprite_Data(info->second.avatarSprite);
        if (avatar->m_width == 1 && avatar->m_height == 1) // not drawn yet
            return false;
    }
    return true;
}
} // namespace Rollback

// Decodes a saved state for printing without loading it into the game, reading the parts in the
// order SaveGameState wrote them.
void Rollback_PrintStateSummary(const unsigned char* buffer, int length)
{
    RollbackReader in(buffer, static_cast<size_t>(length));
    uint64_t frame = in.Get<uint64_t>();
    DebugConsole.Output("** state summary **\n");
    DebugConsole.Output("current frame: %d\n", static_cast<int>(frame));
    DebugConsole.Output("size: %d bytes\n\n", length);
    std::vector<CInstance*> instances;
    // Builds separate copies of the instances, which this function owns and must delete at the
    // end.
    Rollback_DeserialiseDetachedInstances(in, &instances);
    DebugConsole.Output("number of instances: %d\n", static_cast<int>(instances.size()));
    for (CInstance* instance : instances)
        DebugConsole.Output("- %s, x: %4f, y: %4f\n", Object_GetName(instance->m_objectIndex),
                            static_cast<double>(instance->m_x), static_cast<double>(instance->m_y));
    DebugConsole.Output("\n");
    // The state holds no length for the input block, so the size comes from the current buffer. A
    // state saved with another input size would shift everything read after this.
    size_t inputSize = RollbackInput_LastFrame().size();
    DebugConsole.Output("\ninput data:\n");
    // Stops early when the buffer runs out.
    for (size_t i = 0; i < inputSize && !in.Failed(); i++)
        DebugConsole.Output("%02x ", in.Get<uint8_t>());
    DebugConsole.Output("\n");
    RandomSavedState random{};
    in.GetBlock(&random, sizeof random);
    DebugConsole.Output("random state:\n");
    DebugConsole.Output("seed: %d\n", static_cast<int>(random.seed));
    DebugConsole.Output("index: %d\n", static_cast<int>(random.index));
    DebugConsole.Output("state: ");
    for (uint32_t word : random.state)
        DebugConsole.Output("%04x ", word);
    DebugConsole.Output("\n");
    // Comes after the last use of the instances, whose names and positions are printed above.
    Rollback_DeleteDetachedInstances(instances);
}
