#include "Files/Object/Object_CollisionTree.h"

#include "Files/Object/Object_Instance.h"

PointerList g_CollisionPending;
bool g_CollisionTreeHoldsAll = false;

void Collision_MarkDirty(CInstance* instance)
{
    PointerList_AddUnique(&g_CollisionPending, instance);
}

void Collision_RemoveInstance(CInstance* instance)
{
    PointerList_Remove(&g_CollisionPending, instance);
    instance->m_instanceFlags &= ~INSTANCE_IN_TREE;
}
