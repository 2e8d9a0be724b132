#pragma once
// Back ends that only some games need (HTTP and TLS, media, shader translation, physics) are shared
// modules, loaded the first time their area is used, so that a game that never uses one never pays
// for loading it and the libraries it stands on. Each module exports one entry, a function
// returning its table of functions. They are looked for beside the running executable, then in
// "../lib/zorvane" from its folder (an installed layout: bin/zorvane and lib/zorvane/). The build
// puts every module in <build>/lib/zorvane, which the engine (build/src/), the tests (build/tests/)
// and the benchmarks (build/bench/) all find that way.

#include <atomic>
#include <string>

namespace host {
// The entry's address in the module named fileName (such as "zorvane_http.so"), loaded once and
// kept for the life of the process; null with the reason in *error when the module is missing or
// lacks the entry. Safe to call from any thread.
void* OptionalModuleEntry(const char* fileName, const char* entryName, std::string* error);

// The table a module's entry returns, or null with the reason in *error; Table is the area's own
// table type, whose entry has the signature const Table* (). The lookup is made once per area.
template <typename Table>
const Table* OptionalModuleTable(const char* fileName, const char* entryName, std::string* error)
{
    using Entry = const Table* (*)();
    void* entry = OptionalModuleEntry(fileName, entryName, error);
    return entry != nullptr ? reinterpret_cast<Entry>(entry)() : nullptr;
}

// A module's table for an area that calls it often, from any thread: Load looks it up until it is
// found, then every call reads it without a lock.
template <typename Table> class OptionalModuleCache {
public:
    constexpr OptionalModuleCache(const char* fileName, const char* entryName)
        : m_fileName(fileName), m_entryName(entryName)
    {
    }
    // The table, or null with the reason in *error (when error is not null).
    const Table* Load(std::string* error)
    {
        if (const Table* loaded = m_loaded.load(std::memory_order_acquire))
            return loaded;
        std::string reason;
        const Table* table = OptionalModuleTable<Table>(m_fileName, m_entryName, &reason);
        if (table != nullptr)
            m_loaded.store(table, std::memory_order_release);
        else if (error != nullptr)
            *error = reason;
        return table;
    }
    // The table, for code past a successful Load.
    const Table& Loaded() const { return *m_loaded.load(std::memory_order_acquire); }
    // The table when a Load found it, null otherwise; never loads.
    const Table* IfLoaded() const { return m_loaded.load(std::memory_order_acquire); }

private:
    const char* m_fileName;
    const char* m_entryName;
    std::atomic<const Table*> m_loaded{nullptr};
};
} // namespace host
