#include "Files/Code/Code_Value.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "support/BuiltinHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using Texts = std::vector<std::string>;

// A value that releases what it holds.
struct Value {
    Value() { v.v64 = 0, v.flags = 0, v.kind = KIND_UNDEFINED; }
    explicit Value(double number) : Value() { v.val = number, v.kind = KIND_NUMBER; }
    explicit Value(const char* text) : Value() { KKSetString(&v, text); }
    static Value Raw(uint32_t kind, int64_t payload)
    {
        Value value;
        value.v.v64 = payload;
        value.v.kind = kind;
        return value;
    }
    static Value Bool(bool b)
    {
        Value value(b ? 1.0 : 0.0);
        value.v.kind = KIND_BOOL;
        return value;
    }
    Value(const Value& other) : Value() { RValue_Copy(&v, &other.v); }
    ~Value() { RValue_Free(&v); }
    operator const RValue&() const { return v; }
    RValue v;
};

std::string Text(const RValue& value)
{
    if (RValue_Kind(value) != KIND_STRING || value.pRefString == nullptr || value.pRefString->m_pText == nullptr)
        return "<not a text>";
    return value.pRefString->m_pText;
}

// The keys' texts and numbers in iteration order.
Texts Keys(const CDS_Map& map)
{
    Texts keys;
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
    ASSERT_TRUE(map.Add(Value(), Value(12.0)));
    EXPECT_EQ(map.Size(), 3);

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
    EXPECT_EQ(map.Find(Value(-0.0))->value.val, 2.0);
}

TEST(DsMap, HashesFollowTheKind)
{
    EXPECT_EQ(CDS_Map::HashKey(Value("")), 0xFFFFFFFFu);
    EXPECT_EQ(CDS_Map::HashKey(Value()), 0u);
    EXPECT_EQ(CDS_Map::HashKey(Value::Raw(KIND_INT32, 5)), CDS_Map::HashKey(Value(5.0)));
    EXPECT_EQ(CDS_Map::HashKey(Value::Raw(KIND_INT64, 5)), CDS_Map::HashKey(Value(5.0)));
    EXPECT_EQ(CDS_Map::HashKey(Value::Bool(true)), CDS_Map::HashKey(Value(1.0)));
    EXPECT_NE(CDS_Map::HashKey(Value("5")), CDS_Map::HashKey(Value(5.0)));
    int marker = 0;
    Value pointer = Value::Raw(KIND_PTR, reinterpret_cast<int64_t>(&marker));
    EXPECT_EQ(CDS_Map::HashKey(pointer), CDS_Map::HashKey(Value::Raw(KIND_PTR, reinterpret_cast<int64_t>(&marker))));
}

TEST(DsMap, AddKeepsThePresentValueAndSetReplacesIt)
{
    CDS_Map map;
    EXPECT_TRUE(map.Add(Value("k"), Value("first")));
    EXPECT_FALSE(map.Add(Value("k"), Value("second")));
    EXPECT_EQ(Text(map.Find(Value("k"))->value), "first");

    Value previous;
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
    for (uint32_t kind : {uint32_t(KIND_VEC3), uint32_t(KIND_NULL), uint32_t(KIND_ITERATOR)}) {
        SCOPED_TRACE(kind);
        Texts errors;
        {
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
    const bool aFirst = (CDS_Map::HashKey(Value(a)) & 255) < (CDS_Map::HashKey(Value(b)) & 255);
    ASSERT_NE(CDS_Map::HashKey(Value(a)) & 255, CDS_Map::HashKey(Value(b)) & 255);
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
    map.Delete(Value("missing"));
    EXPECT_EQ(map.Size(), 1);
    EXPECT_FALSE(map.Exists(Value("a")));
    map.Clear();
    EXPECT_TRUE(map.Empty());
    EXPECT_EQ(map.FindFirst(), nullptr);
    EXPECT_TRUE(map.Add(Value("a"), Value("again")));
}

TEST(DsMapTable, CreateFillsAMapAndIdsReuseTheLowestFreeSlot)
{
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
    for (int i = 0; i < 17; ++i)
        ids.push_back(CreateDsMap(0));
    int32_t count = 0;
    ASSERT_NE(DsMapTable().Array(&count), nullptr);
    EXPECT_GE(count, 19);
    EXPECT_TRUE(DsDestroyMap(ids[5]));
    EXPECT_FALSE(DsDestroyMap(ids[5]));
    EXPECT_FALSE(DsExists(ids[5], DS_KIND_MAP));
    EXPECT_EQ(GetDsMap(ids[5]), nullptr);
    EXPECT_EQ(CreateDsMap(0), ids[5]);
    for (int32_t bad : {-1, count, 1 << 30})
        EXPECT_EQ(GetDsMap(bad), nullptr) << bad;
    EXPECT_FALSE(DsDestroyMap(-1));

    for (int32_t made : ids)
        EXPECT_TRUE(DsDestroyMap(made));
    EXPECT_TRUE(DsDestroyMap(id));
    EXPECT_TRUE(DsDestroyMap(empty));
}

TEST(DsMapTable, TheLockIsReentrant)
{
    DsMutexLock outer;
    DsMutexLock inner;
    const int32_t id = CreateDsMap(0);
    EXPECT_TRUE(DsExists(id, DS_KIND_MAP));
    EXPECT_TRUE(DsDestroyMap(id));
}
