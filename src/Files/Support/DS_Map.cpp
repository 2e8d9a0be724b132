/*
 * Stores script values under script keys in an array of buckets, each a doubly linked chain of
 * nodes. Lookups share one path: HashKey picks the bucket, and FindNode walks its chain for a node
 * with the same full hash whose key passes KeysEqual. Both have to agree, since equal keys with
 * different hashes never meet. Only Insert and Unlink change the chains and the count, and First
 * and Next walk the result in bucket order.
 */
#include "Files/Support/DS_Map.h"

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/VM_Value.h"
#include "Platform/CRC32.h"
#include "Platform/MemoryManager.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace {
constexpr int32_t kDefaultBuckets = 256;
// The epsilon of ds value comparisons until ds_set_precision exists.
constexpr double kDsPrecision = 1e-8;

// The hash covers all 8 bytes, so 1.0 and 1.0 + 1e-10 pass DoublesEqual yet hash apart and stay
// two keys.
uint32_t HashDouble(double value)
{
    return CRC32_Buffer(&value, sizeof value);
}

bool IsNumberLike(uint32_t kind)
{
    return kind == KIND_NUMBER || kind == KIND_BOOL;
}

bool IsInt32Like(uint32_t kind)
{
    return kind == KIND_INT32 || kind == KIND_REF;
}

// The 64-bit integer of an int32, ref, int64 or (truncated) bool value.
int64_t IntegerOf(const RValue& v)
{
    switch (RValue_Kind(v)) {
    case KIND_INT64:
        return v.v64;
    case KIND_BOOL:
        return static_cast<int64_t>(v.val);
    default:
        return v.v32;
    }
}

// "d = a - b" with the ds precision; NaN counts as equal only for two infinities.
bool DoublesEqual(double a, double b)
{
    // Infinity minus infinity is NaN and becomes 0, so the two match; any other NaN becomes 2e-8,
    // above the 1e-8 limit, so a NaN key does not equal even itself.
    double d = a - b;
    if (std::isnan(d))
        d = std::isinf(a) && std::isinf(b) ? 0.0 : 2 * kDsPrecision;
    return kDsPrecision >= std::fabs(d);
}

const char* TextOf(const RValue& v)
{
    return v.pRefString != nullptr ? v.pRefString->m_pText : nullptr;
}

// Whether two keys compare equal under the ds ordering (KKCompareVal with the ds precision
// answering 0), for the pairs of kinds that can share a hash. A string is never equal to a
// value of another kind here.
bool KeysEqual(const RValue& a, const RValue& b)
{
    const uint32_t ka = RValue_Kind(a), kb = RValue_Kind(b);
    if (IsNumberLike(ka) && IsNumberLike(kb))
        return DoublesEqual(a.val, b.val);
    // As floats, 16777217 and 16777216.0 are equal; FindNode checks the hash of the full double
    // first, which keeps them apart.
    if (ka == KIND_NUMBER && IsInt32Like(kb))
        return static_cast<float>(a.val) == static_cast<float>(b.v32);
    if (IsInt32Like(ka) && kb == KIND_NUMBER)
        return static_cast<float>(a.v32) == static_cast<float>(b.val);
    if (ka == KIND_NUMBER && kb == KIND_INT64)
        return DoublesEqual(a.val, static_cast<double>(b.v64));
    if (ka == KIND_INT64 && kb == KIND_NUMBER)
        return DoublesEqual(static_cast<double>(a.v64), b.val);
    const bool integerA = IsInt32Like(ka) || ka == KIND_INT64 || ka == KIND_BOOL;
    const bool integerB = IsInt32Like(kb) || kb == KIND_INT64 || kb == KIND_BOOL;
    if (integerA && integerB)
        return IntegerOf(a) == IntegerOf(b);
    if (ka == KIND_STRING && kb == KIND_STRING) {
        const char* ta = TextOf(a);
        const char* tb = TextOf(b);
        if (ta == nullptr || tb == nullptr)
            return (ta == nullptr || ta[0] == '\0') && (tb == nullptr || tb[0] == '\0');
        return std::strcmp(ta, tb) == 0;
    }
    if ((ka == KIND_PTR && kb == KIND_PTR) || (ka == KIND_OBJECT && kb == KIND_OBJECT) ||
        (ka == KIND_ARRAY && kb == KIND_ARRAY))
        return a.ptr == b.ptr;
    if (ka == KIND_UNDEFINED && kb == KIND_UNDEFINED)
        return true;
    if (ka == KIND_ARRAY && kb == KIND_UNDEFINED)
        return a.ptr == nullptr;
    if (ka == KIND_UNDEFINED && kb == KIND_ARRAY)
        return b.ptr == nullptr;
    return false;
}

bool LegalSetKey(uint32_t kind)
{
    switch (kind) {
    case KIND_NUMBER:
    case KIND_STRING:
    case KIND_ARRAY:
    case KIND_PTR:
    case KIND_UNDEFINED:
    case KIND_OBJECT:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
    case KIND_REF:
        return true;
    default:
        return false;
    }
}

} // namespace

CDS_Map::CDS_Map() : CDS_Map(kDefaultBuckets) {}

CDS_Map::CDS_Map(int32_t buckets) : m_bucketCount(buckets < 1 ? 1 : buckets)
{
    CRC32_Init();
    // Insert and Clear read the ends of buckets that were never used, so both pointers must start
    // out null.
    m_buckets = static_cast<Bucket*>(KK_ALLOC(sizeof(Bucket) * static_cast<uint64_t>(m_bucketCount), true));
}

CDS_Map::~CDS_Map()
{
    Clear();
    MemoryManager::Free(m_buckets);
}

uint32_t CDS_Map::HashKey(const RValue& key)
{
    switch (RValue_Kind(key)) {
    case KIND_STRING: {
        const char* text = TextOf(key);
        return text == nullptr || text[0] == '\0' ? 0xFFFFFFFFu : CRC32_String(text);
    }
    case KIND_ARRAY:
    case KIND_PTR:
    case KIND_VEC3:
    case KIND_OBJECT:
    case KIND_VEC4:
    case KIND_VEC44:
    case KIND_ACCESSOR:
        // Hashes the reference itself, not what it points to: two arrays with the same contents
        // are separate keys.
        return CRC32_Buffer(&key.v64, sizeof key.v64);
    case KIND_UNDEFINED:
    case KIND_UNSET:
        return 0;
    case KIND_NUMBER:
        return HashDouble(key.val);
    default:
        // The int32 1 becomes 1.0 here and hashes the same 8 bytes as the number 1, which lets
        // KeysEqual match them across kinds.
        return HashDouble(RValue_ToReal(&key));
    }
}

CDS_Map::Node* CDS_Map::FindNode(const RValue& key, uint32_t hash) const
{
    if (m_buckets == nullptr)
        return nullptr;
    // Different hashes can share a bucket: with 256 buckets, 0x105 and 0x205 both mask to 5. The
    // stored hash filters those out before KeysEqual looks at the values.
    for (Node* node = m_buckets[hash & Mask()].first; node != nullptr; node = node->next)
        if (node->hash == hash && KeysEqual(node->entry.key, key))
            return node;
    return nullptr;
}

void CDS_Map::Insert(const RValue& key, const RValue& value, uint32_t hash)
{
    // Both fields start as undefined because RValue_Copy needs a destination that already holds a
    // value.
    Node* node = new Node{nullptr, nullptr, hash, {VM_MakeValue(KIND_UNDEFINED), VM_MakeValue(KIND_UNDEFINED)}};
    RValue_Copy(&node->entry.key, &key);
    RValue_Copy(&node->entry.value, &value);
    Bucket& bucket = m_buckets[hash & Mask()];
    // Appending at the tail keeps the chain in insertion order, which First and Next pass on to
    // callers.
    node->prev = bucket.last;
    if (bucket.last != nullptr)
        bucket.last->next = node;
    else
        bucket.first = node;
    bucket.last = node;
    ++m_count;
}

void CDS_Map::Unlink(Node* node)
{
    // A node with no neighbour on one side is that end of the chain, so the bucket's own pointer
    // is updated instead; removing a lone node leaves both null.
    Bucket& bucket = m_buckets[node->hash & Mask()];
    (node->prev != nullptr ? node->prev->next : bucket.first) = node->next;
    (node->next != nullptr ? node->next->prev : bucket.last) = node->prev;
    RValue_Free(&node->entry.key);
    RValue_Free(&node->entry.value);
    delete node;
    --m_count;
}

bool CDS_Map::Add(const RValue& key, const RValue& value)
{
    if (m_buckets == nullptr)
        return false;
    const uint32_t hash = HashKey(key);
    if (FindNode(key, hash) != nullptr)
        return false;
    Insert(key, value, hash);
    return true;
}

bool CDS_Map::AddStringKey(const char* key, double number, const char* text)
{
    RValue k = VM_MakeValue(KIND_UNDEFINED);
    RValue v = VM_MakeValue(KIND_UNDEFINED);
    KKSetString(&k, key);
    if (text != nullptr)
        KKSetString(&v, text);
    else {
        v.val = number;
        v.kind = KIND_NUMBER;
    }
    const bool added = Add(k, v);
    RValue_Free(&k);
    RValue_Free(&v);
    return added;
}

DsMapEntry* CDS_Map::Find(const RValue& key) const
{
    Node* node = FindNode(key, HashKey(key));
    return node != nullptr ? &node->entry : nullptr;
}

void CDS_Map::Set(const RValue& key, const RValue& value, RValue* previous)
{
    if (!LegalSetKey(RValue_Kind(key))) {
        KKError("Illegal key type for ds_map");
        return;
    }
    if (m_buckets == nullptr)
        return;
    const uint32_t hash = HashKey(key);
    if (Node* node = FindNode(key, hash)) {
        if (previous != nullptr)
            RValue_Copy(previous, &node->entry.value);
        // Equal keys may differ in kind, so the stored key is replaced too: setting true over the
        // number 1 leaves one entry whose key is now true.
        RValue_Copy(&node->entry.key, &key);
        RValue_Copy(&node->entry.value, &value);
        return;
    }
    if (previous != nullptr)
        RValue_Copy(previous, &value);
    Insert(key, value, hash);
}

void CDS_Map::Delete(const RValue& key)
{
    if (Node* node = FindNode(key, HashKey(key)))
        Unlink(node);
}

void CDS_Map::Clear()
{
    if (m_buckets == nullptr)
        return;
    // Unlink moves first on to the next node, which is what ends the inner loop; it also brings
    // m_count down to 0, while the bucket array stays for reuse.
    for (int32_t b = 0; b < m_bucketCount; ++b)
        while (m_buckets[b].first != nullptr)
            Unlink(m_buckets[b].first);
}

DsMapEntry* CDS_Map::First() const
{
    if (m_buckets == nullptr)
        return nullptr;
    for (int32_t b = 0; b < m_bucketCount; ++b)
        if (m_buckets[b].first != nullptr)
            return &m_buckets[b].first->entry;
    return nullptr;
}

DsMapEntry* CDS_Map::Next(const DsMapEntry* entry) const
{
    if (entry == nullptr)
        return nullptr;
    // Steps back from the entry to the node around it, so the entry must be one this map returned,
    // not a copy or a deleted one. To delete while iterating, fetch the next entry first.
    const Node* node = reinterpret_cast<const Node*>(reinterpret_cast<const char*>(entry) - offsetof(Node, entry));
    if (node->next != nullptr)
        return &node->next->entry;
    for (int32_t b = static_cast<int32_t>(node->hash & Mask()) + 1; b < m_bucketCount; ++b)
        if (m_buckets[b].first != nullptr)
            return &m_buckets[b].first->entry;
    return nullptr;
}
