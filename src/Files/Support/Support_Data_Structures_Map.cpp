/*
 * Keeps script values by key in nodes that hang on two structures at once: bucket chains, which
 * give the order of iteration, and an index by full hash, which serves the keyed lookups. Adding,
 * replacing and setting hash the key once, look for a match through FindNode and hand an absent
 * key to Insert; deleting goes through Unlink, which must undo both structures. Nodes live in
 * chunks and are recycled through a free list. Clearing destroys what marked values name before it
 * drops the nodes. Reading a text fills a second map first, then swaps its contents in.
 */
#include "Files/Support/Support_Data_Structures_Marks.h"
#include "Files/Support/Support_Data_Structures_Map.h"

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Support/Support_Data_Structures_Compare.h"
#include "Files/Support/Support_Data_Structures_GCProxy.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Platform/HexDigit.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/CRC32.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace {
constexpr int32_t kDefaultBuckets = 256;
constexpr int32_t kMapVersion = 403;
constexpr int32_t kMapVersionBase = 400;
// A pair takes at least its key's and its value's 4-byte kinds.
constexpr int32_t kMinPairBytes = 8;
// Chunk capacities run 4, 8, 16 and so on up to 4096, so the fifth node of a map opens the second
// chunk and the thirteenth the third.
constexpr int32_t kFirstChunkNodes = 4;
constexpr int32_t kMaxChunkNodes = 4096;
// The two top bits of a kind word; a stored value with either bit set makes the next Clear walk
// the entries.
constexpr uint32_t kMarks = 0xC0000000u;

RValue Undefined()
{
    RValue value{};
    value.kind = KIND_UNDEFINED;
    return value;
}

// Null when the value has no string object behind it; the callers treat that like an empty text.
const char* TextOf(const RValue& v)
{
    return v.pRefString != nullptr ? v.pRefString->m_pText : nullptr;
}

// Keys match when their hashes agree and they compare equal with the ds precision. Two strings,
// by far the commonest pair, are compared here with the same rule the ordering gives them.
bool KeysEqual(const RValue& stored, const RValue& key)
{
    if (RValue_Kind(stored) == KIND_STRING && RValue_Kind(key) == KIND_STRING) {
        const char* a = TextOf(stored);
        const char* b = TextOf(key);
        if (a == nullptr || b == nullptr)
            return (a == nullptr || a[0] == '\0') && (b == nullptr || b[0] == '\0');
        return std::strcmp(a, b) == 0;
    }
    // A flat copy that is never released: it only drops the bits outside KIND_MASK, so that they
    // do not reach the comparison.
    RValue bare = stored;
    bare.kind &= KIND_MASK;
    return KKCompareVal(&bare, &key, g_DsPrecision, false) == 0;
}

// Consulted by Set alone; Add and Replace take a key of whatever kind they are given.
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

// A value of the colon form: a hexadecimal field as text bytes, or as the 8 bytes of a double,
// most significant first. False when the field is not whole hexadecimal pairs of that shape.
bool ReadColonField(const char* field, size_t length, bool isString, RValue* out)
{
    // Two digits make one byte: "4142" read as text gives "AB", and "3FF0000000000000" read as a
    // number gives 1.0. An empty field is an empty text, but fails as a number because it does not
    // have 8 bytes.
    if (length % 2 != 0)
        return false;
    std::string bytes(length / 2, '\0');
    for (size_t i = 0; i < length; i += 2) {
        const int high = HexDigit(field[i]);
        const int low = HexDigit(field[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[i / 2] = static_cast<char>(high << 4 | low);
    }
    if (isString) {
        // KKSetString takes a terminated text, so a zero byte inside the field would silently cut
        // it short.
        if (bytes.find('\0') != std::string::npos)
            return false;
        KKSetString(out, bytes.c_str());
        return true;
    }
    if (bytes.size() != 8)
        return false;
    uint64_t bits = 0;
    for (char c : bytes)
        bits = bits << 8 | static_cast<uint8_t>(c);
    double number;
    // Copies the bit pattern; a cast of the integer would convert its value instead.
    std::memcpy(&number, &bits, sizeof number);
    RValue_SetNumber(out, number);
    return true;
}

// The end of the field that starts at text: the first ',' or ':' or the terminator.
size_t FieldLength(const char* text)
{
    return std::strcspn(text, ",:");
}
} // namespace

CDS_Map::CDS_Map() : CDS_Map(kDefaultBuckets) {}

// At least one bucket keeps Mask() meaningful: with 1 bucket the mask is 0 and all keys share
// bucket 0. The table itself is not allocated here.
CDS_Map::CDS_Map(int32_t buckets) : m_bucketCount(buckets < 1 ? 1 : buckets)
{
    CRC32_Init();
}

CDS_Map::~CDS_Map()
{
    // Clear keeps the bucket table for reuse, so it has to be freed separately.
    Clear();
    MemoryManager::Free(m_buckets);
}

// Keys that should match must hash alike, as FindNode looks only among nodes of the same hash.
// That is why the integer kinds and bools are hashed as doubles: int32 5 and number 5.0 both give
// the CRC of the 8 bytes of 5.0. It also means that two numbers within the ds precision whose bits
// differ normally count as separate keys here.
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
        return CRC32_Buffer(&key.v64, sizeof key.v64);
    case KIND_UNDEFINED:
    case KIND_UNSET:
        return 0;
    case KIND_NUMBER:
        return CRC32_Buffer(&key.val, sizeof key.val);
    default: {
        RValue bare = key;
        bare.kind &= KIND_MASK;
        const double number = RValue_ToReal(&bare);
        return CRC32_Buffer(&number, sizeof number);
    }
    }
}

// Steps back from the entry to the node around it. The entry must be one this class handed out,
// since a DsMapEntry standing alone has no node in front of it.
CDS_Map::Node* CDS_Map::NodeOf(const DsMapEntry* entry)
{
    return reinterpret_cast<Node*>(reinterpret_cast<char*>(const_cast<DsMapEntry*>(entry)) - offsetof(Node, entry));
}

// Takes a recycled node first, then the next unused one of the newest chunk, and allocates a chunk
// only when both run out. The node comes back with undefined key and value and is linked nowhere
// yet.
CDS_Map::Node* CDS_Map::NewNode(uint32_t hash)
{
    Node* node = m_freeNodes;
    if (node != nullptr)
        m_freeNodes = node->next;
    else {
        if (m_chunks == nullptr || m_chunks->used == m_chunks->capacity) {
            const int32_t capacity =
                m_chunks == nullptr ? kFirstChunkNodes : std::min(2 * m_chunks->capacity, kMaxChunkNodes);
            // NodeChunk declares a single node, so the size is counted from where the nodes start,
            // plus the full capacity. The memory holds no valid nodes until each is assigned
            // below; used marks how far that has gone.
            auto* chunk = static_cast<NodeChunk*>(
                KK_ALLOC(offsetof(NodeChunk, nodes) + sizeof(Node) * static_cast<uint64_t>(capacity), false));
            chunk->next = m_chunks;
            chunk->capacity = capacity;
            chunk->used = 0;
            m_chunks = chunk;
        }
        node = &m_chunks->nodes[m_chunks->used++];
    }
    *node = Node{nullptr, nullptr, nullptr, hash, {Undefined(), Undefined()}};
    return node;
}

// Only links the node, reusing its next field, so the caller must have emptied key and value and
// read the chain links beforehand.
void CDS_Map::FreeNode(Node* node)
{
    node->next = m_freeNodes;
    m_freeNodes = node;
}

// The hash must be HashKey of the same key. Different keys may share a hash, so each node on that
// hash's list is still compared.
CDS_Map::Node* CDS_Map::FindNode(const RValue& key, uint32_t hash) const
{
    const auto* found = m_index != nullptr ? m_index->Find(static_cast<int32_t>(hash)) : nullptr;
    for (Node* node = found != nullptr ? found->value : nullptr; node != nullptr; node = node->sameHashNext)
        if (KeysEqual(node->entry.key, key))
            return node;
    return nullptr;
}

// The key must be absent: nothing here checks it, and a second node for it would stay hidden
// behind the first in lookups. The node goes to the end of both its same-hash list and its bucket
// chain, so the two keep the same relative order.
void CDS_Map::Insert(const RValue& key, const RValue& value, uint32_t hash)
{
    DsTrackedStore store(&proxy, DS_KIND_MAP, this, DsIsGCTracked(key) || DsIsGCTracked(value));
    Node* node = NewNode(hash);
    if (m_index == nullptr)
        m_index = new Index();
    if (auto* found = m_index->Find(static_cast<int32_t>(hash))) {
        Node* last = found->value;
        while (last->sameHashNext != nullptr)
            last = last->sameHashNext;
        last->sameHashNext = node;
    } else if (m_index->Insert(static_cast<int32_t>(hash), node) == nullptr) {
        // The node is still empty and in no chain, so putting it back on the free list leaves the
        // contents and the count as they were.
        FreeNode(node);
        throw std::bad_alloc();
    }
    RValue_Copy(&node->entry.key, &key);
    // Only the value's marks count, as Clear looks at no key's mark.
    m_mayHoldMarks = m_mayHoldMarks || (value.kind & kMarks) != 0;
    RValue_Copy(&node->entry.value, &value);
    // The table is made by the first insert: many maps (event maps' header maps) stay empty.
    if (m_buckets == nullptr)
        m_buckets = static_cast<Bucket*>(KK_ALLOC(sizeof(Bucket) * static_cast<uint64_t>(m_bucketCount), true));
    // With 256 buckets the mask is 0xFF, so hash 0x12345678 lands in bucket 0x78, which is 120.
    Bucket& bucket = m_buckets[hash & Mask()];
    node->prev = bucket.last;
    if (bucket.last != nullptr)
        bucket.last->next = node;
    else
        bucket.first = node;
    bucket.last = node;
    ++m_count;
}

// The node must be in this map. The index is mended first, then the chain, and the node is
// recycled last, because FreeNode overwrites next.
void CDS_Map::Unlink(Node* node)
{
    auto* found = m_index->Find(static_cast<int32_t>(node->hash));
    // When the head of the same-hash list goes, the index must point at its successor, or lose the
    // hash altogether if there is none; otherwise a later lookup would follow a recycled node.
    if (found->value == node) {
        if (node->sameHashNext != nullptr)
            found->value = node->sameHashNext;
        else
            m_index->Remove(static_cast<int32_t>(node->hash));
    } else {
        Node* before = found->value;
        while (before->sameHashNext != node)
            before = before->sameHashNext;
        before->sameHashNext = node->sameHashNext;
    }
    Bucket& bucket = m_buckets[node->hash & Mask()];
    (node->prev != nullptr ? node->prev->next : bucket.first) = node->next;
    (node->next != nullptr ? node->next->prev : bucket.last) = node->prev;
    // A free node holds nothing, so that clearing may release every node of the chunks alike.
    RValue_SetUndefined(&node->entry.key);
    RValue_SetUndefined(&node->entry.value);
    FreeNode(node);
    --m_count;
}

bool CDS_Map::Add(const RValue& key, const RValue& value)
{
    const uint32_t hash = HashKey(key);
    if (FindNode(key, hash) != nullptr)
        return false;
    Insert(key, value, hash);
    return true;
}

bool CDS_Map::AddStringKey(const char* key, double number, const char* text)
{
    RValue k = Undefined();
    RValue v = Undefined();
    KKSetString(&k, key);
    if (text != nullptr)
        KKSetString(&v, text);
    else
        RValue_SetNumber(&v, number);
    const bool added = Add(k, v);
    // The map holds its own copies, so the temporaries are released whether or not the key was
    // added.
    RValue_Free(&k);
    RValue_Free(&v);
    return added;
}

DsMapEntry* CDS_Map::Find(const RValue& key) const
{
    Node* node = FindNode(key, HashKey(key));
    return node != nullptr ? &node->entry : nullptr;
}

void CDS_Map::Delete(const RValue& key)
{
    if (Node* node = FindNode(key, HashKey(key)))
        Unlink(node);
}

// A present key keeps its stored form and only the value changes: replacing under 1.0 where the
// int32 1 is stored leaves the int32 key. Set overwrites the key as well.
bool CDS_Map::Replace(const RValue& key, const RValue& value)
{
    const uint32_t hash = HashKey(key);
    Node* node = FindNode(key, hash);
    if (node == nullptr) {
        Insert(key, value, hash);
        return false;
    }
    DsTrackedStore store(&proxy, DS_KIND_MAP, this, DsIsGCTracked(value));
    m_mayHoldMarks = m_mayHoldMarks || (value.kind & kMarks) != 0;
    RValue_Copy(&node->entry.value, &value);
    return true;
}

void CDS_Map::Set(const RValue& key, const RValue& value, RValue* previous)
{
    if (!LegalSetKey(RValue_Kind(key))) {
        KKError("Illegal key type for ds_map");
        return;
    }
    const uint32_t hash = HashKey(key);
    Node* node = FindNode(key, hash);
    if (node == nullptr) {
        if (previous != nullptr)
            RValue_Copy(previous, &value);
        Insert(key, value, hash);
        return;
    }
    // The old value has to be copied out before the store below releases it.
    if (previous != nullptr)
        RValue_Copy(previous, &node->entry.value);
    DsTrackedStore store(&proxy, DS_KIND_MAP, this, DsIsGCTracked(key) || DsIsGCTracked(value));
    // The new key matched by hash too, so the node may stay in its bucket and on its same-hash
    // list. Setting true over a stored 1 changes the key's kind but not its place.
    RValue_Copy(&node->entry.key, &key);
    m_mayHoldMarks = m_mayHoldMarks || (value.kind & kMarks) != 0;
    RValue_Copy(&node->entry.value, &value);
}

// The bucket table survives with its used buckets emptied, ready for the next insert; chunks and
// index are given up. The proxy is left to the caller.
void CDS_Map::FreeNodes()
{
    // Every node ever used lies in the chunks (free ones hold nothing): walking them costs what the
    // map holds, not its bucket count, and empties exactly the buckets that held something.
    while (m_chunks != nullptr) {
        for (int32_t i = 0; i < m_chunks->used; ++i) {
            Node& node = m_chunks->nodes[i];
            RValue_Free(&node.entry.key);
            RValue_Free(&node.entry.value);
            if (m_buckets != nullptr)
                m_buckets[node.hash & Mask()] = Bucket{};
        }
        NodeChunk* next = m_chunks->next;
        MemoryManager::Free(m_chunks);
        m_chunks = next;
    }
    // The free list pointed into the chunks just freed.
    m_freeNodes = nullptr;
    m_mayHoldMarks = false;
    m_count = 0;
    delete m_index;
    m_index = nullptr;
}

// DsMapClear already holds the lock when it calls this, so the mutex has to allow the same thread
// in again.
void CDS_Map::Clear()
{
    DsMutexLock lock;
    // Nested structures may lead back to this map, so a second Clear can run inside the first.
    // Only the outermost call lowers the flag, which keeps it up for the whole walk.
    const bool outer = !m_clearing;
    m_clearing = true;
    if (m_mayHoldMarks)
        for (DsMapEntry* entry = FindFirst(); entry != nullptr; entry = NextEntry(entry))
            DsDestroyMarked(entry->value);
    if (outer)
        m_clearing = false;
    // The walk above reads the marked values, so the nodes must outlive it; the proxy goes after
    // the values it kept alive.
    FreeNodes();
    DsDetachProxy(&proxy);
}

void CDS_Map::Assign(const CDS_Map* source)
{
    // Freeing the nodes first would empty the source when both are the same map.
    if (source == this)
        return;
    FreeNodes();
    if (source == nullptr)
        return;
    // A source with a proxy may hold tracked values, so the whole copy runs under one tracked
    // store.
    DsTrackedStore store(&proxy, DS_KIND_MAP, this, source->proxy != nullptr);
    for (const DsMapEntry* entry = source->FindFirst(); entry != nullptr; entry = source->NextEntry(entry))
        Insert(entry->key, entry->value, HashKey(entry->key));
}

DsMapEntry* CDS_Map::FindFirst() const
{
    // Also guards the bucket table, which does not exist before the first insert.
    if (m_count == 0)
        return nullptr;
    for (int32_t b = 0; b < m_bucketCount; ++b)
        if (m_buckets[b].first != nullptr)
            return &m_buckets[b].first->entry;
    return nullptr;
}

DsMapEntry* CDS_Map::FindLast() const
{
    if (m_count == 0)
        return nullptr;
    for (int32_t b = m_bucketCount - 1; b >= 0; --b)
        if (m_buckets[b].last != nullptr)
            return &m_buckets[b].last->entry;
    return nullptr;
}

// The entry must still be in the map: once deleted, its next link belongs to the free list. A walk
// that deletes has to fetch the following entry first.
DsMapEntry* CDS_Map::NextEntry(const DsMapEntry* entry) const
{
    if (entry == nullptr)
        return nullptr;
    const Node* node = NodeOf(entry);
    if (node->next != nullptr)
        return &node->next->entry;
    // The chain has ended, so the search goes on in the bucket after the node's own: from bucket
    // 120 it starts at 121.
    for (int32_t b = static_cast<int32_t>(node->hash & Mask()) + 1; b < m_bucketCount; ++b)
        if (m_buckets[b].first != nullptr)
            return &m_buckets[b].first->entry;
    return nullptr;
}

// Walks the entries instead of using the index. Null can mean either that the key was last or that
// it was not found.
DsMapEntry* CDS_Map::FindNext(const RValue& key) const
{
    for (DsMapEntry* entry = FindFirst(); entry != nullptr; entry = NextEntry(entry))
        if (KeysEqual(entry->key, key))
            return NextEntry(entry);
    return nullptr;
}

DsMapEntry* CDS_Map::FindPrevious(const RValue& key) const
{
    DsMapEntry* before = nullptr;
    for (DsMapEntry* entry = FindFirst(); entry != nullptr; entry = NextEntry(entry)) {
        if (KeysEqual(entry->key, key))
            return before;
        before = entry;
    }
    return nullptr;
}

// Writes the version, the count, then key and value of each entry in iteration order, which is the
// order ReadFromString expects.
void CDS_Map::WriteToString(char** text) const
{
    CStream stream(0);
    stream.WriteInteger(kMapVersion);
    stream.WriteInteger(m_count);
    for (const DsMapEntry* entry = FindFirst(); entry != nullptr; entry = NextEntry(entry)) {
        WriteValue(&stream, &entry->key);
        WriteValue(&stream, &entry->value);
    }
    *text = DsStreamToText(&stream);
}

// This map must be empty and without a proxy, as after Clear. The other map receives the emptied
// table and a lowered mark flag, so its destructor frees the table and destroys nothing nested.
void CDS_Map::TakeEntries(CDS_Map* other)
{
    // Both tables have the same bucket count, so every chain keeps its bucket.
    std::swap(m_buckets, other->m_buckets);
    std::swap(m_count, other->m_count);
    std::swap(m_index, other->m_index);
    std::swap(m_chunks, other->m_chunks);
    std::swap(m_freeNodes, other->m_freeNodes);
    std::swap(m_mayHoldMarks, other->m_mayHoldMarks);
    if (other->proxy != nullptr) {
        // The new proxy exists before the old one lets go, so the values are never unrooted.
        proxy = new DS_GCProxy(DS_KIND_MAP, this);
        DsDetachProxy(&other->proxy);
    }
}

// Each pair is a flag digit, a colon, the key field, a separator and the value field. Bit 0 of the
// flag makes the key a text, bit 1 the value: "1:41:3FF0000000000000" stores 1.0 under "A", and
// "3:61:62,3:63:64" stores "b" under "a" and "d" under "c". On failure the pairs already read stay
// in the map, so the caller must discard it.
bool CDS_Map::ReadColonForm(const char* text)
{
    const char* p = text;
    while (*p != '\0') {
        const int flag = *p - '0';
        if (flag < 0 || flag > 3 || p[1] != ':')
            return false;
        p += 2;
        const size_t keyLength = FieldLength(p);
        // A key with no separator after it has no value.
        if (p[keyLength] == '\0')
            return false;
        RValue key = Undefined();
        RValue value = Undefined();
        const bool keyRead = ReadColonField(p, keyLength, (flag & 1) != 0, &key);
        p += keyLength + 1;
        const size_t valueLength = FieldLength(p);
        const bool read = keyRead && ReadColonField(p, valueLength, (flag & 2) != 0, &value);
        if (read)
            Add(key, value);
        RValue_Free(&key);
        RValue_Free(&value);
        if (!read)
            return false;
        p += valueLength;
        // Steps over the separator between pairs; one at the very end of the text is accepted.
        if (*p != '\0')
            ++p;
    }
    return true;
}

DsReadResult CDS_Map::ReadFromString(const char* text)
{
    // Two characters are the least that lets text[1] choose between the two forms.
    if (text == nullptr || text[0] == '\0' || text[1] == '\0')
        return DsReadResult::BadVersion;
    // The text is read into a map of its own; this one changes only once the whole text was read.
    CDS_Map fresh(m_bucketCount);
    if (text[1] == ':') {
        if (!fresh.ReadColonForm(text))
            return DsReadResult::Malformed;
    } else {
        DsTextReader reader(text);
        int32_t version = 0;
        if (!reader.ReadInt32(&version))
            return DsReadResult::Malformed;
        const int mode = DsTextReadMode(version, kMapVersionBase, false);
        if (mode < 0)
            return DsReadResult::BadVersion;
        int32_t count = 0;
        if (!reader.ReadCount(&count, kMinPairBytes))
            return DsReadResult::Malformed;
        for (int32_t i = 0; i < count; ++i) {
            RValue key = Undefined();
            RValue value = Undefined();
            // The value is read only if the key was, since a failed read leaves no known position
            // to go on from.
            const bool read = reader.ReadValue(&key, mode) && reader.ReadValue(&value, mode);
            // Add keeps the first of two equal keys, so a repeated key in the text is dropped
            // without an error.
            if (read)
                fresh.Add(key, value);
            RValue_Free(&key);
            RValue_Free(&value);
            if (!read)
                return DsReadResult::Malformed;
        }
    }
    // Clear comes first because TakeEntries needs an empty map; it also destroys the nested
    // structures the old contents named.
    Clear();
    TakeEntries(&fresh);
    return DsReadResult::Read;
}
