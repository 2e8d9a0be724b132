/*
 * Turns one room into a copy of another and adds to a room's instance records. CopyFrom works in a
 * fixed order: settings and views, physics world, layers, data records, then the instances and
 * tiles those records describe, and last copies of the source's live instances. The layers must be
 * built before the instances, because a new instance looks up its layer in the target. Records are
 * shared by pointer unless the target owns its data, so AddInstanceRecord puts a new list in place
 * of the old one, and rooms sharing the old list do not see the change.
 */
#include "Files/Code/Code_Exec.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_CollisionTree.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_CameraHooks.h"
#include "Files/Room/Room_Class.h"
#include "Files/Object/Object_IdMap.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cmath>

namespace {
char* CopyText(const char* text)
{
    // Null stays null, so a room without a caption or marker is copied as one without.
    return text != nullptr ? KKStrDup(text) : nullptr;
}

// CopyFrom skips the records whose id a carried instance already has; otherwise two instances
// would answer to the same id.
bool IsCarried(int32_t id)
{
    return std::any_of(Room_CarriedInstances.begin(), Room_CarriedInstances.end(),
                       [id](const CInstance* instance) { return instance->m_id == id; });
}

// An instance of the room's data, linked into the target; no event runs.
void CreateFromRecord(CRoom* target, const RoomInstanceRecord& record)
{
    // The instance takes the id stored in the record, since the room's layers refer to it by that
    // id; CopyInstance draws a fresh one instead.
    auto* instance =
        new CInstance(static_cast<float>(record.x), static_cast<float>(record.y), record.id, record.objectIndex, true);
    instance->m_pCreationCode = Code_GetEntry(record.creationCode);
    instance->m_pPreCreateCode = Code_GetEntry(record.preCreateCode);
    instance->SetImageXScale(record.xscale);
    instance->SetImageYScale(record.yscale);
    instance->m_imageSpeed = record.imageSpeed;
    instance->m_imageIndex = static_cast<float>(record.imageIndex);
    // Current and previous position start at the same frame, so the pair shows no movement yet.
    instance->m_sequencePosition = instance->m_imageIndex;
    instance->m_sequencePositionPrevious = instance->m_imageIndex;
    instance->m_imageBlend = record.colour & 0xFFFFFFu;
    instance->UpdateSimpleDrawFlag();
    // The top byte is the alpha: a colour word of 0x80FF0000 gives blend 0xFF0000 and alpha 128 /
    // 255, about 0.5.
    instance->m_imageAlpha = static_cast<float>(record.colour >> 24) / 255.0f;
    instance->UpdateSimpleDrawFlag();
    instance->SetImageAngle(record.angle);
    g_CurrentEventObject = instance->m_objectIndex;
    instance->CreatePhysicsObject(target);
    // The target's layers are asked which of them lists the record's id. An id that no layer lists
    // goes to AddInstance, which is given no layer.
    CLayer* layer = CLayerManager::GetLayerFromID(target, CLayerManager::GetInstanceLayerID(target, record.id));
    if (layer != nullptr)
        CLayerManager::AddInstanceToLayer(target, layer, instance);
    else
        CLayerManager::AddInstance(target, instance);
    AddGlobalObjectReference(instance);
    target->InsertActive(instance);
    InstanceIdMap_Add(instance);
    Collision_AddInstance(instance);
    // Ids are queued in record order, and an instance made from a record is not complete until its
    // creation has been run from this list.
    target->m_createdIds.push_back(record.id);
}

// A copy of a live instance of the source with a fresh id: two live instances never share one.
CInstance* CopyInstance(const CInstance* source, bool addToObjectLists)
{
    auto* copy = new CInstance(0.0f, 0.0f, 0, g_InternalObjectIndex, false);
    copy->CopyFrom(const_cast<CInstance*>(source), addToObjectLists);
    // Set after the copying, so that the fresh id replaces whatever id CopyFrom left.
    copy->m_id = Room_NewInstanceId();
    AddGlobalObjectReference(copy);
    return copy;
}
} // namespace

// The two must be different rooms: the target's texts are freed, and with clearFirst its contents
// are emptied, before the source is read.
void CRoom::CopyFrom(CRoom* target, const CRoom* source, bool clearFirst, bool createFromData)
{
    if (clearFirst)
        target->Clear();
    // A null source leaves the target just cleared, or untouched when clearFirst is false.
    if (source == nullptr)
        return;
    MemoryManager::Free(target->m_pCaption);
    target->m_pCaption = CopyText(source->m_pCaption);
    target->m_width = source->m_width;
    target->m_height = source->m_height;
    target->m_speed = source->m_speed;
    target->m_persistent = source->m_persistent;
    target->m_colour = source->m_colour;
    target->m_showColour = source->m_showColour;
    MemoryManager::Free(target->m_pCreationCodeMarker);
    target->m_pCreationCodeMarker = CopyText(source->m_pCreationCodeMarker);
    target->m_pCreationCode = source->m_pCreationCode;
    target->m_physicsEnabled = source->m_physicsEnabled;
    target->m_gravityX = source->m_gravityX;
    target->m_gravityY = source->m_gravityY;
    target->m_pixelsToMetres = source->m_pixelsToMetres;
    target->m_formatVersion = source->m_formatVersion;
    target->m_backgrounds = source->m_backgrounds;
    target->m_viewsEnabled = source->m_viewsEnabled;
    target->m_clearWindow = source->m_clearWindow;
    target->m_clearDisplay = source->m_clearDisplay;
    for (size_t i = 0; i < target->m_views.size(); ++i) {
        // The surface id belongs to the target and is put back after the whole view is
        // overwritten, so the target does not take over the source's surface. The camera id comes
        // across with the view and stays as it is unless the newer-game branch replaces it with a
        // clone.
        const int32_t surface = target->m_views[i].surfaceId;
        target->m_views[i] = source->m_views[i];
        target->m_views[i].surfaceId = surface;
        // Each copy of a room follows its own cameras.
        if (Runner_IsNewerGame())
            target->m_views[i].cameraId = Room_CloneCamera(source->m_views[i].cameraId);
    }
    // A source without a physics world leaves the target's world alone. A source with one replaces
    // it, by null when no copy hook is set.
    if (source->m_pPhysicsWorld != nullptr)
        target->m_pPhysicsWorld.reset(
            g_PhysicsHooks.copyWorld != nullptr ? g_PhysicsHooks.copyWorld(source->m_pPhysicsWorld.get()) : nullptr);
    CLayerManager::BuildRoomLayers(target, source);

    // A target that owns its data gets lists just below even from a source without an entry, so it
    // counts as having one.
    target->m_hasDataEntry = source->m_hasDataEntry || target->m_ownsData;
    target->m_dataSpeed = source->m_dataSpeed;
    if (target->m_ownsData) {
        // Own copies of both lists; an absent list becomes an empty one, so a target owning its
        // data ends up with neither pointer null.
        target->m_pDataInstances = std::make_shared<RoomInstanceRecords>(
            source->m_pDataInstances != nullptr ? *source->m_pDataInstances : RoomInstanceRecords());
        target->m_pDataTiles = std::make_shared<RoomTileRecords>(source->m_pDataTiles != nullptr ? *source->m_pDataTiles
                                                                                                 : RoomTileRecords());
    } else {
        target->m_pDataInstances = source->m_pDataInstances;
        target->m_pDataTiles = source->m_pDataTiles;
    }

    // The source's flag is tested, not the target's, which may be true merely because the target
    // owns its data.
    if (createFromData && source->m_hasDataEntry) {
        if (source->m_pDataInstances != nullptr) {
            target->m_createdIds.clear();
            target->m_createdIds.reserve(source->m_pDataInstances->size());
            for (const RoomInstanceRecord& record : *source->m_pDataInstances) {
                // Records with a negative object index make nothing, and a carried instance
                // already stands for its record.
                if (record.objectIndex < 0 || IsCarried(record.id))
                    continue;
                CreateFromRecord(target, record);
            }
        }
        // The tiles are replaced even when the source has no tile list, which leaves the target
        // with none.
        target->m_tiles.clear();
        if (source->m_pDataTiles != nullptr)
            for (const RoomTileRecord& record : *source->m_pDataTiles)
                target->m_tiles.push_back(RoomTile_FromRecord(record));
    } else if (!target->m_ownsData) {
        // Without creation from data the running tiles are copied as they stand, with changes made
        // since the room started.
        target->m_tiles = source->m_tiles;
    } else {
        // A copy owning its data keeps its tiles as records and has no running ones until a room
        // is made from it.
        target->m_tiles.clear();
    }

    // These copies come on top of the instances made from records. Active ones join the object
    // lists; the deactivated ones below are copied without joining them.
    for (const CInstance* instance = source->m_pActiveHead; instance != nullptr; instance = instance->m_pRoomNext) {
        CInstance* copy = CopyInstance(instance, true);
        target->InsertActive(copy);
        InstanceIdMap_Add(copy);
    }
    for (const CInstance* instance = source->m_pDeactiveHead; instance != nullptr; instance = instance->m_pRoomNext) {
        CInstance* copy = CopyInstance(instance, false);
        target->LinkDeactivated(copy);
        InstanceIdMap_Add(copy);
    }
}

int32_t CRoom::AddInstanceRecord(CRoom* room, float x, float y, int32_t objectIndex)
{
    // The old list may be shared with a template or another room, so the record is added to a copy
    // of it. An absent list starts as empty.
    auto records = std::make_shared<RoomInstanceRecords>(room->m_pDataInstances != nullptr ? *room->m_pDataInstances
                                                                                           : RoomInstanceRecords());
    RoomInstanceRecord record{};
    // Positions lose their fraction towards zero: 10.7 becomes 10 and -3.9 becomes -3.
    record.x = static_cast<int32_t>(std::trunc(x));
    record.y = static_cast<int32_t>(std::trunc(y));
    record.objectIndex = objectIndex;
    record.id = Room_NewInstanceId();
    record.creationCode = ROOM_NO_CODE_SLOT;
    record.preCreateCode = ROOM_NO_CODE_SLOT;
    record.xscale = 1.0f;
    record.yscale = 1.0f;
    record.imageSpeed = 1.0f;
    // White blend with alpha 255, which CreateFromRecord turns into 1.0. The image index and angle
    // stay 0 from the initialiser.
    record.colour = 0xFFFFFFFFu;
    records->push_back(record);
    room->m_pDataInstances = std::move(records);
    // Without the flag CopyFrom would ignore the records when creating from data.
    room->m_hasDataEntry = true;
    return record.id;
}

void CRoom::InitNewData(CRoom* room)
{
    // Both lists are made empty rather than left null, since null means that the list is absent.
    room->m_hasDataEntry = true;
    room->m_dataSpeed = 30;
    room->m_pDataInstances = std::make_shared<RoomInstanceRecords>();
    room->m_pDataTiles = std::make_shared<RoomTileRecords>();
}
