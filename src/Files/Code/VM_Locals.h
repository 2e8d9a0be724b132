#pragma once
// The "Locals" objects of script levels.
//
// A level that owns its locals object and frees it on return takes one from a pool: such an object
// is not registered with the collector (no collection runs while bytecode runs, so nothing but the
// level can see it) and goes back to the pool with its slot storage when the level returns. An
// object that outlives its level or is handed beyond it is registered first and from then on lives
// and dies like any other object: it never goes back to the pool.

#include <cstdint>

class KKObjectBase;

// A new registered "Locals" object with that many inline slots and no prototype: for locals that
// outlive the call (code flag bit 1, Arguments objects kept by a method call).
KKObjectBase* CreateLocalsObject(int32_t slotCount);
// A "Locals" object from the pool, all slots unset, not registered with the collector; the caller's
// level owns it and hands it back with VM_FreeLocals.
KKObjectBase* VM_TakeLocals(int32_t slotCount);
// Registers a pooled locals object with the collector, for good: it will not be pooled again.
// Nothing for an object that is registered already.
void VM_LocalsEscape(KKObjectBase* locals);
// True for a pooled locals object that has not escaped.
bool VM_LocalsIsPooled(const KKObjectBase* locals);
// Ends a level's own locals object: a pooled one has its values released and goes back to the pool;
// a registered one is taken out of the collector's object sets and freed.
void VM_FreeLocals(KKObjectBase* locals);
// Deletes every pooled locals object.
void VM_DrainLocalsPool();
// Locals objects waiting in the pool.
int32_t VM_LocalsPoolSize();
