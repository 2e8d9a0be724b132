/*
 * Tests a 32-bit hash function, the integer and string key hashes, and an open-addressing hash map
 * that uses them. The map tests insert, replace and grow, then read back through Find and through
 * the raw element array, where a stored hash of 0 marks an empty element and the low hash bits
 * give an element's home. ExpectRobinHoodOrder checks the layout of the whole array after growth.
 * RecordReplaced writes to a global list, so the test that uses it clears the list first. Two
 * deliberately poor hash functions force full collisions and a zero hash.
 */
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"
#include "Platform/MurmurHash3.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {
using IntMap = CHashMap<int32_t, int64_t>;
using NameMap = CHashMap<const char*, int32_t>;

// Element layouts follow the key and value types.
using PtrElement = CHashMap<int32_t, void*>::Element;
// The 8-byte value comes first and the 4-byte key and hash fill the next 8 bytes, so the 16 bytes
// hold no padding. The numbers assume 64-bit pointers.
static_assert(sizeof(PtrElement) == 16 && offsetof(PtrElement, value) == 0 && offsetof(PtrElement, key) == 8 &&
              offsetof(PtrElement, hash) == 12);
// A 4-byte value before a pointer key leaves a 4-byte gap, and 4 more bytes pad the end: 4 + 4 + 8
// + 4 + 4 = 24.
static_assert(sizeof(NameMap::Element) == 24 && offsetof(NameMap::Element, value) == 0 &&
              offsetof(NameMap::Element, key) == 8 && offsetof(NameMap::Element, hash) == 16);

// Counts the steps from an element's home to index i, wrapping at the end of the array. With
// capacity 8, home 7 and i = 1 it gives (1 - 7) & 7 = 2. The capacity must be a power of two, so
// that the mask is all ones, and element i must be occupied, since the 0 of an empty one would
// read as home 0.
template <typename Map> uint32_t ProbeDistance(const Map& map, int32_t i)
{
    return static_cast<uint32_t>(i - static_cast<int32_t>(map.Elements()[i].hash)) & static_cast<uint32_t>(map.Mask());
}

// Robin Hood order: walking backwards from any element towards its home, no resident is nearer
// its own home than the element is to its home at that point.
template <typename Map> void ExpectRobinHoodOrder(const Map& map)
{
    int32_t used = 0;
    for (int32_t i = 0; i < map.Capacity(); ++i) {
        if (map.Elements()[i].hash == 0)
            continue;
        ++used;
        const uint32_t d = ProbeDistance(map, i);
        if (d == 0)
            continue;
        // The mask turns index -1 into the last element, because a probe run may cross the end of
        // the array.
        const int32_t previous = (i - 1) & map.Mask();
        ASSERT_NE(map.Elements()[previous].hash, 0u) << "gap inside the probe run of element " << i;
        // Distances may rise by at most one per element. After a resident at distance 1, an
        // element at distance 3 is wrong: it was at distance 2 when it passed that resident and
        // should have taken its place.
        EXPECT_GE(ProbeDistance(map, previous) + 1, d) << "element " << i;
    }
    // Catches elements lost or doubled while growing, which the order check alone would miss.
    EXPECT_EQ(used, map.Count());
}

// The callback receives just the key and the value, so a global is its way to hand results to the
// test.
std::vector<std::pair<int32_t, int64_t>> g_replaced;
void RecordReplaced(int32_t key, int64_t value)
{
    g_replaced.emplace_back(key, value);
}

uint32_t ConstantHash(int32_t)
{
    return 42;
}
uint32_t ZeroHash(int32_t)
{
    return 0x80000000u; // 0 once kept to 31 bits
}
bool IntEquals(int32_t a, int32_t b)
{
    return a == b;
}
} // namespace

TEST(MurmurHash3, MatchesPublishedVectors)
{
    struct Case {
        const char* bytes;
        uint32_t length;
        uint32_t seed;
        uint32_t expected;
    };
    // Lengths are explicit because some inputs contain zero bytes. Lengths 1 to 3 have no full
    // 4-byte block, 13 and 43 end in tails of 1 and 3 bytes, and tail bytes of 0x80 and above
    // would expose sign extension of a plain char.
    const Case cases[] = {
        {"", 0, 0, 0x00000000},
        {"", 0, 1, 0x514E28B7},
        {"", 0, 0xFFFFFFFF, 0x81F16F39},
        {"\xff\xff\xff\xff", 4, 0, 0x76293B50},
        {"\x21\x43\x65\x87", 4, 0, 0xF55B516B},
        {"\x21\x43\x65\x87", 4, 0x5082EDEE, 0x2362F9DE},
        {"\x21\x43\x65", 3, 0, 0x7E4A8634},
        {"\x21\x43", 2, 0, 0xA0F7B07A},
        {"\x21", 1, 0, 0x72661CF4},
        {"\0\0\0\0", 4, 0, 0x2362F9DE},
        {"\0\0\0", 3, 0, 0x85F0B427},
        {"\0\0", 2, 0, 0x30F4C306},
        {"\0", 1, 0, 0x514E28B7},
        {"aaaa", 4, 0x9747B28C, 0x5A97808A},
        {"abc", 3, 0x9747B28C, 0xC84A62DD},
        {"Hello, world!", 13, 0x9747B28C, 0x24884CBA},
        {"The quick brown fox jumps over the lazy dog", 43, 0x9747B28C, 0x2FA826CD},
        {"\xff\xfe\xfd\xfc\xfb", 5, 0x12345678, 0x8FF909CE},
        {"\x80\xc3\xa9", 3, 7, 0xAC14C516},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length << " seed " << c.seed);
        EXPECT_EQ(MurmurHash3_32(c.bytes, c.length, c.seed), c.expected);
    }
}

TEST(MurmurHash3, ReadsUnalignedInput)
{
    alignas(8) char buffer[64] = {};
    const char text[] = "The quick brown fox jumps over the lazy dog";
    // Offsets 1 to 3 cover each misalignment of a 4-byte read. The furthest copy ends at 3 + 43 =
    // 46, inside the buffer, and 43 leaves out the terminator.
    for (int offset = 1; offset < 4; ++offset) {
        std::memcpy(buffer + offset, text, 43);
        EXPECT_EQ(MurmurHash3_32(buffer + offset, 43, 0x9747B28C), 0x2FA826CDu);
    }
}

TEST(HashMapKeys, IntAndStringHashes)
{
    struct IntCase {
        int32_t key;
        uint32_t expected;
    };
    // The expected values equal key * 0x9E3779B1 + 1 modulo 2^32: key 1 gives 0x9E3779B2, and -1
    // gives 0x61C8864F + 1 = 0x61C88650.
    const IntCase ints[] = {
        {0, 0x00000001},         {1, 0x9E3779B2},         {-1, 0x61C88650},         {100000, 0x660FB4A1},
        {INT32_MAX, 0xE1C88650}, {INT32_MIN, 0x80000001}, {1903481007, 0x80000000},
    };
    for (const IntCase& c : ints) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Hash_Int(c.key), c.expected);
        // CalculateHash returns all 32 bits; the top bit is dropped only in the hash an element
        // stores.
        EXPECT_EQ(IntMap::CalculateHash(c.key), c.expected);
    }
    EXPECT_EQ(Hash_String("image_index"), 0xE592F8F5u);
    EXPECT_EQ(NameMap::CalculateHash("x"), 0x3E9A9B1Bu);
    EXPECT_EQ(Hash_String(""), 0u);

    const std::string copy = "image_index";
    EXPECT_TRUE(NameMap::CompareKeys("image_index", copy.c_str()));
    // A shorter prefix and a differing last character must both fail, so the comparison has to
    // reach the terminator.
    EXPECT_FALSE(NameMap::CompareKeys("image_index", "image_inde"));
    EXPECT_FALSE(NameMap::CompareKeys("image_index", "image_indey"));
}

TEST(HashMap, InitSetsMaskAndSinglePrecisionThreshold)
{
    struct Case {
        int32_t requested, capacity, threshold;
    };
    // The threshold is 0.6 times the capacity, rounded down: 8 gives 4.8 and so 4, 128 gives 76.8
    // and so 76. A request of 5 is rounded up to the power of two 8, and 0 becomes 1, so the mask
    // stays valid.
    const Case cases[] = {
        {1, 1, 0},   {2, 2, 1},      {4, 4, 2},         {8, 8, 4},
        {16, 16, 9}, {128, 128, 76}, {1024, 1024, 614}, {1 << 20, 1 << 20, 629145},
        {5, 8, 4},   {0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        IntMap map;
        map.Init(c.requested);
        EXPECT_EQ(map.Capacity(), c.capacity);
        EXPECT_EQ(map.Mask(), c.capacity - 1);
        EXPECT_EQ(map.GrowThreshold(), c.threshold);
        EXPECT_EQ(map.Count(), 0);
        // Each hash must start at 0, otherwise a probe would take leftover memory for an occupied
        // element.
        for (int32_t i = 0; i < map.Capacity(); ++i)
            ASSERT_EQ(map.Elements()[i].hash, 0u);
    }
}

TEST(HashMap, GrowsWhenCountExceedsThresholdBeforeInsert)
{
    IntMap map(8);
    // The count is compared before the insert, so the fifth key sees 4, which does not exceed 4,
    // and still fits.
    for (int32_t key = 1; key <= 5; ++key) {
        map.Insert(key, key * 10);
        EXPECT_EQ(map.Capacity(), 8) << "after key " << key;
    }
    // The count 5 exceeds the threshold 4 before the sixth insert.
    map.Insert(6, 60);
    EXPECT_EQ(map.Capacity(), 16);
    EXPECT_EQ(map.Mask(), 15);
    EXPECT_EQ(map.GrowThreshold(), 9);
    EXPECT_EQ(map.Count(), 6);
    for (int32_t key = 1; key <= 6; ++key) {
        ASSERT_NE(map.Find(key), nullptr) << key;
        EXPECT_EQ(map.Find(key)->value, key * 10);
    }
    ExpectRobinHoodOrder(map);
}

TEST(HashMap, ReplacingKeepsCountAndShowsOldPairToCallback)
{
    g_replaced.clear();
    IntMap map(8);
    map.SetReplaceCallback(RecordReplaced);
    map.Insert(7, 70);
    map.Insert(8, 80);
    map.Insert(7, 71);
    EXPECT_EQ(map.Count(), 2);
    ASSERT_EQ(g_replaced.size(), 1u);
    // The value 70 shows that the callback is handed the old pair, not the 71 that replaces it.
    EXPECT_EQ(g_replaced[0], std::make_pair(7, int64_t(70)));
    EXPECT_EQ(map.Find(7)->value, 71);
    EXPECT_EQ(map.Find(8)->value, 80);

    // Growth moves elements without calling the callback.
    for (int32_t key = 100; key < 200; ++key)
        map.Insert(key, key);
    EXPECT_EQ(g_replaced.size(), 1u);
    map.Insert(150, -1);
    ASSERT_EQ(g_replaced.size(), 2u);
    EXPECT_EQ(g_replaced[1], std::make_pair(150, int64_t(150)));
    // Keys 7 and 8 plus the hundred keys 100 to 199; replacing 150 adds nothing.
    EXPECT_EQ(map.Count(), 102);
}

TEST(HashMap, KeysWithTheSameHomeAreBothFound)
{
    IntMap map(8);
    // An odd multiplier keeps the low bits' differences: k and k + 8 share their home in 8 elements.
    const int32_t first = 3, second = 11;
    // The low three bits of the hash are those of key + 1, so 3 and 11 both give home 4, and so
    // does 19 below.
    const uint32_t home = (Hash_Int(first) & 0x7FFFFFFF) & 7;
    ASSERT_EQ((Hash_Int(second) & 0x7FFFFFFF) & 7, home);
    map.Insert(first, 1);
    // Insert returns the start of the element array, not the inserted element, so indexes can be
    // taken by subtracting it.
    IntMap::Element* elements = map.Insert(second, 2);
    ASSERT_EQ(elements, map.Elements());
    ASSERT_NE(map.Find(first), nullptr);
    ASSERT_NE(map.Find(second), nullptr);
    EXPECT_EQ(map.Find(first) - elements, home);
    // On equal distances the resident stays: the first key keeps its home and the second goes one
    // element further.
    EXPECT_EQ(map.Find(second) - elements, (home + 1) & 7);
    EXPECT_EQ(map.Find(first)->value, 1);
    EXPECT_EQ(map.Find(second)->value, 2);
    EXPECT_EQ(map.Find(19), nullptr); // same home, absent
}

TEST(HashMap, AgreesWithStandardMapOnRandomKeys)
{
    // Keys spread over the whole range: a contiguous run of ids never shares a home.
    std::mt19937 random(1234);
    std::vector<int32_t> pool(8000);
    for (int32_t& key : pool)
        key = static_cast<int32_t>(random());
    std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
    std::unordered_map<int32_t, int64_t> oracle;
    // Starting at 4 forces repeated growth on the way to thousands of keys. With 20000 draws from
    // 8000 keys many come up again, so replacing is exercised as well.
    IntMap map(4);
    for (int step = 0; step < 20000; ++step) {
        const int32_t key = pool[pick(random)];
        map.Insert(key, step);
        oracle[key] = step;
    }
    EXPECT_EQ(map.Count(), static_cast<int32_t>(oracle.size()));
    // Count may pass the threshold by one, because growth is decided before the new element is
    // added.
    EXPECT_GE(map.Capacity() * 0.6, map.Count() - 1);
    // Pool keys never drawn and fresh random keys are absent.
    for (int i = 0; i < 10000; ++i)
        pool.push_back(static_cast<int32_t>(random()));
    // The standard map decides which keys count as absent, so a fresh random key that repeats an
    // inserted one does no harm.
    for (int32_t key : pool) {
        const auto found = oracle.find(key);
        IntMap::Element* e = map.Find(key);
        if (found == oracle.end()) {
            EXPECT_EQ(e, nullptr) << key;
            continue;
        }
        ASSERT_NE(e, nullptr) << key;
        EXPECT_EQ(e->key, key);
        EXPECT_EQ(e->value, found->second);
    }
    ExpectRobinHoodOrder(map);
}

TEST(HashMap, StringKeysCompareByContent)
{
    std::vector<std::string> names;
    for (int i = 0; i < 500; ++i)
        names.push_back("name_" + std::to_string(i));
    NameMap map(128);
    // The map keeps the pointers it is given, so the names vector must be complete before this
    // loop: a later push_back could move the strings and leave the keys dangling.
    for (int i = 0; i < 500; ++i)
        map.Insert(names[i].c_str(), i);
    EXPECT_EQ(map.Count(), 500);
    for (int i = 0; i < 500; ++i) {
        const std::string probe = "name_" + std::to_string(i); // other storage, same bytes
        NameMap::Element* e = map.Find(probe.c_str());
        ASSERT_NE(e, nullptr) << probe;
        EXPECT_EQ(e->value, i);
        // Compares addresses, not text: the element holds the inserted pointer itself, no copy and
        // not the probe's.
        EXPECT_EQ(e->key, names[i].c_str());
        EXPECT_EQ(e->hash, Hash_String(probe.c_str()) & 0x7FFFFFFF);
    }
    EXPECT_EQ(map.Find("name_500"), nullptr);
    EXPECT_EQ(map.Find(""), nullptr);
    const std::string again = "name_7";
    map.Insert(again.c_str(), -7);
    EXPECT_EQ(map.Count(), 500);
    EXPECT_EQ(map.Find("name_7")->value, -7);
    ExpectRobinHoodOrder(map);
}

TEST(HashMap, EqualHashesAreToldApartByKey)
{
    // Every key has the same hash: lookups must still find each key's own element.
    CHashMap<int32_t, int64_t, ConstantHash, IntEquals> map(8);
    // All 40 keys share one home, so they form an unbroken run and the furthest lies 39 steps out.
    // Comparing stored hashes cannot separate them; the key comparison must.
    for (int32_t key = 0; key < 40; ++key)
        map.Insert(key, key + 1000);
    EXPECT_EQ(map.Count(), 40);
    for (int32_t key = 0; key < 40; ++key) {
        ASSERT_NE(map.Find(key), nullptr) << key;
        EXPECT_EQ(map.Find(key)->key, key);
        EXPECT_EQ(map.Find(key)->value, key + 1000);
    }
    EXPECT_EQ(map.Find(40), nullptr);
    map.Insert(17, 5);
    EXPECT_EQ(map.Count(), 40);
    EXPECT_EQ(map.Find(17)->value, 5);
    // The neighbouring key proves that the replacement hit key 17 alone and not just an element
    // with an equal hash.
    EXPECT_EQ(map.Find(18)->value, 1018);
}

TEST(HashMap, KeyWhoseHashIsZeroIsKept)
{
    // 0x80000000 kept to 31 bits is 0, the mark of an empty element.
    CHashMap<int32_t, int64_t, ZeroHash, IntEquals> map(8);
    map.Insert(5, 50);
    map.Insert(6, 60);
    EXPECT_EQ(map.Count(), 2);
    ASSERT_NE(map.Find(5), nullptr);
    ASSERT_NE(map.Find(6), nullptr);
    // Insert must store some nonzero hash in place of 0, and Find must make the same change, or
    // the element would look empty and be overwritten or missed.
    EXPECT_NE(map.Find(5)->hash, 0u);
    EXPECT_EQ(map.Find(6)->value, 60);

    // The same with the default integer hash: 1903481007 hashes to 0x80000000, 0 to 1.
    IntMap ints(8);
    ints.Insert(1903481007, 1);
    // Key 0 has the smallest nonzero hash, so it must stay separate even if the first key's
    // replaced hash lands on the same value.
    ints.Insert(0, 2);
    EXPECT_EQ(ints.Count(), 2);
    ASSERT_NE(ints.Find(1903481007), nullptr);
    EXPECT_EQ(ints.Find(1903481007)->value, 1);
    EXPECT_EQ(ints.Find(0)->value, 2);
}

TEST(HashMap, MapNeverSetUpFindsNothingAndStartsOnInsert)
{
    IntMap map;
    EXPECT_EQ(map.Capacity(), 0);
    // With no elements yet, Find has to return before it probes. The first Insert then sets up 8
    // elements by itself.
    EXPECT_EQ(map.Find(0), nullptr);
    EXPECT_EQ(map.Find(12345), nullptr);
    EXPECT_NE(map.Insert(12345, 9), nullptr);
    EXPECT_EQ(map.Capacity(), 8);
    EXPECT_EQ(map.Count(), 1);
    EXPECT_EQ(map.Find(12345)->value, 9);
}

TEST(HashMap, ReleasesItsElementArray)
{
    const uint32_t before = MemoryManager::HeapBlockCount();
    {
        // The inner scope makes the map's destructor run before the blocks are counted again.
        IntMap map(8);
        for (int32_t key = 0; key < 1000; ++key)
            map.Insert(key, key);
        map.Init(16); // drops the grown array
        map.Insert(1, 1);
    }
    EXPECT_EQ(MemoryManager::HeapBlockCount(), before);
}
