// The rollback game state of a room of 500 managed instances of about 300 bytes each (the built-in
// record and eight number variables): written once per saved frame, and read back on a rollback.
#include "Files/Code/Code_Object.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "multiplayer/Rollback_Restore.h"
#include "multiplayer/Rollback_Serialise.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {
// The constructor fills the program-wide object table and points Run_CurrentRoom at its own room,
// so only one ManagedRoom should live at a time. Copying is barred because the destructor deletes
// the room and its instances, and a second owner would delete them again.
class ManagedRoom {
public:
    explicit ManagedRoom(int n)
    {
        Object_InitTable();
        const int32_t index = Object_Add();
        Object_Data(index)->m_flags |= OBJECT_MANAGED;
        m_room = new CRoom();
        Run_CurrentRoom = m_room;
        for (int i = 0; i < n; ++i) {
            CInstance* instance = m_room->CreateInstanceDepth(static_cast<float>(i), 0, 0, index);
            // The values differ by instance and by variable: instance 3 stores 3 * 0.5 + 2 = 3.5
            // in v2.
            for (int v = 0; v < 8; ++v)
                instance->AddReal(("v" + std::to_string(v)).c_str(), i * 0.5 + v, 0);
            m_instances.push_back(instance);
        }
    }
    ~ManagedRoom()
    {
        // Instances go first, each taken off its lists before it is deleted, while the room and
        // the object table still exist.
        for (CInstance* instance : m_instances) {
            instance->RemoveFromLists();
            delete instance;
        }
        Run_Reset();
        delete m_room;
        Object_FreeAll();
    }
    ManagedRoom(const ManagedRoom&) = delete;
    ManagedRoom& operator=(const ManagedRoom&) = delete;

private:
    CRoom* m_room;
    std::vector<CInstance*> m_instances;
};

void BM_RollbackSave(benchmark::State& state)
{
    ManagedRoom room(static_cast<int>(state.range(0)));
    RollbackWriter out;
    std::vector<uint32_t> ids;
    int32_t count = 0;
    for (auto _ : state) {
        // Emptying the writer each pass leaves out.Size() after the loop as the size of one save,
        // so 150,000 bytes for 500 instances would be reported as 300.
        out.Clear();
        Rollback_SerialiseInstances(out, &ids, &count, nullptr);
        benchmark::DoNotOptimize(out.Data());
    }
    state.counters["bytes_per_instance"] = static_cast<double>(out.Size()) / static_cast<double>(count);
}
BENCHMARK(BM_RollbackSave)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_RollbackLoad(benchmark::State& state)
{
    ManagedRoom room(static_cast<int>(state.range(0)));
    RollbackWriter out;
    std::vector<uint32_t> ids;
    int32_t count = 0;
    Rollback_SerialiseInstances(out, &ids, &count, nullptr);
    for (auto _ : state) {
        // A new reader each pass starts from the first byte again. The id list's size is passed in
        // bytes: 500 ids make 2000.
        RollbackReader in(out.Data(), out.Size());
        std::string error;
        benchmark::DoNotOptimize(Rollback_LoadInstances(in, ids.data(), ids.size() * 4, 0, &error));
    }
}
BENCHMARK(BM_RollbackLoad)->Arg(500)->Unit(benchmark::kMicrosecond);
} // namespace

namespace {
// A rollback of 9 frames as far as the state goes: one load, then a save after each re-run frame.
void BM_RollbackNineFrames(benchmark::State& state)
{
    ManagedRoom room(static_cast<int>(state.range(0)));
    // Loads read from this writer and the repeated saves go to another, so each pass rolls back to
    // the same bytes. The id list is shared: a pass's load reads it as the previous pass's last
    // save left it.
    RollbackWriter saved;
    std::vector<uint32_t> ids;
    int32_t count = 0;
    Rollback_SerialiseInstances(saved, &ids, &count, nullptr);
    RollbackWriter out;
    for (auto _ : state) {
        RollbackReader in(saved.Data(), saved.Size());
        std::string error;
        Rollback_LoadInstances(in, ids.data(), ids.size() * 4, 0, &error);
        for (int frame = 0; frame < 9; ++frame) {
            out.Clear();
            Rollback_SerialiseInstances(out, &ids, &count, nullptr);
        }
        benchmark::DoNotOptimize(out.Data());
    }
}
BENCHMARK(BM_RollbackNineFrames)->Arg(500)->Unit(benchmark::kMicrosecond);
} // namespace
