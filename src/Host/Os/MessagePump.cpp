/*
 * Keeps one process-wide pump in an atomic pointer.
 */
#include "Host/Os/MessagePump.h"

#include <atomic>

namespace {
std::atomic<host::MessagePump> g_pump{nullptr};
} // namespace

void host::SetMessagePump(MessagePump pump)
{
    g_pump.store(pump);
}

host::MessagePump host::GetMessagePump()
{
    return g_pump.load();
}

void host::PumpMessages()
{
    // One load serves both test and call, so clearing the pump in between cannot cause a null
    // call.
    if (MessagePump pump = g_pump.load())
        pump();
}
