#pragma once
// The write barrier: follows every store of an object or array reference into another object.

class KKObjectBase;

// Greys the stored object during an incremental mark and records old-to-young references in the
// generations' object sets. Does nothing while the collector is off or either side is null.
void GCWriteBarrier(KKObjectBase* container, KKObjectBase* stored);
