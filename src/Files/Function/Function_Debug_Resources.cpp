// The "ResourceCounts" debug event: how many of each kind of resource are alive, as properties of
// the event's result struct and, unless quiet, as lines on the debug console.

#include "Files/Function/Function_Debug.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Code/Code_Object.h"
#include "Files/Font/Font_Main.h"
#include "Files/Function/Function_TimeSource.h"
#include "Files/Graphics_API/Graphics_Surface.h"
#include "Files/Motion/Motion_Grid.h"
#include "Files/Particle/Particle_Emitter.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Particle/Particle_Type.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sound/Audio_Emitter.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Files/TimeLine/TimeLine_Main.h"

#include <string>

namespace {
// Live entries, the highest id in use and the capacity of one id table.
struct TableCounts {
    // The three figures differ once ids have gaps: with ids 0, 1 and 3 live, count is 3 and
    // maxIndex is 3, while allocated may be larger than both.
    int32_t count = 0;
    // Starts at -1 because 0 is a usable id and would suggest an entry that is not there.
    int32_t maxIndex = -1;
    int32_t allocated = 0;
};

// Works for any table type with these three methods. The values must stay in the field order of
// TableCounts: all are integers, so a swapped pair would still compile and report wrong figures.
template <typename Table> TableCounts CountsOf(const Table& table)
{
    return {table.LiveCount(), table.MaxIndex(), table.Allocated()};
}

TableCounts MotionGridCounts()
{
    TableCounts counts;
    // The count is the return value and the other two come back through pointers; buffers and the
    // particle counts below work the same way.
    counts.count = Motion_Grid_Count(&counts.maxIndex, &counts.allocated);
    return counts;
}

TableCounts AudioEmitterCounts()
{
    TableCounts counts;
    // Here all three figures, the count included, are written through pointers.
    Audio_EmitterStats(&counts.count, &counts.maxIndex, &counts.allocated);
    return counts;
}

TableCounts BufferCounts()
{
    TableCounts counts;
    counts.count = CountBuffers(&counts.maxIndex, &counts.allocated);
    return counts;
}

// Adds three properties for one table, named from the prefix: "list" gives listCount, listMaxIndex
// and listArrayAllocatedSize. Scripts read these names, so changing a prefix or suffix breaks
// them. Each joined name is a temporary that lasts only until its AddInt call ends.
void AddTable(KKObjectBase* result, const char* prefix, const TableCounts& counts)
{
    const std::string name = prefix;
    result->AddInt((name + "Count").c_str(), counts.count, 0);
    result->AddInt((name + "MaxIndex").c_str(), counts.maxIndex, 0);
    result->AddInt((name + "ArrayAllocatedSize").c_str(), counts.allocated, 0);
}
} // namespace

// Works in three steps: collect the figures, store them in the struct, then print them. Apart from
// the instance count, each figure is read once, so struct and console agree.
void Debug_ResourceCounts(KKObjectBase* result, bool quiet)
{
    TableCounts partSystems, partTypes;
    partSystems.count = ParticleSystem_GetCounts(&partSystems.maxIndex, &partSystems.allocated);
    partTypes.count = ParticleType_GetCounts(&partTypes.maxIndex, &partTypes.allocated);
    // Emitters are reported by number alone, so they get a plain integer and a single property;
    // surfaces, sprites and the other plain integers are treated alike.
    const int32_t partEmitters = ParticleEmitter_InUseCount();
    const TableCounts lists = CountsOf(DsListTable());
    const TableCounts maps = CountsOf(DsMapTable());
    const TableCounts grids = CountsOf(DsGridTable());
    // This is the table that ds_queue_create fills, so queues made by engine code through
    // DsQueueCreate are counted too.
    const TableCounts queues = CountsOf(DsQueueTable());
    const TableCounts priorities = CountsOf(DsPriorityTable());
    const TableCounts stacks = CountsOf(DsStackTable());
    const TableCounts mpGrids = MotionGridCounts();
    const TableCounts buffers = BufferCounts();
    const TableCounts audioEmitters = AudioEmitterCounts();
    const int32_t timeSources = TimeSource_CountAll();
    const int32_t sprites = Sprite_CountUsed();
    const int32_t paths = Path_CountExisting();
    const int32_t surfaces = GR_Surface_Count();
    const int32_t fonts = Font_CountUsed();
    // Converted to fit both AddInt and the %d used for printing.
    const auto rooms = static_cast<int32_t>(Room_CountExisting());
    const int32_t timelines = TimeLine_CountUsed();

    // Eleven tables with three properties each and eight single counts make 41 properties, plus
    // the instance count when there is a room.
    AddTable(result, "list", lists);
    AddTable(result, "map", maps);
    AddTable(result, "queue", queues);
    AddTable(result, "grid", grids);
    AddTable(result, "priority", priorities);
    AddTable(result, "stack", stacks);
    AddTable(result, "mpGrid", mpGrids);
    AddTable(result, "buffer", buffers);
    result->AddInt("surfaceCount", surfaces, 0);
    AddTable(result, "audioEmitter", audioEmitters);
    AddTable(result, "partSystem", partSystems);
    result->AddInt("partEmitterCount", partEmitters, 0);
    AddTable(result, "partType", partTypes);
    result->AddInt("timeSourceCount", timeSources, 0);
    result->AddInt("spriteCount", sprites, 0);
    result->AddInt("pathCount", paths, 0);
    result->AddInt("fontCount", fonts, 0);
    result->AddInt("roomCount", rooms, 0);
    result->AddInt("timelineCount", timelines, 0);
    // Without a current room the property is left out rather than set to 0, so a script should
    // check that it exists before reading it. The test also guards the pointer.
    if (Run_CurrentRoom != nullptr)
        result->AddInt("instanceCount", Run_CurrentRoom->m_activeCount, 0);
    // Comes after the last property, so quiet changes only the console output and the struct is
    // the same either way.
    if (quiet)
        return;
    // The console gets just the live count of each table; the highest id and the capacity are
    // found only in the struct.
    DebugConsole.Output("Resource Counts\n");
    DebugConsole.Output("DS Lists: %d\n", lists.count);
    DebugConsole.Output("DS Maps: %d\n", maps.count);
    DebugConsole.Output("DS Queues: %d\n", queues.count);
    DebugConsole.Output("DS Grids: %d\n", grids.count);
    DebugConsole.Output("DS Priority: %d\n", priorities.count);
    DebugConsole.Output("DS Stacks: %d\n", stacks.count);
    DebugConsole.Output("MP Grids: %d\n", mpGrids.count);
    DebugConsole.Output("Buffers: %d\n", buffers.count);
    DebugConsole.Output("Surfaces: %d\n", surfaces);
    DebugConsole.Output("Audio Emitters: %d\n", audioEmitters.count);
    DebugConsole.Output("Particle Systems: %d\n", partSystems.count);
    DebugConsole.Output("Particle Emitters: %d\n", partEmitters);
    DebugConsole.Output("Particle Types: %d\n", partTypes.count);
    DebugConsole.Output("Time Sources: %d\n", timeSources);
    DebugConsole.Output("Sprites: %d\n", sprites);
    DebugConsole.Output("Paths: %d\n", paths);
    DebugConsole.Output("Fonts: %d\n", fonts);
    DebugConsole.Output("Rooms: %d\n", rooms);
    DebugConsole.Output("Timelines: %d\n", timelines);
    // Tested again so that the line appears exactly when the struct has instanceCount, and the
    // room is not read when there is none.
    if (Run_CurrentRoom != nullptr)
        DebugConsole.Output("Instances: %d\n", Run_CurrentRoom->m_activeCount);
}
