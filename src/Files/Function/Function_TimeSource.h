#pragma once
// Time sources: timers that call a script function or method after a period, once, a number of
// times or forever. They form trees under three built-in sources; a source advances by the time
// its parent hands it, and pausing or stopping a source holds its whole subtree.
//
// Built-in 0 (real time) and 2 (call_later sources) are advanced by the frame tick, built-in 1
// (stateful) by the step with delta_time. The step's time-source pass hands the time down the
// trees, fires expired sources and destroys finished ones.

#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Value.h"
#include "Files/Platform/cArray.h"

#include <cstdint>

class CConfigurableTimeSource;
class RefDynamicArrayOfRValue;

enum TimeSourceKind : uint32_t {
    TIME_SOURCE_BUILTIN = 0,
    TIME_SOURCE_STATEFUL_BUILTIN = 1,
    TIME_SOURCE_USER = 2,
    TIME_SOURCE_CALL_LATER = 3,
};

enum TimeSourceState : uint32_t {
    TIME_SOURCE_INITIAL = 0,
    TIME_SOURCE_ACTIVE = 1,
    TIME_SOURCE_PAUSED = 2,
    TIME_SOURCE_STOPPED = 3,
};

enum TimeSourceUnits : uint32_t {
    TIME_SOURCE_SECONDS = 0,
    TIME_SOURCE_FRAMES = 1,
};

enum TimeSourceExpiry : uint32_t {
    TIME_SOURCE_EXPIRE_NEAREST = 0,
    TIME_SOURCE_EXPIRE_AFTER = 1,
};

class CTimeSource {
public:
    CTimeSource(uint32_t kind, uint32_t id) : m_kind(kind), m_id(id) {}
    CTimeSource(const CTimeSource&) = delete;
    CTimeSource& operator=(const CTimeSource&) = delete;
    virtual ~CTimeSource() = default;

    // Removes the child and deletes it with its subtree. A built-in given itself deletes all its
    // children, last first, and stays.
    virtual void DestroyChild(CTimeSource* child);
    // A built-in is its own parent.
    virtual CTimeSource* GetParent() { return this; }
    // A built-in only collects the time for the next propagation.
    virtual void Tick(int64_t delta) { m_pendingDelta += delta; }
    // True when a source of the subtree below is running its callback.
    virtual bool FindRunningCallback();
    // Marks the sources below for destruction (a built-in itself stays).
    virtual void MarkForDestruction(bool recursive);

    bool IsStateful() const { return m_kind != TIME_SOURCE_BUILTIN; }
    bool IsConfigurable() const { return m_kind == TIME_SOURCE_USER || m_kind == TIME_SOURCE_CALL_LATER; }
    // Index of the child in the children, -1 when it is not among them.
    int64_t IndexOfChild(const CTimeSource* child) const;

    int64_t m_pendingDelta = 0;
    cOwningArrayDelete<CConfigurableTimeSource*> m_children;
    uint32_t m_kind;
    uint32_t m_id;
};

class CStatefulTimeSource : public CTimeSource {
public:
    CStatefulTimeSource(uint32_t kind, uint32_t id, uint32_t state) : CTimeSource(kind, id), m_state(state) {}

    // State active for the source and its whole subtree.
    virtual void Start();

    uint32_t m_state;
};

// Holds a callback method object, so that the collector keeps it alive while a source calls it.
class TSCallback_GCProxy : public KKObjectBase {
public:
    explicit TSCallback_GCProxy(KKObjectBase* method);
    ~TSCallback_GCProxy() override = default;

    bool Mark(uint32_t* liveBitmap, int32_t bitmapBits) override;
    void Free(bool keepStorage) override;
    void FreeWithContext(bool keepStorage, GCReleaseList* list) override;

    KKObjectBase* m_pMethod;
};

class CConfigurableTimeSource : public CStatefulTimeSource {
public:
    CConfigurableTimeSource(uint32_t kind, uint32_t id);
    // Leaves the parent, drops the callback and argument copy, and deletes the children.
    ~CConfigurableTimeSource() override;

    CTimeSource* GetParent() override { return m_pParent; }
    // When active: elapsed grows by the delta (seconds) or by one (frames); then the children.
    void Tick(int64_t delta) override;
    bool FindRunningCallback() override;
    void MarkForDestruction(bool recursive) override;
    // Starts again from the beginning when no repetition remains, then activates the subtree.
    void Start() override;
    // One expiry: counts the repetition, carries the elapsed time over or ends the source, then
    // calls the callback.
    virtual void Fire();

    // True when the active source expires in this update.
    bool IsDue() const;
    // Drops the callback proxy, the callback and the argument copy.
    void ReleaseCallback();

    int64_t m_elapsed = 0; // microseconds or frames
    int64_t m_period = 0;  // microseconds or frames
    uint8_t m_markedForDestruction = 0;
    CTimeSource* m_pParent = nullptr;
    TSCallback_GCProxy* m_pCallbackProxy = nullptr;
    RValue m_callback;
    RefDynamicArrayOfRValue* m_pArguments = nullptr;
    RValue** m_ppArgumentPointers = nullptr;
    int32_t m_argumentCount = 0;
    uint32_t m_units = TIME_SOURCE_SECONDS;
    int64_t m_configuredRepetitions = 1; // -1 forever
    int64_t m_repetitionsRemaining = 1;
    int64_t m_repetitionsCompleted = 0;
    uint32_t m_expiryType = TIME_SOURCE_EXPIRE_AFTER;
    uint8_t m_inCallback = 0;
    int64_t m_lastDelta = 0; // the delta of the tick just applied
};

// The source behind call_later: made active, and destroyed after its last repetition.
class CSelfDestructingTimeSource : public CConfigurableTimeSource {
public:
    explicit CSelfDestructingTimeSource(uint32_t id) : CConfigurableTimeSource(TIME_SOURCE_CALL_LATER, id) {}
};

// The built-ins by id (0, 1, 2); null for any other id.
CTimeSource* TimeSource_BuiltIn(int32_t id);

// The source of the id in the trees of built-ins 0 and 1 (the built-ins included), depth first in
// child order; a source marked for destruction is not found. Null when none.
CTimeSource* TimeSource_Find(int32_t id);
// The same over the tree of built-in 2 (call_later sources).
CTimeSource* TimeSource_FindCallLater(int32_t id);

// A new user source under the parent; -1 after an error (printed or raised).
int32_t TimeSource_Create(int32_t parentId, double period, int32_t units, const RValue* callback, const RValue* args,
                          int64_t repetitions, int32_t expiry);
// A new call_later source, active at once; -1 after an error.
int32_t TimeSource_CallLater(double period, int32_t units, const RValue* callback, bool loop);
// Checks the values and applies them; false, with a run-time error raised and the source unchanged,
// when a value is illegal. Args may be null (no arguments).
bool TimeSource_Configure(CConfigurableTimeSource* source, double period, int32_t units, const RValue* callback,
                          const RValue* args, int64_t repetitions, int32_t expiry);

void TimeSource_Pause(CStatefulTimeSource* source);
void TimeSource_Resume(CStatefulTimeSource* source);
void TimeSource_Stop(CConfigurableTimeSource* source);
void TimeSource_Reset(CConfigurableTimeSource* source);
// The state for the source and every source below it.
void TimeSource_SetStateTree(CTimeSource* source, uint32_t state);

// Hands a built-in's pending delta to its children.
void TimeSource_Propagate(CTimeSource* builtIn);
// Expiry and destruction in the subtree below the source.
void TimeSource_Update(CTimeSource* source);
// The single destroy of time_source_destroy and call_cancel: a source running its callback is
// marked, others are destroyed by their parent at once.
void TimeSource_Destroy(CConfigurableTimeSource* source);
// The tree destroy: the whole subtree is marked when any source of it runs its callback, else the
// source (for a built-in: everything below it) is destroyed at once.
void TimeSource_DestroyTree(CTimeSource* source);

// Number of sources besides the three built-ins.
int32_t TimeSource_CountAll();
