/*
 * Keeps the trees of time sources, advances them and runs their callbacks. User sources hang below
 * the global or game source and delayed calls below a third root, each parent owning its children
 * through its child list. TimeSource_Propagate adds elapsed time to a tree, and TimeSource_Update
 * then walks it, fires what is due and deletes what was marked. Callbacks may change the tree
 * during that walk, so a source whose callback is running is only marked for destruction, and the
 * walk checks that a child is still listed before touching it again. Callbacks and their arguments
 * are held as global references, so the garbage collector leaves them alone.
 */
#include "Files/Function/Function_TimeSource.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Code/GC_ObjectTable.h"
#include "Files/Code/VM_Call.h"
#include "Files/Code/VM_Value.h"
#include "Platform/MemoryManager.h"

#include <cinttypes>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

namespace {
// The largest double below 2^63, so a period clipped to it still converts to int64_t without
// overflow.
constexpr double kLongestPeriod = 9223372036854774784.0;

// Constructed with their ids, so the counter of user ids starts at 3 whatever the order.
CTimeSource g_globalSource(TIME_SOURCE_BUILTIN, 0);
// Active from the start, while user sources begin in the initial state.
CStatefulTimeSource g_gameSource(TIME_SOURCE_STATEFUL_BUILTIN, 1, TIME_SOURCE_ACTIVE);
CTimeSource g_callLaterSource(TIME_SOURCE_BUILTIN, 2);
// Shared by user sources and delayed calls, so an id never names one of each.
uint32_t g_nextId = 3;

void ReportMissing(int32_t id)
{
    DebugConsole.Output("Error: Index %d does not correspond to an existing time source\n", id);
}

// Depth-first search below the source, which is itself not compared. With skipMarked a marked
// child is passed over as a match, but its own children are still searched.
CTimeSource* FindBelow(CTimeSource* source, uint32_t id, bool skipMarked)
{
    for (uint64_t i = 0; i < source->m_children.Length(); ++i) {
        CConfigurableTimeSource* child = source->m_children[i];
        if (child->m_id == id && !(skipMarked && child->m_markedForDestruction != 0))
            return child;
        if (CTimeSource* found = FindBelow(child, id, skipMarked))
            return found;
    }
    return nullptr;
}

// Leaves out the source itself: one with two children, one of which has a child, counts 3.
int32_t CountBelow(const CTimeSource* source)
{
    int32_t count = 0;
    for (uint64_t i = 0; i < source->m_children.Length(); ++i)
        count += 1 + CountBelow(source->m_children[i]);
    return count;
}

// Calls fn on the source and every source below it.
template <typename Fn> void ForTree(CTimeSource* source, Fn fn)
{
    // Parents come before their children. The callee must not add or remove children, since the
    // loop indexes the live list.
    fn(source);
    for (uint64_t i = 0; i < source->m_children.Length(); ++i)
        ForTree(source->m_children[i], fn);
}

// Removes the child at the index from the children and deletes it; the child is out of the list
// before its own destructor runs.
void RemoveChildAt(CTimeSource* parent, uint64_t index)
{
    auto& children = parent->m_children;
    const uint64_t count = children.Length();
    CConfigurableTimeSource* child = children[index];
    // Closes the gap and keeps the order: removing the first of a, b, c gives b, c, c, then the
    // spare last slot is cleared and cut off.
    for (uint64_t i = index; i + 1 < count; ++i)
        children[i] = children[i + 1];
    children[count - 1] = nullptr;
    children.SetLength(count - 1);
    delete child;
}

// Still the same source among the parent's children: the pointer is listed and the listed
// source carries the id (a new source made at a freed source's address has another id).
bool IsChildOf(const CTimeSource* parent, const CConfigurableTimeSource* child, uint32_t id)
{
    // The order of the two tests matters: the pointer is only compared until the list confirms it,
    // and only then is its id read, so a freed child is never dereferenced.
    return parent->IndexOfChild(child) >= 0 && child->m_id == id;
}

// Checks everything before any source is made or changed. A period that is too low or fractional
// only prints a warning, because PeriodInUnits corrects it; every other bad value raises an error
// and refuses the configuration.
bool ValidateConfiguration(double period, int32_t units, const RValue* callback, const RValue* args,
                           int64_t repetitions, int32_t expiry)
{
    if (units != TIME_SOURCE_SECONDS && units != TIME_SOURCE_FRAMES) {
        KKError("Illegal time source unit type: %d", units);
        return false;
    }
    if (units == TIME_SOURCE_SECONDS) {
        // Written as a negated comparison so that NaN, which fails every comparison, is reported
        // as too low.
        if (!(period >= 1e-6))
            DebugConsole.Output(
                "Warning: Second-based time source period was too low and will be clipped (min: 1e-6).\n");
    } else if (!(period >= 1.0)) {
        DebugConsole.Output("Warning: Frame-based time source period was too low and will be clipped (min: 1).\n");
    } else if (period != std::trunc(period)) {
        DebugConsole.Output(
            "Warning: Non-integral period for a frame-based time source will be converted to an integer.\n");
    }
    if (!KKIsCallable(callback)) {
        KKError("Time source callback must be a method or function");
        return false;
    }
    // A null args means the callback takes no arguments; a value that was given must be a real
    // array.
    if (args != nullptr && (RValue_Kind(*args) != KIND_ARRAY || args->pArray == nullptr)) {
        KKError("Time source callback arguments must be an array");
        return false;
    }
    // Allowed are -1 for endless repetition and any count from 1 up.
    if (repetitions == 0 || repetitions < -1) {
        KKError("Illegal time source repetition value: %" PRId64, repetitions);
        return false;
    }
    if (expiry != TIME_SOURCE_EXPIRE_NEAREST && expiry != TIME_SOURCE_EXPIRE_AFTER) {
        KKError("Illegal time source expiry type: %d", expiry);
        return false;
    }
    return true;
}

// The period in the source's units: at least one microsecond or one frame (a NaN counts as too
// low), at most the longest period.
int64_t PeriodInUnits(double period, int32_t units)
{
    const double minimum = units == TIME_SOURCE_SECONDS ? 1e-6 : 1.0;
    // NaN fails the comparison and takes the minimum. A period of 0.5 seconds becomes 500000
    // microseconds, and 2.7 frames become 2.
    double value = period >= minimum ? period : minimum;
    if (units == TIME_SOURCE_SECONDS)
        value *= 1000000.0;
    if (value > kLongestPeriod)
        return static_cast<int64_t>(kLongestPeriod);
    const auto whole = static_cast<int64_t>(value);
    // Never below 1, even if the scaled minimum truncates to 0: Fire takes the elapsed time modulo
    // the period and would otherwise divide by zero.
    return whole >= 1 ? whole : 1;
}

// Expects ReleaseCallback to have run, as it overwrites the proxy pointer. A method object gets a
// proxy held as a global reference, which keeps the method alive through its Mark; a callback of
// another kind needs none.
void SetCallback(CConfigurableTimeSource* source, const RValue* callback)
{
    if (RValue_Kind(*callback) == KIND_OBJECT) {
        auto* proxy = new TSCallback_GCProxy(callback->pObj);
        GC_RegisterObject(proxy);
        AddGlobalObjectReference(proxy);
        source->m_pCallbackProxy = proxy;
    }
    RValue_Copy(&source->m_callback, callback);
}

// Gives the source its own copy of the argument array, held as a global reference until
// ReleaseCallback. With no array, the pointers and the count stay as ReleaseCallback left them,
// null and zero.
void SetArguments(CConfigurableTimeSource* source, const RValue* args)
{
    if (args == nullptr)
        return;
    RefDynamicArrayOfRValue* original = args->pArray;
    // The copy takes over a reference of the original; the caller's value keeps its own.
    original->IncRef();
    RefDynamicArrayOfRValue* copy = CloneArray(original, g_CurrentArrayOwner);
    AddGlobalObjectReference(copy);
    source->m_pArguments = copy;
    const int32_t count = copy->GetLength();
    if (count > 0) {
        // A table of pointers to the copy's elements, which Fire reads. It is valid only while the
        // copy exists, so both are released together.
        source->m_ppArgumentPointers =
            static_cast<RValue**>(MemoryManager::Alloc(uint64_t(count) * sizeof(RValue*), __FILE__, __LINE__, true));
        for (int32_t i = 0; i < count; ++i)
            source->m_ppArgumentPointers[i] = copy->GetItem(i);
    }
    source->m_argumentCount = count;
}

// Does no checking, so callers run ValidateConfiguration first. The source ends up initial with
// fresh counters and must be started again; sources below it go back to initial too but keep their
// counters.
void ApplyConfiguration(CConfigurableTimeSource* source, double period, int32_t units, const RValue* callback,
                        const RValue* args, int64_t repetitions, int32_t expiry)
{
    source->m_period = PeriodInUnits(period, units);
    source->m_units = static_cast<uint32_t>(units);
    source->m_configuredRepetitions = repetitions;
    source->m_expiryType = static_cast<uint32_t>(expiry);
    // Must come before the new callback is set, or the old global references would never be
    // removed.
    source->ReleaseCallback();
    SetCallback(source, callback);
    SetArguments(source, args);
    TimeSource_SetStateTree(source, TIME_SOURCE_INITIAL);
    source->m_elapsed = 0;
    source->m_repetitionsRemaining = repetitions;
    source->m_repetitionsCompleted = 0;
}

// Clears the in-callback flag however the callback ends, an escaping script exception included.
class CallbackScope {
public:
    // While the flag is set, TimeSource_Destroy and TimeSource_DestroyTree only mark the source,
    // so it still exists when the destructor clears the flag.
    explicit CallbackScope(CConfigurableTimeSource* source) : m_source(source) { m_source->m_inCallback = 1; }
    ~CallbackScope() { m_source->m_inCallback = 0; }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;

private:
    CConfigurableTimeSource* m_source;
};
} // namespace

// Given the source itself, it deletes all its children, last first so nothing has to be shifted.
// Any other pointer is deleted only if it is a direct child, and ignored if not.
void CTimeSource::DestroyChild(CTimeSource* child)
{
    if (child == this) {
        while (m_children.Length() > 0)
            RemoveChildAt(this, m_children.Length() - 1);
        return;
    }
    const int64_t index = IndexOfChild(child);
    if (index >= 0)
        RemoveChildAt(this, static_cast<uint64_t>(index));
}

// Looks only below this source; the configurable override adds the source's own flag.
bool CTimeSource::FindRunningCallback()
{
    for (uint64_t i = 0; i < m_children.Length(); ++i) {
        if (m_children[i]->FindRunningCallback())
            return true;
    }
    return false;
}

// Marks everything below but not the source itself, so a built-in root survives the destruction of
// its tree.
void CTimeSource::MarkForDestruction(bool /*recursive*/)
{
    for (uint64_t i = 0; i < m_children.Length(); ++i)
        m_children[i]->MarkForDestruction(true);
}

// Compares addresses and never reads through child, which lets IsChildOf pass a pointer that may
// already be freed.
int64_t CTimeSource::IndexOfChild(const CTimeSource* child) const
{
    for (uint64_t i = 0; i < m_children.Length(); ++i) {
        if (m_children[i] == child)
            return static_cast<int64_t>(i);
    }
    return -1;
}

// Activates the source and every stateful source below it, whatever state they were in.
void CStatefulTimeSource::Start()
{
    TimeSource_SetStateTree(this, TIME_SOURCE_ACTIVE);
}

TSCallback_GCProxy::TSCallback_GCProxy(KKObjectBase* method) : KKObjectBase(0, KIND_UNSET), m_pMethod(method)
{
    m_objectKind = OBJECT_KIND_CONTAINER;
}

// Passes the mark on to the method only when the base class reports true, so the method stays
// reachable for as long as the proxy is.
bool TSCallback_GCProxy::Mark(uint32_t* liveBitmap, int32_t bitmapBits)
{
    if (!KKObjectBase::Mark(liveBitmap, bitmapBits))
        return false;
    GC_PushMarkStack(m_pMethod, false);
    return true;
}

// Ends with the object deleting itself, so the proxy must come from new and must not be touched
// after this call.
void TSCallback_GCProxy::Free(bool keepStorage)
{
    FreeContents(keepStorage, nullptr);
    delete this;
}

void TSCallback_GCProxy::FreeWithContext(bool keepStorage, GCReleaseList* list)
{
    FreeContents(keepStorage, list);
    delete this;
}

CConfigurableTimeSource::CConfigurableTimeSource(uint32_t kind, uint32_t id)
    : CStatefulTimeSource(kind, id, TIME_SOURCE_INITIAL), m_callback(VM_MakeValue(KIND_UNSET))
{
}

// Does not remove the source from its parent's list; RemoveChildAt has done that before deleting,
// and a source that failed to be added was never in it.
CConfigurableTimeSource::~CConfigurableTimeSource()
{
    m_pParent = nullptr;
    ReleaseCallback();
}

// Leaves every field null, zero or unset, so it can run again without releasing anything twice.
// Used before a new configuration and on destruction.
void CConfigurableTimeSource::ReleaseCallback()
{
    if (m_pCallbackProxy != nullptr) {
        // The collector frees the proxy once nothing holds it.
        RemoveGlobalObjectReference(m_pCallbackProxy);
        m_pCallbackProxy = nullptr;
    }
    RValue_SetUndefined(&m_callback);
    // The unset kind, rather than undefined, is what Fire takes as having no callback.
    m_callback.kind = KIND_UNSET;
    MemoryManager::Free(m_ppArgumentPointers);
    m_ppArgumentPointers = nullptr;
    m_argumentCount = 0;
    if (m_pArguments != nullptr) {
        RemoveGlobalObjectReference(m_pArguments);
        m_pArguments->DecRef();
        m_pArguments = nullptr;
    }
}

// Only collects time; nothing fires here. Second-based sources add the delta in microseconds,
// frame-based ones add 1 per tick. Children are ticked even when this source is not active, since
// each follows its own state.
void CConfigurableTimeSource::Tick(int64_t delta)
{
    // Kept for IsDue, which uses the latest step as its guess for the length of the next one.
    m_lastDelta = delta;
    if (m_state == TIME_SOURCE_ACTIVE)
        m_elapsed += m_units == TIME_SOURCE_SECONDS ? delta : 1;
    for (uint64_t i = 0; i < m_children.Length(); ++i)
        m_children[i]->Tick(delta);
}

bool CConfigurableTimeSource::FindRunningCallback()
{
    return m_inCallback != 0 || CTimeSource::FindRunningCallback();
}

// Sets a flag that TimeSource_Update acts on later; without recursive, the sources below stay
// unmarked.
void CConfigurableTimeSource::MarkForDestruction(bool recursive)
{
    m_markedForDestruction = 1;
    if (recursive)
        CTimeSource::MarkForDestruction(true);
}

void CConfigurableTimeSource::Start()
{
    // A source that has used up its repetitions begins a new run. One with repetitions left goes
    // on from its current elapsed time.
    if (m_repetitionsRemaining == 0) {
        m_repetitionsRemaining = m_configuredRepetitions;
        m_elapsed = 0;
    }
    CStatefulTimeSource::Start();
}

bool CConfigurableTimeSource::IsDue() const
{
    if (m_state != TIME_SOURCE_ACTIVE)
        return false;
    if (m_elapsed >= m_period)
        return true;
    if (m_expiryType != TIME_SOURCE_EXPIRE_NEAREST || m_units != TIME_SOURCE_SECONDS)
        return false;
    // The expiry is nearer to this frame than to the next one.
    const int64_t remaining = m_period - m_elapsed;
    // With a step of 16000 and 5000 remaining, the next step would overshoot by 11000, so it fires
    // now. With 10000 remaining the overshoot is only 6000, so it waits.
    return remaining <= m_lastDelta && remaining < m_lastDelta - remaining;
}

// Updates all counters before calling the callback, so a callback that resets, restarts or
// reconfigures its own source is not overwritten afterwards. An endless source keeps its -1 and
// never reaches the final branch.
void CConfigurableTimeSource::Fire()
{
    m_repetitionsCompleted += 1;
    if (m_repetitionsRemaining > 0)
        m_repetitionsRemaining -= 1;
    // Lateness carries over: 1010000 elapsed of 1000000 starts the next period at 10000. Whole
    // missed periods are dropped, so 2300000 fires once and leaves 300000. Firing early at 995000
    // starts at -5000.
    if (m_repetitionsRemaining != 0) {
        // An early firing carries the part of the period not yet elapsed as a negative start.
        m_elapsed = m_elapsed >= m_period ? m_elapsed % m_period : m_elapsed - m_period;
    } else {
        // A delayed call that has finished is removed by TimeSource_Update, while a user source
        // stays and can be started again.
        if (m_kind == TIME_SOURCE_CALL_LATER)
            m_markedForDestruction = 1;
        else
            m_state = TIME_SOURCE_STOPPED;
        // Keeps the remaining time at 0 for a finished source.
        m_elapsed = m_period;
    }
    if (RValue_Kind(m_callback) == KIND_UNSET)
        return;
    // The call works on copies, so a callback that reconfigures its own source cannot pull the
    // callback or the arguments from under the call.
    RValue callback = VM_MakeValue(KIND_UNDEFINED);
    RValue_Copy(&callback, &m_callback);
    std::vector<RValue> arguments(static_cast<size_t>(m_argumentCount), VM_MakeValue(KIND_UNDEFINED));
    std::vector<RValue*> pointers(arguments.size());
    for (size_t i = 0; i < arguments.size(); ++i) {
        RValue_Copy(&arguments[i], m_ppArgumentPointers[i]);
        pointers[i] = &arguments[i];
    }
    RValue result = VM_MakeValue(KIND_UNDEFINED);
    // Run on both the normal and the exception path, because the copies in the vector are released
    // by hand and not by a destructor.
    auto release = [&] {
        RValue_SetUndefined(&result);
        for (RValue& argument : arguments)
            RValue_SetUndefined(&argument);
        RValue_SetUndefined(&callback);
    };
    try {
        // Lives only inside the try block, so the flag is already clear when the copies are
        // released or the exception is passed on.
        CallbackScope scope(this);
        KKCallMethod(g_pGlobalObject, g_pGlobalObject, &result, m_argumentCount, &callback, pointers.data());
    } catch (...) {
        release();
        throw;
    }
    release();
}

CTimeSource* TimeSource_BuiltIn(int32_t id)
{
    switch (id) {
    case 0:
        return &g_globalSource;
    case 1:
        return &g_gameSource;
    case 2:
        return &g_callLaterSource;
    default:
        return nullptr;
    }
}

// Finds the global and game sources and everything below them, except sources marked for
// destruction. Id 2 and negative ids give null, which keeps delayed calls out of the time source
// built-ins.
CTimeSource* TimeSource_Find(int32_t id)
{
    if (id == 0)
        return &g_globalSource;
    if (id == 1)
        return &g_gameSource;
    if (id < 3)
        return nullptr;
    const auto wanted = static_cast<uint32_t>(id);
    if (CTimeSource* found = FindBelow(&g_globalSource, wanted, true))
        return found;
    return FindBelow(&g_gameSource, wanted, true);
}

CTimeSource* TimeSource_FindCallLater(int32_t id)
{
    return id >= 3 ? FindBelow(&g_callLaterSource, static_cast<uint32_t>(id), false) : nullptr;
}

// A refused configuration returns false and leaves the source, its callback and its state as they
// were.
bool TimeSource_Configure(CConfigurableTimeSource* source, double period, int32_t units, const RValue* callback,
                          const RValue* args, int64_t repetitions, int32_t expiry)
{
    if (!ValidateConfiguration(period, units, callback, args, repetitions, expiry))
        return false;
    ApplyConfiguration(source, period, units, callback, args, repetitions, expiry);
    return true;
}

int32_t TimeSource_Create(int32_t parentId, double period, int32_t units, const RValue* callback, const RValue* args,
                          int64_t repetitions, int32_t expiry)
{
    CTimeSource* parent = TimeSource_Find(parentId);
    if (parent == nullptr) {
        ReportMissing(parentId);
        return -1;
    }
    // Checked before the source is made, so that a refused configuration leaves nothing behind.
    if (!ValidateConfiguration(period, units, callback, args, repetitions, expiry))
        return -1;
    auto* source = new (std::nothrow) CConfigurableTimeSource(TIME_SOURCE_USER, g_nextId);
    if (source == nullptr) {
        DebugConsole.Output("Error: Failed to create the time source\n");
        return -1;
    }
    // Advanced only once the source exists, so a failed allocation uses up no id.
    ++g_nextId;
    ApplyConfiguration(source, period, units, callback, args, repetitions, expiry);
    source->m_pParent = parent;
    const uint64_t count = parent->m_children.Length();
    parent->m_children.SetLength(count + 1);
    // The length is read back because SetLength returns nothing checked here; if the list did not
    // grow, the source has no owner and is deleted.
    if (parent->m_children.Length() != count + 1) {
        delete source;
        DebugConsole.Output("Error: Failed to create the time source\n");
        return -1;
    }
    parent->m_children[count] = source;
    return static_cast<int32_t>(source->m_id);
}

// Works like TimeSource_Create, but the source belongs to the call_later root, takes no callback
// arguments, repeats either once or endlessly and runs at once.
int32_t TimeSource_CallLater(double period, int32_t units, const RValue* callback, bool loop)
{
    if (!ValidateConfiguration(period, units, callback, nullptr, loop ? -1 : 1, TIME_SOURCE_EXPIRE_AFTER))
        return -1;
    auto* source = new (std::nothrow) CSelfDestructingTimeSource(g_nextId);
    if (source == nullptr) {
        DebugConsole.Output("Error: Failed to create the time source\n");
        return -1;
    }
    ++g_nextId;
    ApplyConfiguration(source, period, units, callback, nullptr, loop ? -1 : 1, TIME_SOURCE_EXPIRE_AFTER);
    // Set after ApplyConfiguration, which always leaves the state initial.
    source->m_state = TIME_SOURCE_ACTIVE;
    source->m_pParent = &g_callLaterSource;
    const uint64_t count = g_callLaterSource.m_children.Length();
    g_callLaterSource.m_children.SetLength(count + 1);
    if (g_callLaterSource.m_children.Length() != count + 1) {
        delete source;
        DebugConsole.Output("Error: Failed to create the time source\n");
        return -1;
    }
    g_callLaterSource.m_children[count] = source;
    return static_cast<int32_t>(source->m_id);
}

// Overwrites the state without looking at the old one and leaves counters and elapsed time alone;
// sources without a state are passed over.
void TimeSource_SetStateTree(CTimeSource* source, uint32_t state)
{
    ForTree(source, [state](CTimeSource* s) {
        if (s->IsStateful())
            static_cast<CStatefulTimeSource*>(s)->m_state = state;
    });
}

void TimeSource_Pause(CStatefulTimeSource* source)
{
    ForTree(source, [](CTimeSource* s) {
        if (!s->IsStateful())
            return;
        auto* stateful = static_cast<CStatefulTimeSource*>(s);
        if (stateful->m_state == TIME_SOURCE_ACTIVE)
            stateful->m_state = TIME_SOURCE_PAUSED;
    });
}

void TimeSource_Resume(CStatefulTimeSource* source)
{
    ForTree(source, [](CTimeSource* s) {
        if (!s->IsStateful())
            return;
        auto* stateful = static_cast<CStatefulTimeSource*>(s);
        if (stateful->m_state == TIME_SOURCE_PAUSED)
            stateful->m_state = TIME_SOURCE_ACTIVE;
    });
}

void TimeSource_Stop(CConfigurableTimeSource* source)
{
    ForTree(source, [](CTimeSource* s) {
        if (!s->IsConfigurable())
            return;
        auto* configurable = static_cast<CConfigurableTimeSource*>(s);
        // Sources that never started or have used up their repetitions are left as they are. The
        // others lose their progress in the current period but keep their repetition counts.
        if (configurable->m_state != TIME_SOURCE_INITIAL && configurable->m_repetitionsRemaining != 0) {
            configurable->m_state = TIME_SOURCE_STOPPED;
            configurable->m_elapsed = 0;
        }
    });
}

// The state change reaches the whole tree, while the counters and elapsed time are reset for this
// source only.
void TimeSource_Reset(CConfigurableTimeSource* source)
{
    TimeSource_SetStateTree(source, TIME_SOURCE_INITIAL);
    source->m_repetitionsRemaining = source->m_configuredRepetitions;
    source->m_elapsed = 0;
    source->m_repetitionsCompleted = 0;
}

// Hands the collected delta to the tree once and clears it, so the same time is not counted twice.
// Each call counts as one frame for frame-based sources.
void TimeSource_Propagate(CTimeSource* builtIn)
{
    for (uint64_t i = 0; i < builtIn->m_children.Length(); ++i)
        builtIn->m_children[i]->Tick(builtIn->m_pendingDelta);
    builtIn->m_pendingDelta = 0;
}

void TimeSource_Update(CTimeSource* source)
{
    // Callbacks may create and destroy sources: the walk goes over the children as they were at
    // its start and passes over any that have gone since.
    std::vector<std::pair<CConfigurableTimeSource*, uint32_t>> snapshot;
    // The id is stored beside the pointer because a new source may be given a freed one's address.
    snapshot.reserve(source->m_children.Length());
    for (uint64_t i = 0; i < source->m_children.Length(); ++i)
        snapshot.emplace_back(source->m_children[i], source->m_children[i]->m_id);
    for (const auto& [child, id] : snapshot) {
        if (!IsChildOf(source, child, id))
            continue;
        // Marked earlier, for example from within a callback; it is deleted without firing again.
        if (child->m_markedForDestruction != 0) {
            source->DestroyChild(child);
            continue;
        }
        if (child->IsDue())
            child->Fire();
        // The callback has run arbitrary script code, so the child is looked up again before its
        // own children are walked.
        if (!IsChildOf(source, child, id))
            continue;
        TimeSource_Update(child);
        // Handles a mark set during this pass, so a one-shot delayed call is deleted in the same
        // update in which it fired.
        if (IsChildOf(source, child, id) && child->m_markedForDestruction != 0)
            source->DestroyChild(child);
    }
}

// Deletes the source at once unless its own callback is running, since Fire still uses the source
// after the call returns.
void TimeSource_Destroy(CConfigurableTimeSource* source)
{
    if (source->m_inCallback != 0) {
        source->MarkForDestruction(false);
        return;
    }
    source->GetParent()->DestroyChild(source);
}

void TimeSource_DestroyTree(CTimeSource* source)
{
    // One running callback anywhere in the tree postpones the whole removal, because deleting any
    // part could free the source that is being fired.
    if (source->FindRunningCallback()) {
        source->MarkForDestruction(true);
        return;
    }
    source->GetParent()->DestroyChild(source);
}

// The three roots are not counted; sources marked for destruction are, until they are deleted.
int32_t TimeSource_CountAll()
{
    return CountBelow(&g_globalSource) + CountBelow(&g_gameSource) + CountBelow(&g_callLaterSource);
}
