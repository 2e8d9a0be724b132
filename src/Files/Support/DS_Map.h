#pragma once
// A ds_map's storage: a chained hash table from script values to script values. Keys are hashed
// by kind (texts and numbers by CRC-32, references by their address) and match when their
// hashes agree and the values compare equal with the ds precision, so the number 1, the int32 1
// and true are one key, while the string "1" and the number 1 are two. Iteration runs through the
// buckets in order and through each bucket's chain in insertion order.
//
// Not here yet: marks for nested maps and lists (so clearing destroys no nested structure), the
// collector proxy (so an array or struct stored only in a map is not kept alive by it), copying,
// stepping from one key to the next and the text form; they come with the ds_map functions.

#include <cstdint>

#include "Files/Code/Code_Value.h"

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
    // Releases every key and value.
    ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    // Stores copies of key and value; false, and nothing changes, when the key is present.
    bool Add(const RValue& key, const RValue& value);
    // Add of a string key with a string value when text is given, else with the number.
    bool AddStringKey(const char* key, double number, const char* text);
    // The entry of the key, or null. It stays valid until the key is deleted or the map cleared.
    DsMapEntry* Find(const RValue& key) const;
    bool Exists(const RValue& key) const { return Find(key) != nullptr; }
    // Stores the value under the key, replacing the value of a present key. previous, when given
    // (it must hold a value, e.g. undefined), receives a copy of the old value, or of the new one
    // when the key was absent. A key of a kind
    // other than number, string, array, ptr, undefined, struct, int32, int64, bool or ref raises
    // "Illegal key type for ds_map" and changes nothing.
    void Set(const RValue& key, const RValue& value, RValue* previous = nullptr);
    // Removes the key's entry, if any, releasing its key and value.
    void Delete(const RValue& key);
    // Releases every entry.
    void Clear();

    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    // The first entry in iteration order, and the entry after a given one (null at the end).
    DsMapEntry* First() const;
    DsMapEntry* Next(const DsMapEntry* entry) const;

    // The key's hash: CRC-32 of a string's text (0xFFFFFFFF for no or an empty text), of the
    // 8 payload bytes of a reference kind and of a number's 8 bytes; 0 for undefined; other kinds
    // by their value as a number, so that equal int32, int64, bool and number keys share it.
    static uint32_t HashKey(const RValue& key);

private:
    struct Node {
        Node* prev;
        Node* next;
        uint32_t hash;
        DsMapEntry entry;
    };
    struct Bucket {
        Node* first;
        Node* last;
    };

    uint32_t Mask() const { return static_cast<uint32_t>(m_bucketCount - 1); }
    Node* FindNode(const RValue& key, uint32_t hash) const;
    void Insert(const RValue& key, const RValue& value, uint32_t hash);
    void Unlink(Node* node);

    Bucket* m_buckets = nullptr;
    int32_t m_bucketCount = 0;
    int32_t m_count = 0;
};
