/*
 * Keeps the player records of g_Rollback and turns them into what scripts see: an info struct for
 * one player id, or one instance in the current room for each entry of playerInstances. An
 * instance gets its variables first, then its decoded preferences, then its creation events.
 * Preferences pass through the general value serialiser and deserialiser, packed into a fixed-size
 * record. A separate pass searches the variables of persistent managed instances, nested arrays
 * and structs included, and warns about references to ids that the room's managed instances do not
 * have.
 */
#include "multiplayer/Rollback_Players.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM_Routines.h"
#include "Files/Graphics_API/Graphics_Support_Colour.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "multiplayer/Rollback_Deserialise.h"
#include "multiplayer/Rollback_Serialise.h"
#include "multiplayer/Rollback_State.h"

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace {
// A recorded name wins. Without a record, a name is made up only for a one-player game or a sync
// test; otherwise the lookup is an error and the name is empty.
std::string PlayerName(int32_t playerId)
{
    auto info = g_Rollback.playerInfos.find(playerId);
    if (info != g_Rollback.playerInfos.end())
        return info->second.name;
    // Player 0 of such a session without a record becomes "local player 0".
    if (g_Rollback.numPlayers == 1 || g_Rollback.sessionKind == ROLLBACK_SYNC_TEST)
        return "local player " + std::to_string(playerId);
    KKError("Failed to get user info for player_id %d.", playerId);
    return "";
}

// Fills in the four members besides the name. A player without a record gets the values of a
// default-constructed one, so the struct has the same members either way.
void SetInfoMembers(KKObjectBase* object, int32_t playerId)
{
    auto info = g_Rollback.playerInfos.find(playerId);
    RollbackPlayerInfo empty;
    // Both branches are lvalues of the same type, so this binds without a copy; `empty` has to
    // outlive the reference.
    const RollbackPlayerInfo& record = info != g_Rollback.playerInfos.end() ? info->second : empty;
    object->AddString("player_avatar_url", record.avatarUrl.c_str(), 0);
    object->AddReal("player_avatar_sprite", record.avatarSprite, 0);
    object->AddString("player_type", record.guest ? "Guest" : "User", 0);
    object->AddString("player_user_id", record.userId.c_str(), 0);
}

// The default avatar: a 64 x 64 sprite of a filled circle of radius 32 in the current draw colour.
int32_t DefaultAvatar()
{
    constexpr int32_t SIDE = 64;
    int32_t index = Sprite_AddEmpty();
    CSprite* sprite = Sprite_Data(index);
    // Without sprite data there is nothing to fill, and the index is handed back as it came.
    if (sprite == nullptr)
        return index;
    // Zero-filled, so pixels the loop skips keep alpha 0 and are transparent.
    std::vector<uint8_t> pixels(static_cast<size_t>(SIDE * SIDE * 4), 0);
    for (int32_t y = 0; y < SIDE; y++) {
        for (int32_t x = 0; x < SIDE; x++) {
            // Measured from the pixel's centre. Pixel (0, 0) gives -31.5 twice, a squared distance
            // of 1984.5 against 1024, and is skipped; pixel (0, 31) gives 992.5 and is filled.
            float dx = static_cast<float>(x) + 0.5f - 32.0f, dy = static_cast<float>(y) + 0.5f - 32.0f;
            if (dx * dx + dy * dy > 32.0f * 32.0f)
                continue;
            uint8_t* p = &pixels[static_cast<size_t>((y * SIDE + x) * 4)];
            // The lowest byte of the colour goes first: 0x0000FF gives 255, 0, 0 and then the
            // opaque alpha.
            p[0] = static_cast<uint8_t>(g_DrawColour & 0xFF);
            p[1] = static_cast<uint8_t>((g_DrawColour >> 8) & 0xFF);
            p[2] = static_cast<uint8_t>((g_DrawColour >> 16) & 0xFF);
            p[3] = 0xFF;
        }
    }
    sprite->LoadFromPixels(pixels.data(), SIDE, SIDE, 1, false, false, false, 0, 0, true);
    return index;
}

// Goes down through arrays and structs until it meets references, and warns about each id that is
// not in `known`. Instances are not entered, since their variables are not part of the value that
// points to them. Array elements are reported under the array's name, struct members under their
// own.
void WalkReferences(const char* name, const RValue& value, const std::unordered_set<int32_t>& known,
                    std::unordered_set<const void*>& visited, const KKObjectBase* self)
{
    uint32_t kind = RValue_Kind(value);
    if (kind == KIND_ARRAY && value.pArray != nullptr) {
        // An array already visited ends the walk here. This stops endless recursion on an array
        // that contains itself, and a shared array is reported once, under the name that reached
        // it first.
        if (!visited.insert(value.pArray).second)
            return;
        for (int32_t i = 0; i < value.pArray->GetLength(); i++)
            WalkReferences(name, *value.pArray->GetItem(i), known, visited, self);
    } else if (kind == KIND_OBJECT && value.pObj != nullptr && value.pObj->m_objectKind != OBJECT_KIND_INSTANCE) {
        // The same stop for structs, which can also form cycles.
        if (!visited.insert(value.pObj).second || value.pObj->m_pProperties == nullptr)
            return;
        PropertyMap* map = value.pObj->m_pProperties;
        for (int32_t i = 0; i < map->Capacity(); i++) {
            const auto& element = map->Elements()[i];
            // A hash of 0 marks an unused place in the table, whose key must not be looked up.
            if (element.hash != 0 && element.value != nullptr)
                WalkReferences(Variable_GetName(0, element.key), *element.value, known, visited, self);
        }
    } else if (kind == KIND_REF && !known.count(value.v32)) {
        DebugConsole.Output("Warning! Object referenced in variable '%s' does not exist in the current room. Likely "
                            "caused by creating the object in a different room. This reference will be replaced "
                            "with 'undefined' in Rollback state.\n",
                            name);
    }
    (void)self;
}
} // namespace

// Adds the player with instance id 0 when there is no entry yet and leaves an existing entry
// alone. The reference points into the map, so assigning to it changes the stored id. Having an
// entry here is what makes Rollback_CreatePlayerObjects create an instance for the player.
int32_t& Rollback_PlayerInstanceSlot(int32_t playerId)
{
    return g_Rollback.playerInstances.emplace(playerId, 0).first->second;
}

// Creates the record or overwrites each of these fields in an existing one. The avatar takes the
// draw colour in force at the time of this call.
void Rollback_AddPlayerInfo(int32_t playerId, bool guest)
{
    RollbackPlayerInfo& info = g_Rollback.playerInfos[playerId];
    info.name = "player " + std::to_string(playerId);
    info.avatarUrl.clear();
    info.guest = guest;
    info.userId.clear();
    info.avatarSprite = DefaultAvatar();
}

// The struct is made before the range check, so a bad id still yields a struct, only without
// members. With two players, ids 0 and 1 are accepted.
KKObjectBase* Rollback_GetPlayerInfo(int32_t playerId)
{
    RValue made{};
    KKCreateStruct(&made);
    KKObjectBase* result = made.pObj;
    if (playerId < 0 || playerId >= g_Rollback.numPlayers) {
        KKError("Info player_id %d is out of range.", playerId);
        return result;
    }
    result->AddString("player_name", PlayerName(playerId).c_str(), 0);
    SetInfoMembers(result, playerId);
    return result;
}

// Creates one instance per entry of playerInstances and stores its id in the entry. The object and
// the layer are checked before the loop, so a missing one leaves the room and the stored ids
// unchanged.
void Rollback_CreatePlayerObjects()
{
    DebugConsole.Output("Creating %d player objects in room.\n", static_cast<int>(g_Rollback.playerInstances.size()));
    // -1 stands for no player object set: the game makes its own, and only a reminder is printed.
    if (g_Rollback.playerObject == -1) {
        DebugConsole.Output("If player objects are created manually, make sure they are managed or multiplayer may not "
                            "work correctly.\n");
        return;
    }
    if (!Object_Exists(g_Rollback.playerObject)) {
        DebugConsole.Output("Could not find the provided player object: %d.\n", g_Rollback.playerObject);
        return;
    }
    const char* layerName = g_Rollback.playerLayerName.empty() ? "Instances" : g_Rollback.playerLayerName.c_str();
    // Having no current room ends in the same error as a missing layer.
    CLayer* layer = Run_CurrentRoom ? CLayerManager::GetLayerFromName(Run_CurrentRoom, layerName) : nullptr;
    if (layer == nullptr) {
        KKError("Could not get the layer to create players. You should pass layer name to the rollback_define_player "
                "function or create Instances layer.");
        return;
    }
    // Bound by reference, so the assignment to instanceId below writes into the map.
    for (auto& [playerId, instanceId] : g_Rollback.playerInstances) {
        CInstance* instance = Run_CurrentRoom->CreateInstanceLayer(0.0f, 0.0f, layer, g_Rollback.playerObject);
        // A failed creation skips this player and leaves its old id in the map.
        if (instance == nullptr)
            continue;
        if ((instance->m_instanceFlags & INSTANCE_MANAGED) == 0)
            KKError("Player objects must be managed when running multiplayer games.");
        instanceId = instance->m_id;
        // The variables are set before the events run, so that the player object's pre-create and
        // create code can already read them.
        instance->AddString("player_name", PlayerName(playerId).c_str(), 0);
        instance->AddReal("player_id", playerId, 0);
        instance->AddBool("player_local", playerId == g_Rollback.localPlayer, 0);
        auto info = g_Rollback.playerInfos.find(playerId);
        instance->AddString("player_avatar_url",
                            info != g_Rollback.playerInfos.end() ? info->second.avatarUrl.c_str() : "", 0);
        // Without a record the sprite is -1, the texts are empty and the type is "User".
        instance->AddReal("player_avatar_sprite", info != g_Rollback.playerInfos.end() ? info->second.avatarSprite : -1,
                          0);
        instance->AddString("player_type",
                            info != g_Rollback.playerInfos.end() && info->second.guest ? "Guest" : "User", 0);
        instance->AddString("player_user_id", info != g_Rollback.playerInfos.end() ? info->second.userId.c_str() : "",
                            0);
        RValue prefs{};
        // The variable exists even for a player whose preferences have not arrived or do not read;
        // it is then undefined.
        prefs.kind = KIND_UNDEFINED;
        auto found = g_Rollback.remotePrefs.find(playerId);
        if (found != g_Rollback.remotePrefs.end())
            Rollback_DeserialisePrefs(found->second, &prefs);
        instance->Add("player_prefs", &prefs, 0);
        RValue_Free(&prefs);
        PerformInstanceEvent(instance, instance, EVENT_PRECREATE, 0);
        PerformInstanceEvent(instance, instance, EVENT_CREATE, 0);
        // Set only after both events have run.
        instance->m_instanceFlags |= INSTANCE_CREATED;
    }
}

// Works in two passes, because an instance may refer to one that comes later in the room's list:
// all ids are gathered before any variable is looked at. Only managed instances that are neither
// destroyed nor waiting for it count as known, the same choice as Rollback_SavedInstances makes.
// Without a room nothing is checked.
void Rollback_CheckObjectReferences()
{
    std::unordered_set<int32_t> known;
    std::vector<CInstance*> persistent;
    for (CInstance* instance = Run_CurrentRoom ? Run_CurrentRoom->m_pActiveHead : nullptr; instance != nullptr;
         instance = instance->m_pRoomNext) {
        uint32_t flags = instance->m_instanceFlags;
        if ((flags & INSTANCE_MANAGED) == 0 || (flags & (INSTANCE_DESTROYED | INSTANCE_DESTROY_DEFERRED)) != 0)
            continue;
        known.insert(instance->m_id);
        if ((flags & INSTANCE_PERSISTENT) != 0)
            persistent.push_back(instance);
    }
    // Shared by all the instances, so a struct held by two of them is walked once.
    std::unordered_set<const void*> visited;
    for (CInstance* instance : persistent) {
        PropertyMap* map = instance->m_pProperties;
        if (map == nullptr)
            continue;
        for (int32_t i = 0; i < map->Capacity(); i++) {
            const auto& element = map->Elements()[i];
            if (element.hash != 0 && element.value != nullptr)
                WalkReferences(Variable_GetName(0, element.key), *element.value, known, visited, instance);
        }
    }
}

// Fails when the value holds a kind that cannot be written or needs more bytes than the record
// has; the record is then left untouched.
bool Rollback_SerialisePrefs(const RValue& value, RollbackPrefsRecord* record)
{
    RollbackWriter out;
    RollbackSerialiseContext context;
    // There is no owner and the context has no ordinals, so references are written with their raw
    // ids instead of positions in a saved list.
    Rollback_SerialiseValue(context, out, nullptr, value, 0);
    if (!context.error.empty() || out.Size() > sizeof record->data)
        return false;
    *record = RollbackPrefsRecord{};
    // The length tells the reader where the value ends inside the fixed array.
    record->length = static_cast<uint32_t>(out.Size());
    record->present = 1;
    std::memcpy(record->data, out.Data(), out.Size());
    return true;
}

// Reads the record twice, first only to check it and then to build the value, so that a broken
// record leaves undefined and not half a value. The old content of `out` is overwritten without
// being released, so it must not own anything.
void Rollback_DeserialisePrefs(const RollbackPrefsRecord& record, RValue* out)
{
    *out = RValue{};
    out->kind = KIND_UNDEFINED;
    // A stated length above the size of the array is cut to that size, which keeps the reader
    // inside the record.
    uint32_t length = record.length < sizeof record.data ? record.length : sizeof record.data;
    RollbackDeserialiseContext check;
    check.untrusted = true;
    RollbackReader probe(record.data, length);
    if (!Rollback_DeserialiseValue(check, probe, nullptr, nullptr, out))
        return;
    // The second read starts from a fresh context and reader, so nothing is carried over from the
    // check.
    RollbackDeserialiseContext context;
    context.untrusted = true;
    context.apply = true;
    RollbackReader in(record.data, length);
    Rollback_DeserialiseValue(context, in, nullptr, nullptr, out);
}
