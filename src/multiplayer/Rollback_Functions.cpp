/*
 * Implements the rollback functions and built-in variables that scripts see. The define and use
 * calls store settings in g_Rollback, which rollback_create_game reads when it builds the session,
 * so they have to come first. Creation picks a sync test or a single-player game and refuses
 * online play. Input and player info can be read once the game is running, and the variables are
 * getters over the same shared state.
 */
#include "multiplayer/Rollback_Functions.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Variable_BuiltInTable.h"
#include "Files/Object/Object_CollisionTree.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Rollback.h"
#include "multiplayer/Rollback_Input.h"
#include "multiplayer/Rollback_LaunchParameters.h"
#include "multiplayer/Rollback_Listener.h"
#include "multiplayer/Rollback_Players.h"
#include "multiplayer/Rollback_SeedLock.h"
#include "multiplayer/Rollback_State.h"
#include "multiplayer/lib/session.h"

#include <cstring>

namespace {
// Online rollback play runs only in the engine's velrix target, whose relay service connects the
// players; this runner plays rollback games on one machine, so its refusals say so.
constexpr const char* kOnlineMeaning =
    "(velrix is the target that plays rollback games online, with players on other machines; this runner "
    "plays them on one machine only: one player, or a sync test of up to 4 players with "
    "rollback_create_game(players, true))";

// The relay service's API host: configuration of the build.
constexpr const char* ROLLBACK_API_HOST = "api.zorvane.invalid";

// Guards the settings that are read during creation; a change after that would not reach the
// session already built.
void RefuseOnceCreated(const char* name)
{
    if (g_Rollback.created)
        KKError("%s must be called before rollback_create_game and rollback_join_game", name);
}

// Shared by create and join. Setting created here is what makes later calls to the guarded define
// functions raise an error.
void EnterManagedMode()
{
    Run_SetRollbackActive(true);
    Collision_ExcludeManagedInstances();
    g_Rollback.created = true;
    g_RandomSeedLocked = true;
}

// Gives null for anything but a struct, so callers can test the result and ignore unsuitable
// arguments.
KKObjectBase* StructArgument(const RValue& value)
{
    return RValue_Kind(value) == KIND_OBJECT && value.pObj != nullptr ? value.pObj : nullptr;
}

void SetObject(RValue* result, KKObjectBase* object)
{
    result->kind = KIND_OBJECT;
    result->flags = 0;
    result->pObj = object;
}

// The player a function asks about: its argument, else the calling instance's "player_id".
bool PlayerArgument(CInstance* self, int32_t argc, RValue* args, const char* notStarted, const char* noPlayerId,
                    int32_t* player)
{
    // Returns false only here, and the callers then leave their result untouched. An explicit
    // argument wins over the instance's player_id and is not range-checked.
    if (!g_Rollback.running) {
        KKError("%s", notStarted);
        return false;
    }
    if (argc >= 1) {
        *player = KKGetInt32(args, 0);
        return true;
    }
    // A self that is not an instance gives null and ends in the same error as a missing or
    // undefined player_id.
    CInstance* instance = Instance_OfSelf(self);
    RValue* id = instance ? instance->FindProperty("player_id") : nullptr;
    if (id == nullptr || RValue_Kind(*id) == KIND_UNSET || RValue_Kind(*id) == KIND_UNDEFINED) {
        KKError("%s", noPlayerId);
        *player = 0; // when the error returns, player 0 is read
        return true;
    }
    *player = KKGetInt32(id, 0);
    return true;
}

// Hands over preferences stored before a session existed. Without stored ones nothing is sent. A
// sync test sends them once for each player, while single player uses the form without a player
// number.
void StartPrefs(bool forPlayer, int32_t player)
{
    if (!g_Rollback.localPrefs.present)
        return;
    uint32_t code = forPlayer ? Rollback_SendPlayerPrefsFor(g_Rollback.session, g_Rollback.localPrefs.data,
                                                            g_Rollback.localPrefs.length, static_cast<uint32_t>(player))
                              : Rollback_SendPlayerPrefs(g_Rollback.session, g_Rollback.localPrefs.data,
                                                         g_Rollback.localPrefs.length);
    if (code != ROLLBACK_OK)
        KKError("rollback_create_game failed to set the default player preferences");
}

// Player ids count from 0 in scripts but from 1 in the session, so id 0 is registered as
// player_number 1. The handle is not kept.
void AddPlayer(int32_t id, bool local)
{
    SessionPlayer player;
    player.kind = local ? PLAYER_LOCAL : PLAYER_REMOTE;
    player.player_number = id + 1;
    uint32_t handle = 0;
    Rollback_AddPlayer(g_Rollback.session, player, &handle);
}

// Reports a value that cannot be serialised within ROLLBACK_MAX_PREFS bytes.
void SerialisePrefsOrFail(const RValue& value, RollbackPrefsRecord* record)
{
    if (!Rollback_SerialisePrefs(value, record))
        KKError("rollback preferences must be a value of at most %d bytes when serialised", ROLLBACK_MAX_PREFS);
}

// Returns true so that the frame and event getters can end with a single call.
bool Int64(RValue* o, int64_t value)
{
    o->kind = KIND_INT64;
    o->flags = 0;
    o->v64 = value;
    return true;
}

bool GV_CurrentFrame(CInstance*, int32_t, RValue* o)
{
    return Int64(o, g_Rollback.currentFrame);
}
bool GV_ConfirmedFrame(CInstance*, int32_t, RValue* o)
{
    // Reads as -1 while there is no session to ask.
    return Int64(o, g_Rollback.session ? Rollback_GetConfirmedFrame(g_Rollback.session) : -1);
}
bool GV_EventId(CInstance*, int32_t, RValue* o)
{
    return Int64(o, g_Rollback.eventId);
}
bool GV_EventParam(CInstance*, int32_t, RValue* o)
{
    // Without an event parameter the variable reads as undefined, not as an object holding a null
    // pointer.
    if (g_Rollback.eventParam == nullptr) {
        RValue_SetUndefined(o);
        return true;
    }
    SetObject(o, g_Rollback.eventParam);
    return true;
}
bool GV_GameRunning(CInstance*, int32_t, RValue* o)
{
    o->kind = KIND_BOOL;
    o->flags = 0;
    o->val = g_Rollback.running ? 1.0 : 0.0;
    return true;
}
bool GV_ApiServer(CInstance*, int32_t, RValue* o)
{
    std::string text = std::string("https://") + ROLLBACK_API_HOST;
    KKSetString(o, text.c_str());
    return true;
}
} // namespace

// Only stores the choice; it reaches the session as an argument when the game is created.
void F_RollbackUseManualStart(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    RefuseOnceCreated("rollback_use_manual_start");
    g_Rollback.manualStart = true;
}

void F_RollbackChat(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The connection matters for multiplayer alone; in a sync test or single-player game this
    // check does not apply.
    if (g_Rollback.sessionKind == ROLLBACK_MULTIPLAYER && !g_Rollback.connected)
        KKError("Could not call rollback_chat before fully connected to the game. Try waiting for the "
                "rollback_game_info event.");
    KKGetString(args, 0);
    if (argc >= 2)
        KKGetInt32(args, 1);
}

// Switches preferences on, which the set and get functions require, and may store a first value
// for StartPrefs to send at creation.
void F_RollbackUsePlayerPrefs(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RefuseOnceCreated("rollback_use_player_prefs");
    g_Rollback.usePlayerPrefs = true;
    if (argc >= 1)
        SerialisePrefsOrFail(args[0], &g_Rollback.localPrefs);
}

void F_RollbackSetPlayerPrefs(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (!g_Rollback.usePlayerPrefs)
        KKError("rollback_use_player_prefs must be called before rollback_set_player_prefs");
    // Preferences are fixed once the game runs, so the call ends here without serialising the new
    // value.
    if (g_Rollback.running) {
        KKError("rollback_set_player_prefs has to be called before rollback_start_game");
        return;
    }
    RollbackPrefsRecord record;
    SerialisePrefsOrFail(args[0], &record);
    // The record goes straight to a session that can take it, which outside multiplayer means as
    // soon as one exists. Otherwise it is kept in localPrefs until creation sends it.
    if (g_Rollback.session != nullptr && (g_Rollback.sessionKind != ROLLBACK_MULTIPLAYER || g_Rollback.connected)) {
        if (Rollback_SendPlayerPrefs(g_Rollback.session, record.data, record.length) != ROLLBACK_OK)
            KKError("rollback_set_player_prefs failed to set the preferences");
        return;
    }
    g_Rollback.localPrefs = record;
}

void F_RollbackGetPlayerPrefs(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (!g_Rollback.usePlayerPrefs)
        KKError("rollback_use_player_prefs must be called before rollback_get_player_prefs");
    // Without an argument the function asks about the local player.
    int32_t player = argc >= 1 ? KKGetInt32(args, 0) : g_Rollback.localPlayer;
    // Before a multiplayer connection the local player's preferences exist only in the stored
    // record, so they are read from there and not from the per-player map.
    if (g_Rollback.sessionKind == ROLLBACK_MULTIPLAYER && !g_Rollback.connected && player == g_Rollback.localPlayer &&
        g_Rollback.localPrefs.present) {
        Rollback_DeserialisePrefs(g_Rollback.localPrefs, result);
        return;
    }
    // Looked up with find, since indexing the map would add an empty record for an unknown player.
    // If nothing is found, the result is left as it came in.
    auto found = g_Rollback.remotePrefs.find(player);
    if (found != g_Rollback.remotePrefs.end() && found->second.present)
        Rollback_DeserialisePrefs(found->second, result);
}

void F_RollbackDefinePlayer(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    int32_t object = KKGetInt32(args, 0);
    // After creation the call is still accepted for the object already defined, which lets a
    // script repeat its definition or change the layer; a different object is refused.
    if (g_Rollback.created && object != g_Rollback.playerObject) {
        KKError("rollback_define_player must be called before rollback_create_game and rollback_join_game");
        return;
    }
    g_Rollback.playerObject = object;
    // A layer argument that is not a string is ignored, and the earlier layer name stays.
    if (argc >= 2 && RValue_Kind(args[1]) == KIND_STRING)
        g_Rollback.playerLayerName = KKGetString(args, 1);
}

void F_RollbackDefineInput(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    RefuseOnceCreated("rollback_define_input");
    if (KKObjectBase* definition = StructArgument(args[0]))
        RollbackInput_Define(definition);
}

void F_RollbackDefineMockInput(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RefuseOnceCreated("rollback_define_mock_input");
    int32_t player = static_cast<int32_t>(KKGetReal(args, 0));
    // Without a struct as second argument no mock input is defined for the player.
    if (argc >= 2)
        if (KKObjectBase* definition = StructArgument(args[1]))
            RollbackInput_DefineMock(player, definition);
}

void F_RollbackDefineInputFrameDelay(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    RefuseOnceCreated("rollback_define_input_frame_delay");
    g_Rollback.frameDelay = KKGetInt32(args, 0);
}

// Builds the session in a fixed order: settings and player count, session kind, input definitions,
// the session itself, then its players and their preferences.
void F_RollbackCreateGame(RValue*, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    EnterManagedMode();
    CInstance* caller = Instance_OfSelf(self);
    // A warning only: an unmanaged caller does not stop the game from being created.
    if (caller != nullptr && (caller->m_instanceFlags & INSTANCE_MANAGED) == 0)
        DebugConsole.Output("Warning: Function rollback_create_game is called from an unmanaged instance.\n");
    // The game and track a launcher names; this runner has no use for them.
    Rollback_GetLaunchParameter("game");
    Rollback_GetLaunchParameter("track");
    int32_t players = KKGetInt32(args, 0);
    g_Rollback.numPlayers = players;
    if (players < 1 || players > 4) {
        KKError("rollback_create_game, number of players set to %d but must be in the range 1 to 4", players);
        return;
    }
    // The sync test is the default when the second argument is left out.
    bool syncTest = argc < 2 || KKGetBool(args, 1);
    // With one argument of 1 the kind is a sync test, with 1 and false it is single player, and
    // with 2 and false it is multiplayer, which is refused below.
    g_Rollback.sessionKind = syncTest       ? ROLLBACK_SYNC_TEST
                             : players == 1 ? ROLLBACK_SINGLE_PLAYER
                                            : ROLLBACK_MULTIPLAYER;
    if (argc >= 3)
        KKGetString(args, 2);
    if (g_Rollback.sessionKind == ROLLBACK_MULTIPLAYER) {
        KKError("Multiplayer rollback is only supported in the velrix target. %s", kOnlineMeaning);
        return;
    }
    // Has to come before the session starts, because RollbackInput_InputSize is passed to it below
    // and depends on the definitions.
    RollbackInput_SetDefaultDefinitions();
    // A second call replaces the session of the first; deleting null on the first call does
    // nothing.
    delete g_Rollback.session;
    g_Rollback.session = new SessionHandle;
    Rollback_CreateSessionHandle(g_Rollback.session);
    g_Rollback.localPlayer = 0;
    if (g_Rollback.sessionKind == ROLLBACK_SYNC_TEST) {
        DebugConsole.Output("Starting in local synctest mode, all events will fire twice\n");
        if (Rollback_StartSyncTest(g_Rollback.session, Rollback::Listener(), "zorvane", players,
                                   RollbackInput_InputSize(), g_Rollback.manualStart,
                                   g_Rollback.usePlayerPrefs) != ROLLBACK_OK) {
            KKError("rollback_create_game: the input definitions do not fit the input record of %d players", players);
            return;
        }
        // The setting may have been made before any session existed, so the stored value is
        // applied now.
        Rollback_SetRandomInput(g_Rollback.session, g_Rollback.useRandomInput ? 1 : 0);
        g_Rollback.drivesFrames = true;
        Run_SetRollbackActive(true);
        // Player 0 is the local one and the rest are added as remote, though all of them run on
        // this machine. With 3 players, ids 1 and 2 are remote.
        for (int32_t i = 0; i < players; i++) {
            Rollback_AddPlayerInfo(i, i != 0);
            AddPlayer(i, i == 0);
            StartPrefs(true, i);
        }
        return;
    }
    DebugConsole.Output("Starting in single player mode\n");
    if (Rollback_StartSession(g_Rollback.session, Rollback::Listener(), "zorvane", 1, RollbackInput_InputSize(), 0, 0,
                              g_Rollback.manualStart, g_Rollback.usePlayerPrefs) != ROLLBACK_OK) {
        KKError("rollback_create_game: the input definitions do not fit the input record");
        return;
    }
    g_Rollback.drivesFrames = true;
    // Undoes the activation made by EnterManagedMode; a sync test leaves it on.
    Run_SetRollbackActive(false);
    Rollback_AddPlayerInfo(0, false);
    AddPlayer(0, true);
    StartPrefs(false, 0);
}

// Joining is not possible here, so the script gets false and a console warning instead of an
// error. The managed mode is still entered, so the guarded define functions refuse calls
// afterwards.
void F_RollbackJoinGame(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    EnterManagedMode();
    Run_SetRollbackActive(false);
    DebugConsole.Output("Warning: You can only join multiplayer games in the velrix target. %s\n", kOnlineMeaning);
    result->kind = KIND_BOOL;
    result->flags = 0;
    result->val = 0.0;
}

// Does nothing without a session or when the game is already running, so a repeated call has no
// effect.
void F_RollbackStartGame(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    if (g_Rollback.session != nullptr && !g_Rollback.running)
        Rollback_StartGame(g_Rollback.session);
}

// Marks the game as ended without deleting the session. Rollback_AdvanceFrame tests the mark right
// after its step, so a call made during a step also stops that frame from being completed.
void F_RollbackLeaveGame(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    Collision_IncludeManagedInstances();
    Run_SetRollbackActive(false);
    g_Rollback.ended = true;
}

void F_RollbackGetInput(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    int32_t player = 0;
    if (!PlayerArgument(
            self, argc, args, "Do not read player input before the game has started. Call to rollback_get_input().",
            "Could not find player_id on this instance, you need to pass it in to rollback_get_input().", &player))
        return;
    // The flag tells the input code whether this is a sync test.
    SetObject(result, RollbackInput_GetInputStruct(player, g_Rollback.sessionKind == ROLLBACK_SYNC_TEST));
}

void F_RollbackGetInfo(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    int32_t player = 0;
    if (!PlayerArgument(
            self, argc, args, "Do not read player info before the game has started. Call to rollback_get_info().",
            "Could not find player_id on this instance, you need to pass it in to rollback_get_info().", &player))
        return;
    SetObject(result, Rollback_GetPlayerInfo(player));
}

void F_RollbackUseRandomInput(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Stored as well as applied, so the choice also holds for a session created later.
    g_Rollback.useRandomInput = KKGetBool(args, 0);
    if (g_Rollback.session != nullptr)
        Rollback_SetRandomInput(g_Rollback.session, g_Rollback.useRandomInput ? 1 : 0);
}

void F_RollbackDisplayEvents(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // Called without an argument, it turns the display on.
    g_Rollback.displayEvents = argc >= 1 ? KKGetBool(args, 0) : true;
}

void F_RollbackSyncOnFrame(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // The null test comes first, so without a session the script gets false and no call is made.
    bool synced = g_Rollback.session != nullptr && Rollback_SyncOnFrame(g_Rollback.session, 0) == ROLLBACK_OK;
    result->kind = KIND_BOOL;
    result->flags = 0;
    result->val = synced ? 1.0 : 0.0;
}

// Attaches the getters to entries that the built-in variable table already holds, so the names
// here must match the table's.
void InitRollbackVariables()
{
    const struct {
        const char* name;
        BuiltInVariableGetter getter;
    } rows[] = {{"rollback_current_frame", GV_CurrentFrame}, {"rollback_confirmed_frame", GV_ConfirmedFrame},
                {"rollback_event_id", GV_EventId},           {"rollback_event_param", GV_EventParam},
                {"rollback_game_running", GV_GameRunning},   {"rollback_api_server", GV_ApiServer}};
    for (const auto& row : rows) {
        int32_t index = Variable_BuiltIn_Find(row.name);
        // A name the table does not know is skipped, since a negative index would write outside
        // it.
        if (index < 0)
            continue;
        g_BuiltInVariables[index].getter = row.getter;
        // Clearing both the setter and canSet makes the variables read-only for scripts.
        g_BuiltInVariables[index].setter = nullptr;
        g_BuiltInVariables[index].canSet = false;
    }
}
