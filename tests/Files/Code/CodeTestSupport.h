#pragma once
// Shared pieces of the value and object model tests: a captured error log, a clean collector
// state and small value makers.

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_Generation.h"
#include "Files/Code/GC_State.h"
#include "Platform/Bucket.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include "support/ErrorLog.h"
#include "support/TestValues.h"

#include <string>
#include <vector>

// Every test starts from an idle collector and leaves the global collector state as it found it.
// Objects handed to Keep are freed at the end, newest first (an object holding another is freed
// while the one it holds still exists).
class CollectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = g_GC;
        g_GC = GCState{};
        // Pooled objects keep the mark epoch of their last life: every test marks in epochs of
        // its own, well past those of the tests before it.
        static uint32_t s_epoch = 1;
        s_epoch += 1000;
        g_GC.epoch = s_epoch;
        ResetGenerations();
    }
    void TearDown() override
    {
        GC_ClearMarkStack();
        PopContextStack(GetContextStackDepth());
        for (auto it = m_objects.rbegin(); it != m_objects.rend(); ++it)
            KKObjectBase::FreeObject(*it, false);
        ResetGenerations();
        g_GC = m_saved;
    }
    template <typename T> T* Keep(T* object)
    {
        m_objects.push_back(object);
        return object;
    }
    static void ResetGenerations()
    {
        for (GCGeneration& record : g_GCGenerations)
            GCGeneration_Reset(&record);
    }
    static bool OnMarkStack(const KKObjectBase* object)
    {
        for (int32_t i = 0; i < GC_MarkStackCount(); ++i) {
            if (GC_MarkStackEntries()[i].object == object)
                return true;
        }
        return false;
    }
    static bool InGenerationSet(int32_t generation, KKObjectBase* object)
    {
        return GCObjectSet_Contains(g_GCGenerations[generation].objectSet, object);
    }

    GCState m_saved;
    std::vector<KKObjectBase*> m_objects;
};

// The first method object among the object's own properties (its "toString" on the shared
// prototypes), or null. Found by value, as the ids of names may be renumbered between tests.
inline const RValue* FindOwnMethod(KKObjectBase* object)
{
    if (object->m_pProperties == nullptr)
        return nullptr;
    const PropertyMap::Element* elements = object->m_pProperties->Elements();
    for (int32_t i = 0; i < object->m_pProperties->Capacity(); ++i) {
        const RValue* cell = elements[i].value;
        if (elements[i].hash != 0 && (cell->kind & KIND_MASK) == KIND_OBJECT && cell->pObj != nullptr &&
            cell->pObj->m_objectKind == OBJECT_KIND_METHOD)
            return cell;
    }
    return nullptr;
}

// Blocks of the tracked allocator in use, heap and pool alike.
inline uint64_t LiveBlocks()
{
    uint64_t n = MemoryManager::HeapBlockCount();
    for (int i = 0; i < BucketPools::kPoolCount; ++i)
        n += g_BucketPools.Pool(i)->m_InUse;
    return n;
}

inline RValue Undefined()
{
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = KIND_UNDEFINED;
    return v;
}

inline RValue ObjectValue(KKObjectBase* object, uint32_t flags = 0)
{
    RValue v;
    v.pObj = object;
    v.flags = flags;
    v.kind = KIND_OBJECT;
    return v;
}
