#pragma once
// Per-kind free pools of script objects, linked through their next and previous fields.

#include "Files/Code/Code_Object.h"

extern KKObjectBase* g_ObjectFreePools[OBJECT_KIND_COUNT];

// Pushes a freed object at the head of its kind's pool.
void ObjectPool_Push(KKObjectBase* object);
// Deletes every pooled object and empties the pools (the locals pool too).
void KKObjectBase_DrainPools();
// Runs a plain struct's own "dispose" method (along the prototype chain; not for structs with
// inline slots) unless it ran already, and marks the struct disposed. True when it ran: the
// struct may have been made reachable again and must stay registered.
bool KKObjectBase_RunDispose(KKObjectBase* object);
// Marks the object disposed, then calls its dispose method with no arguments; the result is dropped.
void KKObjectBase_CallDispose(KKObjectBase* object, const RValue* method);
