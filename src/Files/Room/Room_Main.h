#pragma once
// The least of a run-time room that the object model needs: the active instance list ordered by
// depth, the deactivated instance list, the persistent flag, and the map from instance id to
// instance with the instance-id counter. Room loading, starting and ending are not here yet.

#include <cstdint>
#include <vector>

class CInstance;
class KKObjectBase;

class CRoom {
public:
    CRoom() = default;
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    // Links the instance into the active list after the given one (at the head for null).
    void LinkActive(CInstance* instance, CInstance* after);
    // Appends the instance to the deactivated list and sets its flag 0x80000.
    void LinkDeactivated(CInstance* instance);
    // Takes the instance out of whichever list holds it (flag 0x80000 names the deactivated one).
    void UnlinkInstance(CInstance* instance);
    // A new instance with the next instance id, entered in the id map, its object's lists and the
    // active list at its depth's place; no event runs.
    CInstance* CreateInstanceDepth(float x, float y, int32_t depth, int32_t objectIndex);

    CInstance* m_pActiveHead = nullptr;
    CInstance* m_pActiveTail = nullptr;
    int32_t m_activeCount = 0;
    CInstance* m_pDeactiveHead = nullptr;
    CInstance* m_pDeactiveTail = nullptr;
    int32_t m_deactiveCount = 0;
    bool m_persistent = false;
};

// The instance with that id, or null.
KKObjectBase* Instance_FindByID(int32_t id);
void InstanceIdMap_Add(CInstance* instance);
// Removes the entry only when it maps the id to this very instance.
void InstanceIdMap_Remove(CInstance* instance);
void InstanceIdMap_Clear();
// Every mapped instance, in map order.
std::vector<CInstance*> InstanceIdMap_Instances();

// The next id of the instance-id counter; new instances take the ids after the last one.
int32_t Room_NewInstanceId();
void Room_SetLastInstanceId(int32_t id);
