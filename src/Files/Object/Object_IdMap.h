#pragma once
// The instance-id map: every instance linked into a room, found by its id. A chained hash map of
// 512 buckets (bucket = id & 511) that is never resized; a node per registration. Lookups walk
// a bucket from its head and take the first node with the id. Removal goes by the instance itself,
// so an id that is, for a while, held by two instances never leaves a node on a freed instance.

#include <cstdint>
#include <vector>

class CInstance;
class KKObjectBase;

constexpr int32_t INSTANCE_ID_MAP_BUCKETS = 512;

// Appends a node for the instance at the tail of its id's bucket.
void InstanceIdMap_Add(CInstance* instance);
// Unlinks and frees the node that holds this instance (an instance keeps its id while it is
// registered); nothing when it has none.
void InstanceIdMap_Remove(CInstance* instance);
// Frees every node.
void InstanceIdMap_Clear();
// Number of nodes.
int32_t InstanceIdMap_Count();
// Every mapped instance, bucket by bucket.
std::vector<CInstance*> InstanceIdMap_Instances();
// The first instance registered under the id, or null.
KKObjectBase* Instance_FindByID(int32_t id);
