// Feeds arbitrary bytes to the rollback state reader, the first byte picking what: a player's
// preferences as another player sends them (read, then made), a saved value read and then made,
// or an instance record read to check it. Every count, length, tag and id is checked against the
// data: nothing may be read past it, and only data that reads whole is made.

#include "Files/Code/Code_ObjectPool.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/GC_Collector.h"
#include "Fuzz_Runner.h"
#include "multiplayer/Rollback_Deserialise.h"
#include "multiplayer/Rollback_Players.h"
#include "multiplayer/Rollback_State.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    InstallRunnerServices();
    InstallGlobalObjects();
    const std::vector<uint8_t> bytes(data + 1, data + size); // exact, so a read past it is caught
    RValue value{};
    value.kind = KIND_UNDEFINED;
    switch (data[0] % 3) {
    case 0: {
        RollbackPrefsRecord record;
        record.present = 1;
        record.length = static_cast<uint32_t>(std::min(bytes.size(), sizeof record.data));
        if (record.length > 0)
            std::memcpy(record.data, bytes.data(), record.length);
        Rollback_DeserialisePrefs(record, &value);
        break;
    }
    case 1: {
        RollbackDeserialiseContext check;
        RollbackReader probe(bytes.data(), bytes.size());
        if (!Rollback_DeserialiseValue(check, probe, nullptr, nullptr, &value) || probe.Failed())
            break;
        RollbackDeserialiseContext context;
        context.apply = true;
        RollbackReader in(bytes.data(), bytes.size());
        if (!Rollback_DeserialiseValue(context, in, nullptr, nullptr, &value))
            __builtin_trap(); // data that reads whole once must be made
        break;
    }
    default: {
        RollbackDeserialiseContext check;
        RollbackReader in(bytes.data(), bytes.size());
        Rollback_DeserialiseInstance(check, in, nullptr, false);
        break;
    }
    }
    RValue_Free(&value);
    static uint32_t runs = 0;
    if (++runs % 512 == 0) {
        GC_FullCollect();
        KKObjectBase_DrainPools();
    }
    return 0;
}
