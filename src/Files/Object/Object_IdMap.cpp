/*
 * Keeps doubly linked node chains in a fixed bucket array, so that an instance can be found by id
 * and unlinked without rebuilding anything. Adding, removing and clearing all maintain the shared
 * node count, which also sizes the snapshot vector. The nodes belong to the map; the instances do
 * not.
 */
#include "Files/Object/Object_IdMap.h"

#include "Files/Object/Object_Instance.h"

namespace {
struct IdNode {
    IdNode* prev;
    IdNode* next;
    int32_t id;
    CInstance* instance;
};

struct IdBucket {
    IdNode* first = nullptr;
    IdNode* last = nullptr;
};

IdBucket s_buckets[INSTANCE_ID_MAP_BUCKETS];
int32_t s_count = 0;

IdBucket& BucketOf(int32_t id)
{
    // The mask works as a modulo because the bucket count is a power of two: ids 100000 and 100512
    // both land in bucket 160. The unsigned cast sends a negative id to a valid bucket too, -1 to
    // 511.
    return s_buckets[static_cast<uint32_t>(id) & (INSTANCE_ID_MAP_BUCKETS - 1)];
}
} // namespace

void InstanceIdMap_Add(CInstance* instance)
{
    IdBucket& bucket = BucketOf(instance->m_id);
    auto* node = new IdNode{bucket.last, nullptr, instance->m_id, instance};
    (bucket.last != nullptr ? bucket.last->next : bucket.first) = node;
    bucket.last = node;
    ++s_count;
}

void InstanceIdMap_Remove(CInstance* instance)
{
    IdBucket& bucket = BucketOf(instance->m_id);
    for (IdNode* node = bucket.first; node != nullptr; node = node->next) {
        if (node->instance != instance)
            continue;
        (node->prev != nullptr ? node->prev->next : bucket.first) = node->next;
        (node->next != nullptr ? node->next->prev : bucket.last) = node->prev;
        delete node;
        --s_count;
        return;
    }
}

void InstanceIdMap_Clear()
{
    for (IdBucket& bucket : s_buckets) {
        for (IdNode* node = bucket.first; node != nullptr;) {
            IdNode* next = node->next;
            delete node;
            node = next;
        }
        // The ends must be reset, or the next add would link onto a freed node.
        bucket = IdBucket{};
    }
    s_count = 0;
}

int32_t InstanceIdMap_Count()
{
    return s_count;
}

std::vector<CInstance*> InstanceIdMap_Instances()
{
    std::vector<CInstance*> instances;
    instances.reserve(static_cast<size_t>(s_count));
    for (const IdBucket& bucket : s_buckets)
        for (const IdNode* node = bucket.first; node != nullptr; node = node->next)
            instances.push_back(node->instance);
    return instances;
}

KKObjectBase* Instance_FindByID(int32_t id)
{
    for (const IdNode* node = BucketOf(id).first; node != nullptr; node = node->next)
        if (node->id == id)
            return node->instance;
    return nullptr;
}
