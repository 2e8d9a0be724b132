#include "Host/Os/SdlLibrary.h"

#include "Host/Os/OptionalModule.h"

#include <atomic>

namespace host {
namespace {
std::atomic<const SdlFunctions*> g_loaded{nullptr};
} // namespace

const SdlFunctions* SdlLoad(std::string* error)
{
    if (const SdlFunctions* loaded = g_loaded.load(std::memory_order_acquire))
        return loaded;
    std::string reason;
    const SdlFunctions* table = OptionalModuleTable<SdlFunctions>("zorvane_sdl.so", "ZorvaneSdlModule", &reason);
    if (table == nullptr) {
        if (error != nullptr)
            *error = reason;
        return nullptr;
    }
    // The engine takes SIGINT and SIGTERM itself (Host/Os/StopSignals.h): SDL would turn them into
    // quit events, which nothing reads while there is no window.
    table->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    g_loaded.store(table, std::memory_order_release);
    return table;
}

bool SdlSubsystemUp(Uint32 flags)
{
    const SdlFunctions* loaded = g_loaded.load(std::memory_order_acquire);
    return loaded != nullptr && loaded->WasInit(flags) == flags;
}

const SdlFunctions& Sdl()
{
    return *g_loaded.load(std::memory_order_acquire);
}
} // namespace host
