#pragma once
// CHashMap: the engine's open-addressing hash map with Robin Hood placement. Capacity is a power
// of two; the map doubles before an insert once its count exceeds 0.6 of the capacity. Every
// element keeps its key's 31-bit hash, 0 marking an empty element, so lookups and growth rarely
// need to touch the keys themselves.

#include "Platform/MemoryManager.h"
#include "Platform/MurmurHash3.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

// Hash of integer keys (32-bit arithmetic; the map keeps the low 31 bits).
inline uint32_t Hash_Int(int32_t key)
{
    return static_cast<uint32_t>(key) * 0x9E3779B1u + 1u;
}

// Hash of C-string keys: MurmurHash3 of the bytes before the terminator, seed 0.
inline uint32_t Hash_String(const char* key)
{
    return MurmurHash3_32(key, static_cast<uint32_t>(std::strlen(key)), 0);
}

// C-string keys are equal when their bytes up to the terminator are.
inline bool Hash_StringEquals(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}

// Default hash and key comparison for the common key types; other key types name their own.
template <typename K> struct CHashMapKey;

template <> struct CHashMapKey<int32_t> {
    static uint32_t Hash(int32_t key) { return Hash_Int(key); }
    static bool Equal(int32_t a, int32_t b) { return a == b; }
};

template <> struct CHashMapKey<const char*> {
    static uint32_t Hash(const char* key) { return Hash_String(key); }
    static bool Equal(const char* a, const char* b) { return Hash_StringEquals(a, b); }
};

template <typename K, typename V, uint32_t (*HashFn)(K) = CHashMapKey<K>::Hash,
          bool (*CompareFn)(K, K) = CHashMapKey<K>::Equal>
class CHashMap {
    static_assert(std::is_trivially_copyable_v<K> && std::is_trivially_copyable_v<V>,
                  "elements are zero-filled and moved as plain bytes");

public:
    struct Element {
        V value;
        K key;
        uint32_t hash; // 0: empty
    };

    // Called with the old key and value just before an existing key's element is overwritten.
    using ReplaceCallback = void (*)(K key, V value);

    CHashMap() = default;
    explicit CHashMap(int32_t capacity) { Init(capacity); }
    ~CHashMap() { FreeElements(); }
    CHashMap(const CHashMap&) = delete;
    CHashMap& operator=(const CHashMap&) = delete;

    static uint32_t CalculateHash(K key) { return HashFn(key); }
    static bool CompareKeys(K a, K b) { return CompareFn(a, b); }

    // Starts over empty with the given capacity (rounded up to a power of two). Elements held
    // before are dropped without the replace callback.
    void Init(int32_t capacity)
    {
        FreeElements();
        const int32_t rounded = RoundCapacity(capacity);
        if (Element* elements = AllocElements(rounded))
            Adopt(elements, rounded);
    }

    void SetReplaceCallback(ReplaceCallback callback) { m_replaceCallback = callback; }

    // The element holding the key, or null.
    Element* Find(K key) const
    {
        const uint32_t h = StoredHash(key);
        const uint32_t mask = static_cast<uint32_t>(m_mask);
        Element* const elements = m_elements;
        uint32_t i = h & mask;
        // Most keys sit in their home element: that one is tried without the walk's distance test.
        if (Element* home = elements + i; home->hash == h && CompareFn(home->key, key))
            return home;
        for (uint32_t d = 0;; ++d, i = (i + 1) & mask) {
            Element* e = elements + i;
            const uint32_t eh = e->hash;
            // A resident nearer its home than we are to ours means the key would have been placed here.
            if (eh == 0 || d > ((i - eh) & mask))
                return nullptr;
            if (eh == h && CompareFn(e->key, key))
                return e;
        }
    }

    // Adds the pair, or replaces the value of an equal key (count unchanged). Returns the element
    // array, or null when the map could not grow (nothing changed then).
    Element* Insert(K key, V value)
    {
        if (m_count > m_growThreshold && !Grow())
            return nullptr;
        ++m_count;
        Place(key, value, StoredHash(key), true);
        return m_elements;
    }

    // Removes the key: the replace callback sees the removed pair, then the following elements
    // that sit away from their home move back one place each. False when the key is absent.
    bool Remove(K key)
    {
        Element* e = Find(key);
        if (e == nullptr)
            return false;
        if (m_replaceCallback != nullptr)
            m_replaceCallback(e->key, e->value);
        const uint32_t mask = static_cast<uint32_t>(m_mask);
        uint32_t i = static_cast<uint32_t>(e - m_elements);
        for (;;) {
            const uint32_t next = (i + 1) & mask;
            const Element& n = m_elements[next];
            if (n.hash == 0 || ((next - n.hash) & mask) == 0)
                break;
            m_elements[i] = n;
            i = next;
        }
        m_elements[i].hash = 0;
        --m_count;
        return true;
    }

    int32_t Capacity() const { return m_capacity; }
    int32_t Count() const { return m_count; }
    int32_t Mask() const { return m_mask; }
    int32_t GrowThreshold() const { return m_growThreshold; }
    // Capacity() elements; those with hash 0 are empty.
    Element* Elements() const { return m_elements; }

private:
    static constexpr int32_t kMaxCapacity = 1 << 30;
    static constexpr int32_t kFirstCapacity = 8;

    // Stored hash of a key: 31 bits, never 0 (0 marks an empty element).
    static uint32_t StoredHash(K key)
    {
        const uint32_t h = HashFn(key) & 0x7FFFFFFFu;
        return h | static_cast<uint32_t>(h == 0);
    }

    static int32_t RoundCapacity(int32_t capacity)
    {
        int32_t c = 1;
        while (c < capacity && c < kMaxCapacity)
            c <<= 1;
        return c;
    }

    static Element* AllocElements(int32_t capacity)
    {
        return static_cast<Element*>(
            MemoryManager::Alloc(uint64_t(capacity) * sizeof(Element), "Platform\\MemoryManager.h", 70, true));
    }

    void Adopt(Element* elements, int32_t capacity)
    {
        m_elements = elements;
        m_capacity = capacity;
        m_count = 0;
        m_mask = capacity - 1;
        m_growThreshold = static_cast<int32_t>(static_cast<float>(capacity) * 0.6f);
    }

    // Doubles the capacity and places every element again; a map not set up gets its first array.
    bool Grow()
    {
        if (m_capacity >= kMaxCapacity)
            return false;
        const int32_t capacity = m_capacity == 0 ? kFirstCapacity : m_capacity * 2;
        Element* const fresh = AllocElements(capacity);
        if (fresh == nullptr)
            return false;
        Element* const old = m_elements;
        const int32_t oldCapacity = m_capacity;
        const int32_t count = m_count;
        Adopt(fresh, capacity);
        for (int32_t i = 0; i < oldCapacity; ++i) {
            if (old[i].hash != 0)
                Place(old[i].key, old[i].value, old[i].hash, false);
        }
        m_count = count;
        if (oldCapacity != 0)
            MemoryManager::Free(old);
        return true;
    }

    // Robin Hood placement: the pair travels from its home and takes the place of the first
    // resident that is nearer its own home; the displaced resident travels on.
    void Place(K key, V value, uint32_t h, bool mayReplace)
    {
        const uint32_t mask = static_cast<uint32_t>(m_mask);
        uint32_t i = h & mask;
        for (uint32_t d = 0;; ++d, i = (i + 1) & mask) {
            Element& e = m_elements[i];
            if (e.hash == 0) {
                e.value = value;
                e.key = key;
                e.hash = h;
                return;
            }
            const uint32_t r = (i - e.hash) & mask;
            if (r < d) {
                Element carried = e;
                e.value = value;
                e.key = key;
                e.hash = h;
                value = carried.value;
                key = carried.key;
                h = carried.hash;
                d = r;
                mayReplace = false; // the carried pair is a resident: its key is unique
            } else if (mayReplace && e.hash == h && CompareFn(e.key, key)) {
                if (m_replaceCallback != nullptr)
                    m_replaceCallback(e.key, e.value);
                e.value = value;
                e.key = key;
                --m_count;
                return;
            }
        }
    }

    // Back to the state of a map never set up: no array of its own, but the shared empty element,
    // so Find needs no extra test; the threshold of -1 makes the next Insert set up an array.
    void FreeElements()
    {
        if (m_capacity != 0)
            MemoryManager::Free(m_elements);
        m_elements = &s_emptyElement;
        m_capacity = 0;
        m_count = 0;
        m_mask = 0;
        m_growThreshold = -1;
    }

    static inline Element s_emptyElement{};

    int32_t m_capacity = 0;
    int32_t m_count = 0;
    int32_t m_mask = 0;
    int32_t m_growThreshold = -1;
    Element* m_elements = &s_emptyElement;
    ReplaceCallback m_replaceCallback = nullptr;
};
