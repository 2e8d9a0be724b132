#pragma once
// Ends a benchmark's room scene: its instances leave their object lists in creation order (each then
// heads its object's lists) and are deleted, the run's state is reset, and the room, the collision
// tree and the object table are freed.

#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_CollisionTree.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Main.h"

#include <vector>

inline void EndBenchScene(std::vector<CInstance*>& instances, CRoom* room)
{
    for (CInstance* instance : instances) {
        instance->RemoveFromLists();
        delete instance;
    }
    instances.clear();
    Run_Reset();
    delete room;
    Collision_Free();
    Object_FreeAll();
}
