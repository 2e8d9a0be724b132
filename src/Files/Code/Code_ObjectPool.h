#pragma once
// Per-kind free pools of script objects, linked through their next and previous fields.

#include "Files/Code/Code_Object.h"

extern KKObjectBase* g_ObjectFreePools[OBJECT_KIND_COUNT];

// Pushes a freed object at the head of its kind's pool.
void ObjectPool_Push(KKObjectBase* object);
// Deletes every pooled object and empties the pools.
void KKObjectBase_DrainPools();
