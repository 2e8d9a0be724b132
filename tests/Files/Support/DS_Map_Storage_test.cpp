/*
 * Tests a keyed container, CDS_Map, at three levels: used directly, reached by integer id through
 * a shared table, and filled through adders that take an id and a plain key. Most tests build a
 * map, change it and then check lookups, size and iteration order, using small helpers to make
 * keys and values and to read them back. Maps in the table are global state, so tests that use ids
 * either clear the whole table with DS_FreeAll or destroy what they made. Errors are gathered by a
 * capture object in an inner block, and the collected texts are compared after that block ends.
 */
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Value.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_GCProxy.h"
#include "Files/Support/Support_Data_Structures_List.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Marks.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "support/BuiltinHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
using Texts = std::vector<std::string>;

// A value that releases what it holds.
struct Value {
    // The other constructors delegate here, so each starts from a value that holds nothing and
    // then fills in its own part.
    Value() { v.v64 = 0, v.flags = 0, v.kind = KIND_UNDEFINED; }
    explicit Value(double number) : Value() { v.val = number, v.kind = KIND_NUMBER; }
    explicit Value(const char* text) : Value() { KKSetString(&v, text); }
    // Stores the payload as raw bits under the given kind, with no conversion: Raw(KIND_INT64, 5)
    // holds the integer 5, not the double 5.0. The destructor still runs RValue_Free on the
    // result, so a kind that refers to an object must not be paired with a made-up nonzero
    // payload.
    static Value Raw(uint32_t kind, int64_t payload)
    {
        Value value;
        value.v.v64 = payload;
        value.v.kind = kind;
        return value;
    }
    // The truth value is kept as a double, 1.0 or 0.0, and only the kind is changed afterwards.
    static Value Bool(bool b)
    {
        Value value(b ? 1.0 : 0.0);
        value.v.kind = KIND_BOOL;
        return value;
    }
    // Each Value frees its own v, so a copy must go through RValue_Copy. Duplicating the record
    // member by member would leave two destructors releasing the same text or array.
    Value(const Value& other) : Value() { RValue_Copy(&v, &other.v); }
    ~Value() { RValue_Free(&v); }
    // Lets a temporary Value be passed where a const RValue& is wanted. The reference is good only
    // while the Value lives, so a map that is handed a temporary must keep its own copy.
    operator const RValue&() const { return v; }
    RValue v;
};

std::string Text(const RValue& value)
{
    // A wrong kind or a null text gives a marker string, so a failed comparison prints something
    // readable instead of crashing the test run.
    if (RValue_Kind(value) != KIND_STRING || value.pRefString == nullptr || value.pRefString->m_pText == nullptr)
        return "<not a text>";
    return value.pRefString->m_pText;
}

// The keys' texts and numbers in iteration order.
Texts Keys(const CDS_Map& map)
{
    Texts keys;
    // Follows NextEntry from FindFirst until it gives null. A key that isn't text is printed from
    // val by std::to_string with six decimals, so 2.0 appears as "2.000000"; the helper therefore
    // suits text and number keys only.
    for (const DsMapEntry* e = map.FindFirst(); e != nullptr; e = map.NextEntry(e))
        keys.push_back(RValue_Kind(e->key) == KIND_STRING ? Text(e->key) : std::to_string(e->key.val));
    return keys;
}
} // namespace

TEST(DsMap, KeysMatchAcrossNumericKindsButNotAgainstText)
{
    CDS_Map map;
    ASSERT_TRUE(map.Add(Value("a"), Value(10.0)));
    ASSERT_TRUE(map.Add(Value(1.0), Value(11.0)));
    // An undefined value is a legal key and gets its own entry, which makes three.
    ASSERT_TRUE(map.Add(Value(), Value(12.0)));
    EXPECT_EQ(map.Size(), 3);

    // The key was stored as the double 1.0. An int32 1, an int64 1 and a true bool must all reach
    // that entry, while the text "1" must not.
    const DsMapEntry* byInt32 = map.Find(Value::Raw(KIND_INT32, 1));
    ASSERT_NE(byInt32, nullptr);
    EXPECT_EQ(byInt32->value.val, 11.0);
    Value int64 = Value::Raw(KIND_INT64, 1);
    ASSERT_NE(map.Find(int64), nullptr);
    EXPECT_EQ(map.Find(int64)->value.val, 11.0);
    ASSERT_NE(map.Find(Value::Bool(true)), nullptr);
    EXPECT_EQ(map.Find(Value::Bool(true))->value.val, 11.0);
    EXPECT_EQ(map.Find(Value("1")), nullptr);
    ASSERT_NE(map.Find(Value()), nullptr);
    EXPECT_EQ(map.Find(Value())->value.val, 12.0);
    EXPECT_EQ(map.Find(Value("a"))->value.val, 10.0);
    EXPECT_FALSE(map.Exists(Value("b")));
    EXPECT_TRUE(map.Exists(Value("a")));

    // 0 and -0 hash differently, so they are two keys.
    ASSERT_TRUE(map.Add(Value(0.0), Value(1.0)));
    EXPECT_TRUE(map.Add(Value(-0.0), Value(2.0)));
    // The lookup has to give 2 and not the 1 stored under 0.0, even though 0.0 == -0.0 holds in
    // C++.
    EXPECT_EQ(map.Find(Value(-0.0))->value.val, 2.0);
}

TEST(DsMap, HashesFollowTheKind)
{
    EXPECT_EQ(CDS_Map::HashKey(Value("")), 0xFFFFFFFFu);
    EXPECT_EQ(CDS_Map::HashKey(Value()), 0u);
    // Numeric kinds of equal value have to hash alike; otherwise a lookup with another kind could
    // search a different bucket and miss a key that compares equal.
    EXPECT_EQ(CDS_Map::HashKey(Value::Raw(KIND_INT32, 5)), CDS_Map::HashKey(Value(5.0)));
    EXPECT_EQ(CDS_Map::HashKey(Value::Raw(KIND_INT64, 5)), CDS_Map::HashKey(Value(5.0)));
    EXPECT_EQ(CDS_Map::HashKey(Value::Bool(true)), CDS_Map::HashKey(Value(1.0)));
    EXPECT_NE(CDS_Map::HashKey(Value("5")), CDS_Map::HashKey(Value(5.0)));
    int marker = 0;
    // Two separately built pointer values with the same address must agree, since the hash may
    // depend only on what the value holds.
    Value pointer = Value::Raw(KIND_PTR, reinterpret_cast<int64_t>(&marker));
    EXPECT_EQ(CDS_Map::HashKey(pointer), CDS_Map::HashKey(Value::Raw(KIND_PTR, reinterpret_cast<int64_t>(&marker))));
}

TEST(DsMap, AddKeepsThePresentValueAndSetReplacesIt)
{
    CDS_Map map;
    EXPECT_TRUE(map.Add(Value("k"), Value("first")));
    // Adding a present key returns false and leaves the stored value alone, so "first" is still
    // there afterwards.
    EXPECT_FALSE(map.Add(Value("k"), Value("second")));
    EXPECT_EQ(Text(map.Find(Value("k"))->value), "first");

    Value previous;
    // Set overwrites instead. The optional third argument receives the value that was replaced,
    // and the entry count stays at 1.
    map.Set(Value("k"), Value("third"), &previous.v);
    EXPECT_EQ(Text(previous), "first");
    EXPECT_EQ(Text(map.Find(Value("k"))->value), "third");
    EXPECT_EQ(map.Size(), 1);

    // A new key hands back the value it stored.
    map.Set(Value(7.0), Value("seven"), &previous.v);
    EXPECT_EQ(Text(previous), "seven");
    EXPECT_EQ(map.Size(), 2);
    map.Set(Value(7.0), Value(8.0));
    EXPECT_EQ(map.Find(Value(7.0))->value.val, 8.0);

    // The text argument decides what is stored: null selects the number, here 3.5, while any other
    // pointer selects the text and the number is ignored.
    EXPECT_TRUE(map.AddStringKey("n", 3.5, nullptr));
    EXPECT_TRUE(map.AddStringKey("s", 0.0, "text"));
    EXPECT_FALSE(map.AddStringKey("s", 0.0, "other"));
    EXPECT_EQ(RValue_Kind(map.Find(Value("n"))->value), uint32_t(KIND_NUMBER));
    EXPECT_EQ(map.Find(Value("n"))->value.val, 3.5);
    EXPECT_EQ(Text(map.Find(Value("s"))->value), "text");
}

TEST(DsMap, SetRefusesKeysOfIllegalKinds)
{
    CDS_Map map;
    // Each of these kinds must be refused with one error and no entry added, unlike undefined,
    // which is accepted as a key.
    for (uint32_t kind : {uint32_t(KIND_VEC3), uint32_t(KIND_NULL), uint32_t(KIND_ITERATOR)}) {
        SCOPED_TRACE(kind);
        Texts errors;
        {
            // The capture lives only in this block, so it has ended by the time the errors are
            // compared.
            BuiltinCapture capture(&errors, nullptr);
            map.Set(Value::Raw(kind, 0), Value(1.0));
        }
        EXPECT_EQ(errors, Texts{"Illegal key type for ds_map"});
        EXPECT_EQ(map.Size(), 0);
    }
}

TEST(DsMap, IterationRunsThroughBucketsThenInsertionOrder)
{
    // One bucket: insertion order.
    CDS_Map single(1);
    for (const char* key : {"zeta", "alpha", "mid"})
        single.Add(Value(key), Value(0.0));
    EXPECT_EQ(Keys(single), (Texts{"zeta", "alpha", "mid"}));

    // Two keys in different buckets of the default table: the lower bucket first.
    CDS_Map map;
    const char* a = "apple";
    const char* b = "banana";
    // The default table picks a bucket from the low eight bits of the hash. The expected order is
    // worked out from the hashes here rather than written down, so the test doesn't depend on
    // which word falls lower.
    const bool aFirst = (CDS_Map::HashKey(Value(a)) & 255) < (CDS_Map::HashKey(Value(b)) & 255);
    // If both words shared a bucket, insertion order would decide and the test would prove nothing
    // about bucket order.
    ASSERT_NE(CDS_Map::HashKey(Value(a)) & 255, CDS_Map::HashKey(Value(b)) & 255);
    // The key of the higher bucket goes in first, so plain insertion order would give the opposite
    // of the expected result.
    map.Add(Value(aFirst ? b : a), Value(0.0));
    map.Add(Value(aFirst ? a : b), Value(0.0));
    EXPECT_EQ(Keys(map), (aFirst ? Texts{a, b} : Texts{b, a}));
    EXPECT_EQ(CDS_Map().FindFirst(), nullptr);
}

TEST(DsMap, DeleteAndClearReleaseEntries)
{
    CDS_Map map;
    map.Add(Value("a"), Value("x"));
    map.Add(Value("b"), Value("y"));
    map.Delete(Value("a"));
    // Deleting an absent key does nothing: one of the two entries remains after both calls.
    map.Delete(Value("missing"));
    EXPECT_EQ(map.Size(), 1);
    EXPECT_FALSE(map.Exists(Value("a")));
    map.Clear();
    EXPECT_TRUE(map.Empty());
    EXPECT_EQ(map.FindFirst(), nullptr);
    // A cleared map can be filled again, and an old key counts as new.
    EXPECT_TRUE(map.Add(Value("a"), Value("again")));
}

TEST(DsMapTable, CreateFillsAMapAndIdsReuseTheLowestFreeSlot)
{
    // After the count come groups of three: key, number, text. A null text selects the number, so
    // "count" holds 4.0. The third group repeats "event_type" and is dropped because the first
    // value stays, which leaves two entries from three groups.
    const int32_t id = CreateDsMap(3, "event_type", 0.0, "audio_system_status", "count", 4.0,
                                   static_cast<const char*>(nullptr), "event_type", 0.0, "ignored");
    CDS_Map* map = GetDsMap(id);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Size(), 2);
    EXPECT_EQ(Text(map->Find(Value("event_type"))->value), "audio_system_status");
    EXPECT_EQ(map->Find(Value("count"))->value.val, 4.0);

    const int32_t empty = CreateDsMap(0);
    ASSERT_NE(GetDsMap(empty), nullptr);
    EXPECT_TRUE(GetDsMap(empty)->Empty());
    EXPECT_NE(empty, id);

    std::vector<int32_t> ids;
    // Seventeen more maps and the two above make 19 live at once, so the table must have at least
    // 19 slots.
    for (int i = 0; i < 17; ++i)
        ids.push_back(CreateDsMap(0));
    int32_t count = 0;
    ASSERT_NE(DsMapTable().Array(&count), nullptr);
    EXPECT_GE(count, 19);
    EXPECT_TRUE(DsDestroyMap(ids[5]));
    // The second destroy of the same id returns false, because the slot is already empty.
    EXPECT_FALSE(DsDestroyMap(ids[5]));
    EXPECT_FALSE(DsExists(ids[5], DS_KIND_MAP));
    EXPECT_EQ(GetDsMap(ids[5]), nullptr);
    // The slots below ids[5] are all taken, so the one just freed is the lowest free slot and its
    // id comes back.
    EXPECT_EQ(CreateDsMap(0), ids[5]);
    // The ids tried are one below the range, the first past the end and one far beyond it. count
    // is still right here, because the map made just before went into a freed slot.
    for (int32_t bad : {-1, count, 1 << 30})
        EXPECT_EQ(GetDsMap(bad), nullptr) << bad;
    EXPECT_FALSE(DsDestroyMap(-1));

    // This test doesn't empty the whole table, so it destroys its maps one by one. ids[5] is live
    // again and must also report success.
    for (int32_t made : ids)
        EXPECT_TRUE(DsDestroyMap(made));
    EXPECT_TRUE(DsDestroyMap(id));
    EXPECT_TRUE(DsDestroyMap(empty));
}

TEST(DsMapTable, TheLockIsReentrant)
{
    // One thread takes the lock twice and then calls table functions while holding it. With a lock
    // that isn't reentrant the test would hang here.
    DsMutexLock outer;
    DsMutexLock inner;
    const int32_t id = CreateDsMap(0);
    EXPECT_TRUE(DsExists(id, DS_KIND_MAP));
    EXPECT_TRUE(DsDestroyMap(id));
}

namespace {
// A number value marked as the id of a nested map or list.
Value Marked(int32_t id, uint32_t mark)
{
    Value value(static_cast<double>(id));
    // The mark shares the kind word with KIND_NUMBER, so a test that wants to see it compares the
    // whole word and not the result of RValue_Kind.
    value.v.kind |= mark;
    return value;
}

// Makes a value that holds a one-item array. Storing such a value, or using it as a key, is what
// makes a map create its proxy in the tests below.
Value ArrayValue()
{
    Value value;
    value.v.kind = KIND_ARRAY;
    value.v.pArray = CreateArray();
    RValue_SetNumber(value.v.pArray->ItemForWrite(0), 1);
    return value;
}
} // namespace

TEST(DsMap, FindNextAndPreviousWalkFromTheStart)
{
    // A single bucket makes the iteration order equal the insertion order: 3, 1, 2. The expected
    // neighbours follow from that, not from the size of the keys.
    CDS_Map map(1);
    for (double key : {3.0, 1.0, 2.0})
        map.Add(Value(key), Value(key * 10));
    EXPECT_EQ(map.FindFirst()->key.val, 3);
    EXPECT_EQ(map.FindLast()->key.val, 2);
    EXPECT_EQ(map.FindNext(Value(3.0))->key.val, 1);
    EXPECT_EQ(map.FindNext(Value::Raw(KIND_INT32, 1))->key.val, 2) << "keys compare across kinds";
    // The last key and a key that isn't in the map both give null, so a caller can't tell the two
    // apart from the result.
    EXPECT_EQ(map.FindNext(Value(2.0)), nullptr);
    EXPECT_EQ(map.FindNext(Value(9.0)), nullptr);
    EXPECT_EQ(map.FindPrevious(Value(2.0))->key.val, 1);
    EXPECT_EQ(map.FindPrevious(Value(3.0)), nullptr);
    EXPECT_EQ(map.FindPrevious(Value(9.0)), nullptr);
    // A marked value is found by its key like any other.
    map.Add(Value("m"), Marked(0, DS_MARK_MAP));
    // The new entry joins the end of the only bucket, so it follows 2.
    EXPECT_EQ(map.FindNext(Value(2.0))->value.kind, KIND_NUMBER | DS_MARK_MAP);
}

TEST(DsMap, ReplaceAndAssignKeepKindWordsWhole)
{
    CDS_Map map;
    // Replace returns whether the key was present. The first call adds "k" and returns false; the
    // second overwrites it and returns true.
    EXPECT_FALSE(map.Replace(Value("k"), Value(1.0)));
    EXPECT_TRUE(map.Replace(Value("k"), Marked(4, DS_MARK_LIST)));
    EXPECT_EQ(map.Find(Value("k"))->value.kind, KIND_NUMBER | DS_MARK_LIST);
    map.Add(Value(2.0), Value("two"));

    // The target starts with its own entry and four buckets. Assign drops the entry but keeps the
    // bucket count, so the copied entries are placed anew among four buckets.
    CDS_Map copy(4);
    copy.Add(Value("old"), Value(0.0));
    copy.Assign(&map);
    EXPECT_EQ(copy.Size(), 2);
    EXPECT_EQ(copy.BucketCount(), 4);
    EXPECT_FALSE(copy.Exists(Value("old")));
    // The mark must survive the copy, or the copied entry would no longer name a list.
    EXPECT_EQ(copy.Find(Value("k"))->value.kind, KIND_NUMBER | DS_MARK_LIST);
    EXPECT_EQ(Text(copy.Find(Value(2.0))->value), "two");
    // Assigning null empties the map.
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.Empty());
}

TEST(DsMap, ClearingDestroysWhatMarksNameOnce)
{
    // Starts from empty tables, so that the ids below are known to belong to this test and 900
    // names nothing.
    DS_FreeAll();
    const int32_t holder = CreateDsMap(0);
    const int32_t nested = CreateDsMap(0);
    const int32_t list = CreateDsList();
    const int32_t kept = CreateDsList();
    CDS_Map* map = GetDsMap(holder);
    map->Add(Value("map"), Marked(nested, DS_MARK_MAP));
    map->Add(Value("list"), Marked(list, DS_MARK_LIST));
    // This number is also a valid list id but carries no mark, so the clear must leave that list
    // alone.
    map->Add(Value("plain"), Value(static_cast<double>(kept)));
    // The map names itself here. Clearing must not destroy the map that is being cleared.
    map->Add(Value("self"), Marked(holder, DS_MARK_MAP));
    // No list has the id 900, and the clear has to pass over the mark.
    map->Add(Value("nothing"), Marked(900, DS_MARK_LIST));
    // The nested map names its holder: the cycle ends at the holder being cleared.
    GetDsMap(nested)->Add(Value("back"), Marked(holder, DS_MARK_MAP));
    map->Delete(Value("absent"));
    // The clear destroys the nested map and the marked list. Destroying the nested map meets a
    // mark that leads back to the holder, which must stay in the table, empty but alive.
    map->Clear();
    EXPECT_TRUE(map->Empty());
    EXPECT_TRUE(DsExists(holder, DS_KIND_MAP));
    EXPECT_FALSE(DsExists(nested, DS_KIND_MAP));
    EXPECT_FALSE(DsExists(list, DS_KIND_LIST));
    EXPECT_TRUE(DsExists(kept, DS_KIND_LIST));

    // A delete honours no mark.
    const int32_t other = CreateDsMap(0);
    map->Add(Value("other"), Marked(other, DS_MARK_MAP));
    map->Delete(Value("other"));
    // The entry is gone but the map it named lives on, so whoever deletes a marked entry still has
    // to destroy that map.
    EXPECT_TRUE(DsExists(other, DS_KIND_MAP));
    DS_FreeAll();
}

TEST(DsMap, TearDownDestroysEveryMapAndStartsIdsAgain)
{
    DS_FreeAll();
    const int32_t a = CreateDsMap(0);
    const int32_t b = CreateDsMap(0);
    // Each map marks the other, so a teardown that followed marks without noticing what it had
    // already destroyed would go round the cycle or destroy a map twice.
    GetDsMap(a)->Add(Value("b"), Marked(b, DS_MARK_MAP));
    GetDsMap(b)->Add(Value("a"), Marked(a, DS_MARK_MAP));
    GetDsMap(b)->Add(Value("l"), Marked(CreateDsList(), DS_MARK_LIST));
    // This global holds a map id, and the teardown must reset it to -1 so that it doesn't name a
    // map that no longer exists.
    g_AsyncLoadMap = a;
    DS_FreeAll();
    EXPECT_EQ(g_AsyncLoadMap, -1);
    EXPECT_FALSE(DsExists(a, DS_KIND_MAP));
    EXPECT_FALSE(DsExists(b, DS_KIND_MAP));
    EXPECT_FALSE(DsExists(0, DS_KIND_LIST));
    // With the table empty, numbering starts again from 0.
    EXPECT_EQ(CreateDsMap(0), 0);
    DS_FreeAll();
}

TEST(DsMapProxy, MadeByTheFirstTrackedStoreAndDetachedByClear)
{
    CDS_Map map;
    map.Add(Value("n"), Value(1.0));
    // Numbers and texts need no proxy. The array added below is the first stored value that does.
    EXPECT_EQ(map.proxy, nullptr);
    map.Set(Value("s"), Value("text"));
    EXPECT_EQ(map.proxy, nullptr);
    map.Add(Value("a"), ArrayValue());
    ASSERT_NE(map.proxy, nullptr);
    EXPECT_EQ(map.proxy->m_kind, DS_KIND_MAP);
    EXPECT_EQ(map.proxy->m_pStructure, &map);

    CDS_Map copy;
    copy.Assign(&map);
    // The copied array gives the copy a proxy as well, created during Assign.
    EXPECT_NE(copy.proxy, nullptr);

    // The pointer is kept because Clear resets map.proxy. The old proxy is only detached, not
    // freed at once, so its kind can still be read as -1 afterwards.
    DS_GCProxy* old = map.proxy;
    map.Clear();
    EXPECT_EQ(map.proxy, nullptr);
    EXPECT_EQ(old->m_kind, -1);
    // An array key makes one too, and so does a replaced value.
    map.Add(ArrayValue(), Value(1.0));
    EXPECT_NE(map.proxy, nullptr);
    map.Clear();
    map.Add(Value("r"), Value(0.0));
    map.Replace(Value("r"), ArrayValue());
    EXPECT_NE(map.proxy, nullptr);

    // Text read back with an array in it is kept alive through the map's own proxy.
    char* text = nullptr;
    // The copy still holds the array after the original was cleared. WriteToString hands back an
    // allocated text, which the caller must release with MemoryManager::Free.
    copy.WriteToString(&text);
    CDS_Map read;
    EXPECT_EQ(read.ReadFromString(text), DsReadResult::Read);
    MemoryManager::Free(text);
    ASSERT_NE(read.proxy, nullptr);
    EXPECT_EQ(read.proxy->m_pStructure, &read);
    EXPECT_EQ(RValue_Kind(read.Find(Value("a"))->value), uint32_t(KIND_ARRAY));
}

TEST(DsMap, ColonFormAddsEachKeyOnce)
{
    CDS_Map map;
    // Three entries are read but two are kept, since the first two have the same key.
    EXPECT_EQ(map.ReadFromString("1:61,4000000000000000:1:61,3FF0000000000000:0:3FF0000000000000,4000000000000000"),
              DsReadResult::Read);
    EXPECT_EQ(map.Size(), 2);
    EXPECT_EQ(map.Find(Value("a"))->value.val, 2) << "the first of two equal keys wins";
    EXPECT_EQ(map.Find(Value(1.0))->value.val, 2);
}

TEST(DsMapEngine, AddersByIdCopyTheirArgumentsAndRefuseBadIds)
{
    DS_FreeAll();
    const int32_t id = CreateDsMap(0);
    EXPECT_TRUE(DsMapAddString(id, "s", "text"));
    EXPECT_FALSE(DsMapAddString(id, "s", "again"));
    EXPECT_TRUE(DsMapAddDouble(id, "d", 2.5));
    // The value needs more than 32 bits, so a path that narrowed it would lose it.
    EXPECT_TRUE(DsMapAddInt64(id, "i", 1LL << 40));
    Value value("copied");
    EXPECT_TRUE(DsMapAddRValue(id, "v", &value.v));
    EXPECT_TRUE(DsMapAddDoubleKeyDouble(id, 7, 8));
    EXPECT_TRUE(DsMapAddDoubleKeyString(id, 9, "nine"));
    // The checked adders return true even when the key is already there: the second call leaves 1
    // under "dc". They return false for a null key or a bad id, whereas the plain adders also
    // return false for a present key.
    EXPECT_TRUE(DsMapAddDoubleChecked(id, "dc", 1));
    EXPECT_TRUE(DsMapAddStringChecked(id, "dc", "ignored")) << "a present key is refused quietly";
    EXPECT_TRUE(DsMapAddBoolChecked(id, "b", true));
    EXPECT_FALSE(DsMapAddBoolChecked(id, nullptr, true));
    // The ids tried are a negative one, the first unused one and one far past the table.
    for (int32_t bad : {-1, id + 1, 1 << 20}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(DsMapAddString(bad, "k", "v"));
        EXPECT_FALSE(DsMapAddDoubleChecked(bad, "k", 1));
    }
    CDS_Map* map = GetDsMap(id);
    // The eight keys are "s", "d", "i", "v", 7, 9, "dc" and "b"; the refused calls added nothing.
    EXPECT_EQ(map->Size(), 8);
    EXPECT_EQ(Text(map->Find(Value("s"))->value), "text");
    EXPECT_EQ(map->Find(Value("i"))->value.kind, uint32_t(KIND_INT64));
    EXPECT_EQ(map->Find(Value("i"))->value.v64, 1LL << 40);
    EXPECT_EQ(Text(map->Find(Value(9.0))->value), "nine");
    EXPECT_EQ(map->Find(Value("b"))->value.kind, uint32_t(KIND_BOOL));
    EXPECT_EQ(map->Find(Value("dc"))->value.val, 1);
    DS_FreeAll();
}

TEST(DsMapEngine, NativeEntryPointsCheckIdsAndMarkLists)
{
    DS_FreeAll();
    const int32_t id = CreateEmptyDsMap();
    const int32_t list = CreateDsList();
    Texts errors;
    int marker = 0;
    {
        BuiltinCapture capture(&errors, nullptr);
        DsMapAddList(id, "list", list);
        // The map id is good but the list id is not, which has an error text of its own, and no
        // entry is stored.
        DsMapAddList(id, "missing", list + 5);
        DsMapAddList(id + 3, "bad map", list);
        DsMapAddDoubleById(id, "d", 1.5);
        DsMapAddIntById(id, "i", 3);
        DsMapAddInt64ById(id, "l", -2);
        DsMapAddPtrById(id, "p", &marker);
        DsMapAddStringById(id, "s", "text");
        DsMapAddStringById(id, "s", "not added: the key is present");
        Value value(4.0);
        DsMapAddRValueById(id, "v", &value.v);
        // A null value is skipped silently: it adds neither an entry nor an error.
        DsMapAddRValueById(id, "null", nullptr);
        DsMapAddStringById(-1, "s", "text");
        DsMapAddDoubleById(id + 1, "d", 1);
        DsMapAddIntById(id + 1, "i", 1);
        DsMapAddInt64ById(id + 1, "l", 1);
        DsMapAddPtrById(id + 1, "p", nullptr);
        DsMapAddRValueById(id + 1, "v", &value.v);
        const Value key("k");
        EXPECT_TRUE(DsMapAddRValues(id, &key.v, &value.v));
        // The key is present now, so the call returns false but raises no error. The next call
        // also returns false, but because map 77 doesn't exist, and that is reported.
        EXPECT_FALSE(DsMapAddRValues(id, &key.v, &value.v));
        EXPECT_FALSE(DsMapAddRValues(77, &key.v, &value.v));
    }
    const char* const missing = "Data structure with index does not exist.";
    // The errors are in call order. The seven equal ones come from the bad map id given to
    // DsMapAddList and from the six by-id calls with -1 or id + 1.
    EXPECT_EQ(errors, (Texts{"Invalid list index for value", missing, missing, missing, missing, missing, missing,
                             missing, "Data structure with index 77, does not exist"}));
    CDS_Map* map = GetDsMap(id);
    EXPECT_EQ(map->Size(), 8);
    EXPECT_EQ(map->Find(Value("list"))->value.kind, KIND_NUMBER | DS_MARK_LIST);
    EXPECT_EQ(map->Find(Value("d"))->value.val, 1.5);
    EXPECT_EQ(map->Find(Value("i"))->value.kind, uint32_t(KIND_NUMBER)) << "an int is stored as a number";
    EXPECT_EQ(map->Find(Value("i"))->value.val, 3);
    EXPECT_EQ(map->Find(Value("p"))->value.kind, uint32_t(KIND_PTR));
    EXPECT_EQ(map->Find(Value("p"))->value.ptr, &marker);
    EXPECT_EQ(map->Find(Value("l"))->value.kind, uint32_t(KIND_INT64));
    EXPECT_EQ(map->Find(Value("l"))->value.v64, -2);
    EXPECT_EQ(Text(map->Find(Value("s"))->value), "text");
    EXPECT_EQ(map->Find(Value("v"))->value.val, 4);
    EXPECT_EQ(map->Find(Value("k"))->value.val, 4);
    EXPECT_EQ(map->Find(Value("null")), nullptr);
    {
        BuiltinCapture capture(&errors, nullptr);
        DsMapClear(id);
    }
    EXPECT_TRUE(map->Empty());
    EXPECT_FALSE(DsExists(list, DS_KIND_LIST)) << "the marked list went with the clear";
    DestroyDsMap(id);
    EXPECT_FALSE(DsExists(id, DS_KIND_MAP));
    // Destroying an id that is already gone must be harmless.
    DestroyDsMap(id);
    DS_FreeAll();
}

TEST(DsMap, KeysThatShareAHashButDifferStayApart)
{
    // A pointer whose payload is the bytes of 2.0 hashes as the number 2.0 does, yet the two
    // compare unequal: two keys on one hash.
    const double two = 2.0;
    int64_t bits = 0;
    // Copies the bits of the double. A cast would convert 2.0 to the integer 2, and the hashes
    // would no longer meet.
    std::memcpy(&bits, &two, sizeof bits);
    const Value pointer = Value::Raw(KIND_PTR, bits);
    ASSERT_EQ(CDS_Map::HashKey(pointer), CDS_Map::HashKey(Value(2.0)));
    // Both insertion orders are tried, so each key is once the first and once the second on the
    // shared hash.
    for (bool numberFirst : {true, false}) {
        SCOPED_TRACE(numberFirst);
        // With one bucket all three entries also share a chain.
        CDS_Map map(1);
        map.Add(numberFirst ? Value(2.0) : pointer, Value("first"));
        map.Add(numberFirst ? pointer : Value(2.0), Value("second"));
        map.Add(Value("other"), Value("third"));
        EXPECT_EQ(map.Size(), 3);
        EXPECT_EQ(Text(map.Find(Value(2.0))->value), numberFirst ? "first" : "second");
        EXPECT_EQ(Text(map.Find(pointer)->value), numberFirst ? "second" : "first");
        // Removes one of the two keys on the hash. The other must stay reachable, and the number
        // can then be added again beside it.
        map.Delete(Value(2.0));
        EXPECT_EQ(map.Find(Value(2.0)), nullptr);
        ASSERT_NE(map.Find(pointer), nullptr);
        map.Add(Value(2.0), Value("again"));
        EXPECT_EQ(Text(map.Find(Value(2.0))->value), "again");
        map.Delete(pointer);
        EXPECT_EQ(map.Find(pointer), nullptr);
        EXPECT_EQ(Text(map.Find(Value(2.0))->value), "again");
        // The re-added number went to the end, behind "other", and the pointer has been deleted,
        // so the order is the same for both runs.
        EXPECT_EQ(Keys(map), (Texts{"other", "2.000000"}));
    }
}

TEST(DsMap, ManyKeysStayFindableThroughGrowthDeletesAndReuse)
{
    CDS_Map map;
    constexpr int kKeys = 20000;
    for (int i = 0; i < kKeys; ++i)
        ASSERT_TRUE(map.Add(Value(std::to_string(i).c_str()), Value(double(i))));
    // Deletes the even keys, then puts back the multiples of 4 with the value -1. Key 3 keeps 3,
    // key 4 holds -1 and key 6 is gone.
    for (int i = 0; i < kKeys; i += 2)
        map.Delete(Value(std::to_string(i).c_str()));
    for (int i = 0; i < kKeys; i += 4)
        map.Add(Value(std::to_string(i).c_str()), Value(-1.0));
    // The 10000 odd keys and the 5000 added back make 15000.
    EXPECT_EQ(map.Size(), kKeys / 2 + kKeys / 4);
    int seen = 0;
    for (const DsMapEntry* e = map.FindFirst(); e != nullptr; e = map.NextEntry(e))
        ++seen;
    // The walk must agree with the stored count, so no entry is skipped or met twice while slots
    // are reused.
    EXPECT_EQ(seen, map.Size());
    for (int i = 0; i < kKeys; ++i) {
        const DsMapEntry* entry = map.Find(Value(std::to_string(i).c_str()));
        if (i % 2 == 1)
            ASSERT_TRUE(entry != nullptr && entry->value.val == i) << i;
        else if (i % 4 == 0)
            ASSERT_TRUE(entry != nullptr && entry->value.val == -1) << i;
        else
            ASSERT_EQ(entry, nullptr) << i;
    }
}

TEST(DsMap, EveryTruncationOfATextIsRefusedAndChangesNothing)
{
    CDS_Map source;
    // The entries mix text, number, int64, int32, array and undefined, so that the cuts below fall
    // inside many different forms.
    source.Add(Value("text"), Value("some words"));
    source.Add(Value(1.5), Value::Raw(KIND_INT64, 1LL << 40));
    source.Add(Value::Raw(KIND_INT32, 7), ArrayValue());
    source.Add(Value("u"), Value());
    char* written = nullptr;
    source.WriteToString(&written);
    const std::string text = written;
    MemoryManager::Free(written);

    CDS_Map target;
    target.Add(Value("keep"), Value(1.0));
    // Tries each proper prefix, from the empty text to all but the last character.
    for (size_t length = 0; length < text.size(); ++length) {
        SCOPED_TRACE(length);
        const std::string cut = text.substr(0, length);
        const DsReadResult result = target.ReadFromString(cut.c_str());
        EXPECT_NE(result, DsReadResult::Read);
        // A refused read must leave the old entry in place, so a map may not be emptied or filled
        // before the whole text has proved readable.
        ASSERT_EQ(target.Size(), 1);
        ASSERT_NE(target.Find(Value("keep")), nullptr);
    }
    EXPECT_EQ(target.ReadFromString(text.c_str()), DsReadResult::Read);
    EXPECT_EQ(target.Size(), 4);
    // A successful read replaces the contents rather than merging into them.
    EXPECT_FALSE(target.Exists(Value("keep")));
}

TEST(DsMap, AMapThatNeverHeldAnEntryAnswersEveryReadAndCopy)
{
    CDS_Map empty;
    EXPECT_EQ(empty.Size(), 0);
    EXPECT_EQ(empty.Find(Value("a")), nullptr);
    EXPECT_EQ(empty.FindFirst(), nullptr);
    EXPECT_EQ(empty.FindLast(), nullptr);
    EXPECT_EQ(empty.FindNext(Value("a")), nullptr);
    EXPECT_EQ(empty.FindPrevious(Value("a")), nullptr);
    empty.Delete(Value("a"));
    EXPECT_FALSE(empty.Replace(Value("r"), Value(1.0))) << "an absent key is added";
    EXPECT_EQ(Keys(empty), (Texts{"r"}));

    // A copy of a map that never held anything, into a full one and out of it.
    CDS_Map never;
    CDS_Map full;
    full.Add(Value("x"), Value(1.0));
    // Copying from a map that never held anything must still empty the target and leave it able to
    // take new entries.
    full.Assign(&never);
    EXPECT_TRUE(full.Empty());
    EXPECT_EQ(full.FindLast(), nullptr);
    full.Add(Value("y"), Value(2.0));
    EXPECT_EQ(Keys(full), (Texts{"y"}));
    CDS_Map copy;
    copy.Assign(&never);
    EXPECT_TRUE(copy.Empty());

    // Its text form reads back as an empty map, into a map that never held anything either.
    char* text = nullptr;
    never.WriteToString(&text);
    CDS_Map read;
    EXPECT_EQ(read.ReadFromString(text), DsReadResult::Read);
    MemoryManager::Free(text);
    EXPECT_TRUE(read.Empty());
    EXPECT_EQ(read.FindFirst(), nullptr);

    // Cleared before its first entry, it still takes one.
    CDS_Map cleared;
    // Clear has to cope with a map that has no entries to release.
    cleared.Clear();
    EXPECT_EQ(cleared.FindFirst(), nullptr);
    EXPECT_TRUE(cleared.Add(Value("k"), Value(3.0)));
    EXPECT_EQ(Keys(cleared), (Texts{"k"}));
}

TEST(DsMap, ClearingEmptiesEveryBucketThatHeldAnEntryDeletedOrNot)
{
    // Some keys deleted before the clear (their nodes free), some still held, over many buckets.
    CDS_Map map;
    for (int i = 0; i < 600; ++i)
        map.Add(Value(std::to_string(i).c_str()), Value(double(i)));
    // Removes 200 of the 600 keys, which leaves 400 for the clear to release.
    for (int i = 0; i < 600; i += 3)
        map.Delete(Value(std::to_string(i).c_str()));
    map.Clear();
    EXPECT_EQ(map.FindFirst(), nullptr);
    EXPECT_EQ(map.FindLast(), nullptr);
    // The same keys again land in the same buckets: each is there once, and only they are.
    for (int i = 0; i < 600; i += 2)
        ASSERT_TRUE(map.Add(Value(std::to_string(i).c_str()), Value(-double(i)))) << i;
    int seen = 0;
    for (const DsMapEntry* e = map.FindFirst(); e != nullptr; e = map.NextEntry(e), ++seen)
        ASSERT_EQ(-e->value.val, std::stod(Text(e->key))) << "only entries added after the clear";
    // The even numbers below 600 are 300 keys.
    EXPECT_EQ(seen, 300);
    EXPECT_EQ(map.Size(), 300);
    // "3" was deleted before the clear and not added again, so finding it would mean that an old
    // node had come back.
    EXPECT_EQ(map.Find(Value("3")), nullptr);
    const DsMapEntry* last = map.FindLast();
    ASSERT_NE(last, nullptr);
    // FindLast and the forward walk must agree on where the map ends.
    EXPECT_EQ(map.NextEntry(last), nullptr);
}
