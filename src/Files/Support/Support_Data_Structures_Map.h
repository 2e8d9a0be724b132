#pragma once
// A ds_map's storage: a chained hash table from script values to script values. Keys are hashed
// by kind (texts and numbers by CRC-32, references by their address) and match when their hashes
// agree and the values compare equal with the ds precision, so the number 1, the int32 1 and true
// are one key, while the string "1" and the number 1 are two. Iteration runs through the buckets
// in order and through each bucket's chain in insertion order.
//
// Lookups go through an index from each key hash to the first node of that hash (nodes that share
// a hash are linked in chain order), so a lookup costs the same however long the chains grow; the
// chains themselves keep the order of iteration.
//
// A value may carry a mark in its kind word naming it the id of a nested map or list; clearing or
// destroying the map destroys what the marks name. Arrays, structs and accessors stored in a map
// are kept alive by its collector proxy.

#include "Files/Code/Code_Value.h"
#include "Files/Support/Support_Data_Structures_Text.h"
#include "Platform/Hash.h"

#include <cstdint>

class DS_GCProxy;

struct DsMapEntry {
    RValue key;
    RValue value;
};

class CDS_Map {
public:
    // 256 buckets.
    CDS_Map();
    // The given number of buckets; fewer than 1 gives 1. A key's bucket is its hash masked with
    // the bucket count - 1, so with a count that is not a power of two some buckets stay unused.
    explicit CDS_Map(int32_t buckets);
    // Clears the map (destroying what its marked values name) and frees the table.
    ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    // Stores copies of key and value (kind words whole, marks included); false, and nothing
    // changes, when the key is present.
    bool Add(const RValue& key, const RValue& value);
    // Add of a string key with a string value when text is given, else with the number.
    bool AddStringKey(const char* key, double number, const char* text);
    // The entry of the key, or null. It stays valid until the key is deleted or the map cleared.
    DsMapEntry* Find(const RValue& key) const;
    bool Exists(const RValue& key) const { return Find(key) != nullptr; }
    // Removes the key's entry, if any, releasing its key and value; a mark destroys nothing.
    void Delete(const RValue& key);
    // A present key gets the value (the old one released, its mark honoured by nothing): true.
    // An absent key is added: false.
    bool Replace(const RValue& key, const RValue& value);
    // Stores the value under the key, replacing key and value of a present key. previous, when
    // given (it must hold a value, e.g. undefined), receives a copy of the old value, or of the
    // new one when the key was absent. A key of a kind other than number, string, array, ptr,
    // undefined, struct, int32, int64, bool or ref raises "Illegal key type for ds_map" and
    // changes nothing.
    void Set(const RValue& key, const RValue& value, RValue* previous = nullptr);
    // Under "DsMutex": destroys the structures that marked values name, then releases every entry
    // and detaches the proxy.
    void Clear();
    // Becomes a copy of the source (marks included), without destroying what its own marked
    // values named; a null source leaves it empty. The bucket count stays.
    void Assign(const CDS_Map* source);

    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    int32_t BucketCount() const { return m_bucketCount; }

    // First and last entry in iteration order, or null.
    DsMapEntry* FindFirst() const;
    DsMapEntry* FindLast() const;
    // The entry after / before the first entry whose key equals the given one; null when that
    // entry is the last / first or no key equals it. Each call walks from the start.
    DsMapEntry* FindNext(const RValue& key) const;
    DsMapEntry* FindPrevious(const RValue& key) const;
    // The entry after a given one in iteration order (null at the end), in constant time on
    // average: for the engine's own walks.
    DsMapEntry* NextEntry(const DsMapEntry* entry) const;

    // The text form (a new text the caller frees), and the reader that replaces the contents
    // with what a text holds. A text that is missing, too short, of a version the reader does
    // not take or malformed changes nothing.
    void WriteToString(char** text) const;
    DsReadResult ReadFromString(const char* text);

    // The key's hash: CRC-32 of a string's text (0xFFFFFFFF for no or an empty text), of the
    // 8 payload bytes of a reference kind and of a number's 8 bytes; 0 for undefined; other kinds
    // by their value as a number, so that equal int32, int64, bool and number keys share it.
    static uint32_t HashKey(const RValue& key);

    // True while the map clears: a mark that leads back to it destroys nothing.
    bool Clearing() const { return m_clearing; }

    DS_GCProxy* proxy = nullptr; // made by the first store of an array, struct or accessor

private:
    bool m_clearing = false;
    struct Node {
        Node* prev;
        Node* next;
        Node* sameHashNext; // the next node of the same hash, in chain order
        uint32_t hash;
        DsMapEntry entry;
    };
    struct Bucket {
        Node* first;
        Node* last;
    };

    // Nodes come from chunks that the map owns (each twice the last, up to a limit), and deleted
    // entries' nodes go back to the map's free list; the chunks are freed when the map is cleared.
    struct NodeChunk {
        NodeChunk* next;
        int32_t capacity;
        int32_t used;
        Node nodes[1];
    };

    uint32_t Mask() const { return static_cast<uint32_t>(m_bucketCount - 1); }
    Node* NewNode(uint32_t hash);
    void FreeNode(Node* node);
    Node* FindNode(const RValue& key, uint32_t hash) const;
    void Insert(const RValue& key, const RValue& value, uint32_t hash);
    // Frees every node after releasing its key and value; marks are not honoured.
    void FreeNodes();
    void Unlink(Node* node);
    static Node* NodeOf(const DsMapEntry* entry);
    bool ReadColonForm(const char* text);
    // Moves the other map's entries and proxy into this empty map.
    void TakeEntries(CDS_Map* other);

    Bucket* m_buckets = nullptr;
    int32_t m_bucketCount = 0;
    int32_t m_count = 0;
    using Index = CHashMap<int32_t, Node*>;
    Index* m_index = nullptr; // key hash -> first node of that hash; made by the first insert
    NodeChunk* m_chunks = nullptr;
    Node* m_freeNodes = nullptr; // linked through next
    bool m_mayHoldMarks = false; // a marked value was stored since the last clear
};
