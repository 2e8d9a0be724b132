#include "Host/Media/SteppedClock_Gst.h"

namespace {

struct SteppedClock {
    GstClock parent;
    GMutex lock;
    GCond moved;
    GstClockTime now;
    GList* sleeping; // entries a thread is blocked on (no reference: each is its waiter's)
    GList* waiting;  // entries waited for asynchronously, each with a reference
};

struct SteppedClockClass {
    GstClockClass parent_class;
};

G_DEFINE_TYPE(SteppedClock, stepped_clock, GST_TYPE_CLOCK)

SteppedClock* Stepped(GstClock* clock)
{
    return reinterpret_cast<SteppedClock*>(clock);
}

GstClockTime GetInternalTime(GstClock* clock)
{
    SteppedClock* self = Stepped(clock);
    g_mutex_lock(&self->lock);
    const GstClockTime now = self->now;
    g_mutex_unlock(&self->lock);
    return now;
}

GstClockReturn Wait(GstClock* clock, GstClockEntry* entry, GstClockTimeDiff* jitter)
{
    SteppedClock* self = Stepped(clock);
    g_mutex_lock(&self->lock);
    self->sleeping = g_list_prepend(self->sleeping, entry);
    while (GST_CLOCK_ENTRY_STATUS(entry) != GST_CLOCK_UNSCHEDULED && self->now < GST_CLOCK_ENTRY_TIME(entry))
        g_cond_wait(&self->moved, &self->lock);
    self->sleeping = g_list_remove(self->sleeping, entry);
    const bool unscheduled = GST_CLOCK_ENTRY_STATUS(entry) == GST_CLOCK_UNSCHEDULED;
    if (jitter != nullptr)
        *jitter = GST_CLOCK_DIFF(GST_CLOCK_ENTRY_TIME(entry), self->now);
    g_mutex_unlock(&self->lock);
    return unscheduled ? GST_CLOCK_UNSCHEDULED : GST_CLOCK_OK;
}

// Calls back the asynchronous entries that are due, with the lock held by the caller and released
// around each call; periodic entries wait again for their next time.
void FireDue(SteppedClock* self)
{
    for (GList* item = self->waiting; item != nullptr;) {
        auto* entry = static_cast<GstClockEntry*>(item->data);
        GList* next = item->next;
        if (GST_CLOCK_ENTRY_TIME(entry) > self->now) {
            item = next;
            continue;
        }
        self->waiting = g_list_delete_link(self->waiting, item);
        const GstClockTime due = GST_CLOCK_ENTRY_TIME(entry);
        if (GST_CLOCK_ENTRY_TYPE(entry) == GST_CLOCK_ENTRY_PERIODIC) {
            GST_CLOCK_ENTRY_TIME(entry) += GST_CLOCK_ENTRY_INTERVAL(entry);
            self->waiting = g_list_append(self->waiting, gst_clock_id_ref(entry));
        }
        g_mutex_unlock(&self->lock);
        if (entry->func != nullptr)
            entry->func(GST_CLOCK_CAST(self), due, entry, entry->user_data);
        gst_clock_id_unref(entry);
        g_mutex_lock(&self->lock);
        // The list may have changed meanwhile: look again from its start.
        item = self->waiting;
    }
}

GstClockReturn WaitAsync(GstClock* clock, GstClockEntry* entry)
{
    SteppedClock* self = Stepped(clock);
    g_mutex_lock(&self->lock);
    if (GST_CLOCK_ENTRY_STATUS(entry) == GST_CLOCK_UNSCHEDULED) {
        g_mutex_unlock(&self->lock);
        return GST_CLOCK_UNSCHEDULED;
    }
    self->waiting = g_list_append(self->waiting, gst_clock_id_ref(entry));
    FireDue(self);
    g_mutex_unlock(&self->lock);
    return GST_CLOCK_OK;
}

void Unschedule(GstClock* clock, GstClockEntry* entry)
{
    SteppedClock* self = Stepped(clock);
    g_mutex_lock(&self->lock);
    GST_CLOCK_ENTRY_STATUS(entry) = GST_CLOCK_UNSCHEDULED;
    if (GList* item = g_list_find(self->waiting, entry)) {
        self->waiting = g_list_delete_link(self->waiting, item);
        gst_clock_id_unref(entry);
    }
    g_cond_broadcast(&self->moved);
    g_mutex_unlock(&self->lock);
}

void Finalize(GObject* object)
{
    SteppedClock* self = reinterpret_cast<SteppedClock*>(object);
    g_list_free_full(self->waiting, [](gpointer entry) { gst_clock_id_unref(entry); });
    g_cond_clear(&self->moved);
    g_mutex_clear(&self->lock);
    G_OBJECT_CLASS(stepped_clock_parent_class)->finalize(object);
}

void stepped_clock_class_init(SteppedClockClass* type)
{
    G_OBJECT_CLASS(type)->finalize = Finalize;
    GstClockClass* clock = GST_CLOCK_CLASS(type);
    clock->get_internal_time = GetInternalTime;
    clock->wait = Wait;
    clock->wait_async = WaitAsync;
    clock->unschedule = Unschedule;
}

void stepped_clock_init(SteppedClock* self)
{
    g_mutex_init(&self->lock);
    g_cond_init(&self->moved);
    self->now = 0;
    self->sleeping = nullptr;
    self->waiting = nullptr;
}

} // namespace

namespace host {

GstClock* SteppedClockNew()
{
    auto* clock = static_cast<GstClock*>(g_object_new(stepped_clock_get_type(), nullptr));
    // A floating reference would be taken by the first one to hold it; the caller owns this one.
    gst_object_ref_sink(clock);
    return clock;
}

void SteppedClockAdvanceTo(GstClock* clock, GstClockTime time)
{
    SteppedClock* self = Stepped(clock);
    g_mutex_lock(&self->lock);
    if (time > self->now) {
        self->now = time;
        g_cond_broadcast(&self->moved);
        FireDue(self);
    }
    g_mutex_unlock(&self->lock);
}

bool SteppedClockHasSleepers(GstClock* clock)
{
    SteppedClock* self = Stepped(clock);
    g_mutex_lock(&self->lock);
    // A waiter that the last move has woken but that has not run again yet is not asleep.
    bool asleep = false;
    for (GList* item = self->sleeping; item != nullptr && !asleep; item = item->next) {
        auto* entry = static_cast<GstClockEntry*>(item->data);
        asleep = GST_CLOCK_ENTRY_STATUS(entry) != GST_CLOCK_UNSCHEDULED && GST_CLOCK_ENTRY_TIME(entry) > self->now;
    }
    g_mutex_unlock(&self->lock);
    return asleep;
}

} // namespace host
