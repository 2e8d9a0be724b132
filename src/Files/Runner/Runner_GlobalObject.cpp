#include "Files/Runner/Runner_GlobalObject.h"

#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/GC_CollectorThread.h"
#include "Files/Code/GC_Generation.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Code/GC_State.h"
#include "Files/Runner/Runner_Code.h"

#include <algorithm>

namespace {
constexpr int32_t kOldestGeneration = GC_GENERATION_COUNT - 1;
} // namespace

void Form_BeginGlobalObjects()
{
    for (int32_t k = 0; k < GC_GENERATION_COUNT; ++k)
        g_GCGenerations[k].generation = k;
    g_GC.newObjectGeneration = kOldestGeneration;

    const uint32_t slots = std::max(g_CodeChunks.globalCount, g_CodeChunks.instanceCount);
    g_pGlobalObject = KKObjectBase::Alloc(slots, KIND_UNSET, OBJECT_KIND_STRUCT);
    g_pGlobalObjectContainer = new GCObjectContainer();
    RValue* cell = g_pGlobalObject->GetOrAddProperty("ObjectContainer");
    RValue_Free(cell);
    cell->pObj = g_pGlobalObjectContainer;
    cell->kind = KIND_OBJECT;
    GC_AddRoot(&g_GCGenerations[kOldestGeneration], g_pGlobalObject);
    // The engine holds the container by pointer to the end of the game, so it is a root of its own:
    // a script that assigns global.ObjectContainer must not get it freed.
    GC_AddRoot(&g_GCGenerations[kOldestGeneration], g_pGlobalObjectContainer);
    GC_RequestThread();
}

void Form_EndGlobalObjects()
{
    g_GC.newObjectGeneration = 0;
}
