/*
 * Checks CDS_List as a local object and through the list table: how storage grows, which indexes
 * each operation accepts, how entries are found, sorted and shuffled, and who owns what an entry
 * refers to. Contents are mostly compared as text made by Show and Entries, and ErrorsOf collects
 * the errors an action raises. A mark is a set of bits in an entry's kind word which says that its
 * number is the id of another structure. Clear and DestroyDsList follow marks and destroy what
 * they name, while Delete and Assign leave it alive. The fixture frees the shared tables after
 * each test.
 */
#include "support/BuiltinHarness.h"
#include "support/TestValues.h"

#include "Files/Code/Code_Value.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_GCProxy.h"
#include "Files/Support/Support_Data_Structures_List.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Marks.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Platform/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {
// The entries as text: numbers as %g, strings quoted, other kinds by name.
std::string Show(const RValue& v)
{
    switch (RValue_Kind(v)) {
    case KIND_NUMBER: {
        char out[32];
        // This form keeps six significant digits, so 1.000000001 shows as 1. Tests that depend on
        // a finer difference must compare val itself.
        snprintf(out, sizeof out, "%g", v.val);
        return out;
    }
    case KIND_STRING:
        return std::string("\"") + v.pRefString->m_pText + "\"";
    default:
        return RValue_KindName(&v);
    }
}

std::vector<std::string> Entries(const CDS_List& list)
{
    std::vector<std::string> shown;
    for (int32_t i = 0; i < list.Size(); ++i)
        shown.push_back(Show(*list.Get(i)));
    return shown;
}

// Takes over the references in the values: the list takes its own on Add, and the one passed in is
// released here. The caller must not use or free these values afterwards.
void AddAll(CDS_List* list, const std::vector<RValue>& values)
{
    for (RValue v : values) {
        list->Add(v);
        RValue_Free(&v);
    }
}

// Runs the action with errors and console lines captured; the errors raised.
std::vector<std::string> ErrorsOf(const std::function<void()>& action)
{
    std::vector<std::string> errors, console;
    // Declared after the vectors it fills, so it is destroyed before them.
    BuiltinCapture capture(&errors, &console);
    action();
    return errors;
}

class DsListStorage : public testing::Test {
protected:
    void TearDown() override { DS_FreeAll(); }
};
} // namespace

TEST_F(DsListStorage, GrowthFollowsTheAddInsertAndSetRules)
{
    struct Case {
        const char* what;
        int32_t adds;     // entries added first
        int32_t capacity; // after them
    };
    // The capacities fit one rule for appends: a full list grows by an eighth of its capacity, but
    // by at least 16. So 16 becomes 32, 128 becomes 128 + 16 = 144, and 144 becomes 144 + 18 =
    // 162.
    for (const Case& c : std::vector<Case>{{"first add", 1, 16},
                                           {"full", 16, 16},
                                           {"17th add", 17, 32},
                                           {"128", 128, 128},
                                           {"129th", 129, 144},
                                           {"145th: an eighth more", 145, 162}}) {
        SCOPED_TRACE(c.what);
        CDS_List list;
        for (int32_t i = 0; i < c.adds; ++i)
            list.Add(Number(i));
        EXPECT_EQ(list.Size(), c.adds);
        EXPECT_EQ(list.capacity, c.capacity);
        EXPECT_EQ(list.Get(c.adds - 1)->val, c.adds - 1);
        // Get answers null on either side of the entries, even where the storage has room.
        EXPECT_EQ(list.Get(c.adds), nullptr);
        EXPECT_EQ(list.Get(-1), nullptr);
    }
    CDS_List full;
    for (int32_t i = 0; i < 16; ++i)
        full.Add(Number(i));
    full.Insert(0, Number(-1));
    EXPECT_EQ(full.capacity, 32) << "a full list grows by 16 beyond count on insert";
    CDS_List set;
    // Setting index 5 makes the count 6, and 6 + 16 = 22.
    set.Set(5, Number(1));
    EXPECT_EQ(set.capacity, 22) << "set grows to count + 16";
    // Index 239 makes the count 240 and the capacity 256. That is large enough for the eighth, 32,
    // to exceed the minimum of 16 when the last add below finds the list full.
    set.Set(239, Number(1));
    EXPECT_EQ(set.capacity, 256);
    while (set.Size() < 256)
        set.Add(Number(2));
    EXPECT_EQ(set.capacity, 256);
    set.Add(Number(3));
    EXPECT_EQ(set.capacity, 256 + 32);
}

// An appended value is copied whole, its kind word with any mark in it, whether the list has room
// (the quick way for a number) or grows first; a string's copy holds its own reference.
TEST_F(DsListStorage, AddCopiesTheValueWhole)
{
    RValue text = Text("kept");
    RValue marked = Number(7);
    marked.kind |= DS_MARK_LIST;
    // With 0 the first add has to make the storage. With 15 the marked number takes the last free
    // slot and the next add grows. With 16 the marked number itself meets a full list.
    for (int32_t before : {0, 15, 16}) {
        SCOPED_TRACE(before);
        CDS_List list;
        for (int32_t i = 0; i < before; ++i)
            list.Add(Number(i));
        const uint32_t references = text.pRefString->m_refCount;
        // Copying an RValue into this braced list does not touch the reference count, so the one
        // extra reference expected below comes from Add.
        for (const RValue& value : {marked, Number(2.5), text})
            list.Add(value);
        ASSERT_EQ(list.Size(), before + 3);
        EXPECT_EQ(list.Get(before)->kind, KIND_NUMBER | DS_MARK_LIST);
        EXPECT_EQ(list.Get(before)->val, 7);
        EXPECT_EQ(list.Get(before + 1)->kind, KIND_NUMBER);
        EXPECT_EQ(list.Get(before + 1)->val, 2.5);
        EXPECT_EQ(list.Get(before + 2)->pRefString, text.pRefString);
        EXPECT_EQ(text.pRefString->m_refCount, references + 1);
        list.Get(before)->kind = KIND_NUMBER; // the mark names no real list
    }
    RValue_Free(&text);
}

TEST_F(DsListStorage, IndexRulesOfInsertReplaceDeleteAndSet)
{
    CDS_List list;
    AddAll(&list, {Number(1), Number(2), Number(3)});
    // An index equal to the count is allowed for Insert and appends. Replace, further down,
    // accepts only existing entries, so its index 5 on a list of five does nothing.
    list.Insert(3, Text("end"));
    list.Insert(5, Number(9)); // beyond count: nothing
    list.Insert(-1, Number(9));
    list.Insert(0, Text("start"));
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"\"start\"", "1", "2", "3", "\"end\""}));
    list.Replace(1, Text("one"));
    list.Replace(5, Number(9));
    list.Replace(-1, Number(9));
    list.Delete(4);
    // The first delete removed "end" and left four entries, so index 4 is now past the end and
    // this call does nothing.
    list.Delete(4);
    list.Delete(-1);
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"\"start\"", "\"one\"", "2", "3"}));
    list.Delete(0);
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"\"one\"", "2", "3"}));
    // Read from the storage directly, because Get returns null here. Without the reset, the slot
    // would keep a stale copy of the entry that moved down.
    EXPECT_EQ(RValue_Kind(list.data[3]), KIND_NUMBER) << "the vacated slot holds the number 0";
    EXPECT_EQ(list.data[3].val, 0);

    // Set reports a negative index and returns false, unlike Insert, Replace and Delete, which
    // ignore one silently.
    std::vector<std::string> errors = ErrorsOf([&] { EXPECT_FALSE(list.Set(-1, Number(5))); });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "DS_LIST index is negative (-1)\n");
    EXPECT_EQ(list.Size(), 3);
}

TEST_F(DsListStorage, SetBeyondTheEndFillsWithWhatTheStorageHolds)
{
    CDS_List fresh;
    RValue previous = Raw(KIND_UNDEFINED);
    // The third argument receives what the slot held before the store.
    EXPECT_TRUE(fresh.Set(5, Text("x"), &previous));
    EXPECT_EQ(Show(previous), "0") << "a slot never used reads as the number 0";
    EXPECT_EQ(Entries(fresh), (std::vector<std::string>{"0", "0", "0", "0", "0", "\"x\""}));

    CDS_List cleared;
    for (int32_t i = 0; i < 10; ++i)
        cleared.Add(Number(i));
    cleared.Clear();
    // Clearing left undefined in the slots it emptied, so the gap 0 to 4 shows that and not the
    // number 0. What Set exposes depends on how the slots were used before.
    cleared.Set(5, Number(5));
    EXPECT_EQ(Entries(cleared),
              (std::vector<std::string>{"undefined", "undefined", "undefined", "undefined", "undefined", "5"}));
    RValue_Free(&previous);
}

// An append's growth leaves its new slots unwritten; every way of reaching them as entries reads
// them as storage never used, the number 0, and a value stored into one releases nothing.
TEST_F(DsListStorage, SlotsAnAppendGrowsReadAsNeverUsed)
{
    // Brings a list to 17 entries in 32 slots. The 17th append causes the growth, so slots 17 to
    // 31 are the unwritten ones, and they are overwritten by hand with a number that is easy to
    // spot if it leaks into the entries.
    const auto grown = [](CDS_List* list) {
        for (int32_t i = 0; i < 17; ++i)
            list->Add(Number(i));
        ASSERT_EQ(list->capacity, 32);
        // Unwritten storage holds anything: here a number that must never show.
        for (int32_t i = 17; i < 32; ++i)
            list->data[i] = Number(7777);
    };
    const auto join = [](const std::vector<std::string>& parts) {
        std::string joined;
        for (const std::string& part : parts)
            joined += (joined.empty() ? "" : ",") + part;
        return joined;
    };
    const auto repeat = [](const char* part, int times) { return std::vector<std::string>(size_t(times), part); };
    std::vector<std::string> added;
    for (int32_t i = 0; i < 17; ++i)
        added.push_back(std::to_string(i));
    const auto then = [&](std::vector<std::string> first, const std::vector<std::string>& rest) {
        first.insert(first.end(), rest.begin(), rest.end());
        return first;
    };
    // Each expected list follows from the first unwritten slot, 17. Setting 19 exposes 17 and 18
    // as 0 before the 9; setting 40 exposes 17 to 39, which are 23 zeros, and also has to grow the
    // storage.
    const struct {
        const char* what;
        std::function<void(CDS_List*)> action;
        std::vector<std::string> entries;
    } cases[] = {
        {"set inside the room", [](CDS_List* l) { l->Set(19, Number(9)); }, then(added, {"0", "0", "9"})},
        {"set past the room", [](CDS_List* l) { l->Set(40, Number(9)); }, then(then(added, repeat("0", 23)), {"9"})},
        {"delete, then set",
         [](CDS_List* l) {
             // Two different slots lie in the gap here: 16 was vacated by the delete and 17 was
             // never written. Both must read as 0.
             l->Delete(16);
             l->Set(18, Number(9));
         },
         then(std::vector<std::string>(added.begin(), added.end() - 1), {"0", "0", "9"})},
        {"clear, then set",
         [](CDS_List* l) {
             // The 17 slots that held entries become undefined, while 17 and 18 were never written
             // and read as 0, so both fillings appear in one list.
             l->Clear();
             l->Set(19, Number(9));
         },
         then(repeat("undefined", 17), {"0", "0", "9"})},
        {"a string appended", [](CDS_List* l) { AddAll(l, {Text("s")}); }, then(added, {"\"s\""})},
        {"a string inserted at the end",
         [](CDS_List* l) {
             RValue text = Text("s");
             // Index 17 equals the count, so this insert works as an append into an unwritten
             // slot.
             l->Insert(17, text);
             RValue_Free(&text);
         },
         then(added, {"\"s\""})},
        {"assigned from a grown list, then set",
         [&grown](CDS_List* l) {
             CDS_List source;
             grown(&source);
             // Leaves the entries 1 to 16. After the assignment the gap before index 19 is 16 to
             // 18, hence three zeros.
             source.Delete(0);
             l->Assign(&source);
             // The capacity is carried over with the entries, so the copy also has slots beyond
             // its count that must not show their contents.
             EXPECT_EQ(l->capacity, 32);
             l->Set(19, Number(9));
         },
         then(std::vector<std::string>(added.begin() + 1, added.end()), {"0", "0", "0", "9"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CDS_List list;
        grown(&list);
        c.action(&list);
        EXPECT_EQ(join(Entries(list)), join(c.entries));
    }
}

TEST_F(DsListStorage, FindIndexUsesTheDsPrecision)
{
    CDS_List list;
    AddAll(&list, {Text("a"), Number(1), Raw(KIND_UNDEFINED)});
    struct Case {
        RValue value;
        int32_t index;
    };
    // A difference of 0.000000001 still counts as equal, and one of 0.001 does not. The kinds need
    // not match either: an int32 of 1 finds the number 1. Undefined finds undefined, and -1 means
    // that no entry matched.
    for (Case c : std::vector<Case>{{Number(1.000000001), 1},
                                    {Raw(KIND_INT32, 1), 1},
                                    {Text("a"), 0},
                                    {Raw(KIND_UNDEFINED), 2},
                                    {Number(1.001), -1},
                                    {Text("b"), -1}}) {
        SCOPED_TRACE(Show(c.value));
        EXPECT_EQ(list.FindIndex(c.value), c.index);
        RValue_Free(&c.value);
    }
}

TEST_F(DsListStorage, SortOrdersNumbersStringsAndNumericStrings)
{
    struct Case {
        std::vector<double> numbers;
        std::vector<const char*> texts;
        bool ascending;
        std::vector<std::string> expected;
    };
    // Numbers are added before texts. In the mixed cases the string "2" is ordered by the number
    // it reads as, between 1 and 3, and stays a string.
    const std::vector<Case> cases{
        {{3, 1, 2}, {}, true, {"1", "2", "3"}},
        {{3, 1, 2}, {}, false, {"3", "2", "1"}},
        {{}, {"b", "a", "ab"}, true, {"\"a\"", "\"ab\"", "\"b\""}},
        {{3, 1}, {"2"}, true, {"1", "\"2\"", "3"}},
        {{3, 1}, {"2"}, false, {"3", "\"2\"", "1"}},
    };
    for (const Case& c : cases) {
        CDS_List list;
        for (double n : c.numbers)
            list.Add(Number(n));
        for (const char* t : c.texts)
            AddAll(&list, {Text(t)});
        list.Sort(c.ascending);
        EXPECT_EQ(Entries(list), c.expected);
    }
}

// A number and a string that does not read as a number, arrays, undefined and other kinds each
// compare as greater than the other: no strict order exists. Sorting must keep every entry.
TEST_F(DsListStorage, SortOfKindsWithoutAnOrderKeepsEveryEntry)
{
    for (bool ascending : {true, false}) {
        SCOPED_TRACE(ascending ? "ascending" : "descending");
        CDS_List list;
        // Counts how often each shown text occurs, so an entry lost or doubled by the sort changes
        // the map whatever order comes out. Kinds shown only by name, such as arrays, are counted
        // per kind.
        std::map<std::string, int> before;
        for (int i = 0; i < 200; ++i) {
            RValue v;
            switch (i % 6) {
            case 0:
                v = Number(i % 7);
                break;
            case 1:
                v = Text(i % 4 == 1 ? "abc" : "zz");
                break;
            case 2:
                v = ArrayOf({Number(i)});
                break;
            case 3:
                v = Raw(KIND_UNDEFINED);
                break;
            case 4:
                v = Raw(KIND_VEC3);
                break;
            default:
                v = Raw(KIND_INT64, i);
                break;
            }
            // Must come before AddAll, which releases the reference held in v.
            ++before[Show(v)];
            AddAll(&list, {v});
        }
        list.Sort(ascending);
        std::map<std::string, int> after;
        for (const std::string& shown : Entries(list))
            ++after[shown];
        EXPECT_EQ(after, before);
    }
}

TEST_F(DsListStorage, ShuffleIsAPermutationThatASeedRepeats)
{
    auto shuffled = [](uint32_t seed) {
        CDS_List list;
        for (int i = 0; i < 50; ++i)
            list.Add(Number(i));
        // Seeded directly before the shuffle, so that both runs with the same seed start from the
        // same generator state.
        Random_SetSeed(seed);
        list.Shuffle();
        return Entries(list);
    };
    const std::vector<std::string> first = shuffled(42);
    EXPECT_EQ(shuffled(42), first);
    EXPECT_NE(shuffled(43), first);
    std::vector<std::string> sorted = first;
    // Compared as numbers, because in text order "10" would come before "2".
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string& a, const std::string& b) { return std::stod(a) < std::stod(b); });
    std::vector<std::string> identity;
    for (int i = 0; i < 50; ++i)
        identity.push_back(std::to_string(i));
    EXPECT_EQ(sorted, identity);
    EXPECT_NE(first, identity);

    CDS_List empty;
    Random_SetSeed(7);
    empty.Shuffle();
    // The first number after the shuffle must equal the first number after a fresh seed. An empty
    // shuffle that advanced the generator would shift the sequence for later users.
    const uint32_t next = Random_Next();
    Random_SetSeed(7);
    EXPECT_EQ(Random_Next(), next) << "an empty list draws nothing";
}

TEST_F(DsListStorage, AssignCopiesEntriesMarksAndCapacity)
{
    CDS_List source;
    for (int i = 0; i < 20; ++i)
        source.Add(Number(i));
    AddAll(&source, {Text("s")});
    source.MarkEntry(0, DS_MARK_LIST);
    // Leaves 20 entries in the 32 slots that 21 needed, so the capacity compared below cannot be
    // derived from the count.
    source.Delete(3);
    CDS_List copy;
    const int32_t map = CreateDsMap(0);
    copy.Add(Number(map));
    // The target owns a marked entry before the assignment. Clear would destroy the map it names,
    // so Assign has to drop old entries in another way.
    copy.MarkEntry(0, DS_MARK_MAP);
    copy.Assign(&source);
    EXPECT_TRUE(DsExists(map, DS_KIND_MAP)) << "the copy's own marked entries are released, not destroyed";
    EXPECT_EQ(copy.Size(), source.Size());
    EXPECT_EQ(copy.capacity, source.capacity);
    EXPECT_EQ(Entries(copy), Entries(source));
    EXPECT_EQ(copy.Get(0)->kind, KIND_NUMBER | DS_MARK_LIST);
    // Assigning a list to itself must not empty the target first, since that would lose the source
    // as well.
    copy.Assign(&copy);
    EXPECT_EQ(Entries(copy), Entries(source));
    // A null source leaves the list empty.
    copy.Assign(nullptr);
    EXPECT_EQ(copy.Size(), 0);
}

TEST_F(DsListStorage, ClearingDestroysWhatMarkedEntriesName)
{
    const int32_t map = CreateDsMap(0);
    const int32_t inner = CreateDsList();
    const int32_t outer = CreateDsList();
    CDS_List* list = GetDsList(outer);
    list->Add(Number(map));
    list->MarkEntry(0, DS_MARK_MAP);
    list->Add(Number(inner));
    list->MarkEntry(1, DS_MARK_LIST);
    // Three entries whose mark leads nowhere: a string, an id that no list has and a negative id.
    // Clearing has to check both the kind and the id before it destroys anything.
    AddAll(list, {Text("abc"), Number(99), Number(-1)});
    for (int32_t i = 2; i < 5; ++i)
        list->MarkEntry(i, DS_MARK_LIST); // names nothing: no error, nothing destroyed
    const std::vector<std::string> errors = ErrorsOf([&] { list->Clear(); });
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(DsExists(map, DS_KIND_MAP));
    EXPECT_FALSE(DsListTable().Exists(inner));
    // Only what the entries name is destroyed; the cleared list itself stays in the table and is
    // used again below.
    EXPECT_TRUE(DsListTable().Exists(outer));
    EXPECT_EQ(list->Size(), 0);

    // Deleting a marked entry leaves its structure alive.
    const int32_t kept = CreateDsList();
    list->Add(Number(kept));
    list->MarkEntry(0, DS_MARK_LIST);
    list->Delete(0);
    EXPECT_TRUE(DsListTable().Exists(kept));
}

// Destroying a list of numbers finds a marked entry or a string wherever it lies among them.
TEST_F(DsListStorage, DestroyingFindsEachEntryThatHoldsSomethingAmongNumbers)
{
    RValue text = Text("held");
    // Puts the marked entry at every position of lists with 1 to 9 numbers, 45 cases in all, so a
    // scan that passes quickly over plain numbers cannot miss one at the start, in the middle or
    // at the end.
    for (int32_t length = 1; length <= 9; ++length)
        for (int32_t at = 0; at < length; ++at) {
            SCOPED_TRACE(std::to_string(at) + " of " + std::to_string(length));
            const int32_t map = CreateDsMap(0);
            const int32_t id = CreateDsList();
            CDS_List* list = GetDsList(id);
            for (int32_t i = 0; i < length; ++i)
                list->Add(i == at ? Number(map) : Number(i));
            list->MarkEntry(at, DS_MARK_MAP);
            list->Add(text);
            // One reference belongs to the local value and one to the list. Destroying the list
            // must give back exactly its own.
            EXPECT_EQ(text.pRefString->m_refCount, 2u);
            DestroyDsList(id);
            EXPECT_FALSE(DsExists(map, DS_KIND_MAP));
            EXPECT_EQ(text.pRefString->m_refCount, 1u);
        }
    RValue_Free(&text);
}

TEST_F(DsListStorage, MarksThatLeadInACircleDestroyEachListOnce)
{
    const int32_t a = CreateDsList();
    const int32_t b = CreateDsList();
    const int32_t self = CreateDsList();
    GetDsList(a)->Add(Number(b));
    GetDsList(a)->MarkEntry(0, DS_MARK_LIST);
    GetDsList(b)->Add(Number(a));
    GetDsList(b)->MarkEntry(0, DS_MARK_LIST);
    GetDsList(self)->Add(Number(self));
    GetDsList(self)->MarkEntry(0, DS_MARK_LIST);

    GetDsList(self)->Clear();
    EXPECT_TRUE(DsListTable().Exists(self)) << "a list being cleared is not destroyed through itself";
    GetDsList(self)->Add(Number(self));
    GetDsList(self)->MarkEntry(0, DS_MARK_LIST);
    // Destroying must also cope with the list naming itself: it goes once, and the mark must not
    // start a second destruction.
    DestroyDsList(self);
    EXPECT_FALSE(DsListTable().Exists(self));

    // Clearing a destroys b, and b's mark leads back to a. Since a is still being cleared, it must
    // survive while b goes.
    GetDsList(a)->Clear();
    EXPECT_FALSE(DsListTable().Exists(b));
    EXPECT_TRUE(DsListTable().Exists(a));
    GetDsList(a)->Add(Number(b));
    GetDsList(a)->MarkEntry(0, DS_MARK_LIST);
    // The new list gets the id that b had, which the entry just added to a already names, so the
    // circle closes again.
    const int32_t again = CreateDsList();
    EXPECT_EQ(again, b);
    GetDsList(again)->Add(Number(a));
    GetDsList(again)->MarkEntry(0, DS_MARK_LIST);
    // This time the start of the circle is destroyed as well, so both lists must be gone, each
    // released once.
    DestroyDsList(a);
    EXPECT_FALSE(DsListTable().Exists(a));
    EXPECT_FALSE(DsListTable().Exists(b));

    // The teardown meets a circle too.
    const int32_t c = CreateDsList();
    const int32_t d = CreateDsList();
    GetDsList(c)->Add(Number(d));
    GetDsList(c)->MarkEntry(0, DS_MARK_LIST);
    GetDsList(d)->Add(Number(c));
    GetDsList(d)->MarkEntry(0, DS_MARK_LIST);
    // The fixture frees everything again after the test, so this also has to work on tables that
    // are already empty.
    DS_FreeAll();
    EXPECT_FALSE(DsListTable().Exists(c));
}

TEST_F(DsListStorage, AProxyComesWithTheFirstTrackedValueAndGoesWithClear)
{
    CDS_List list;
    AddAll(&list, {Number(1), Text("a")});
    // Numbers and strings need no proxy; the array added next is what brings one.
    EXPECT_EQ(list.proxy, nullptr);
    AddAll(&list, {ArrayOf({Number(1)})});
    ASSERT_NE(list.proxy, nullptr);
    EXPECT_EQ(list.proxy->m_kind, DS_KIND_LIST);
    // Kept to look at the proxy after the list has let go of it. Clear detaches it by setting its
    // kind to -1 and does not free it at once, or the read below would touch released memory.
    DS_GCProxy* first = list.proxy;
    list.Clear();
    EXPECT_EQ(list.proxy, nullptr);
    EXPECT_EQ(first->m_kind, -1) << "detached";
    struct Store {
        const char* what;
        std::function<void(CDS_List*, const RValue&)> store;
    };
    // The remaining ways to store a value must bring the proxy as Add does. Set writes to index 2
    // of a list with one entry, so it also has to extend the list.
    for (const Store& s : std::vector<Store>{{"insert", [](CDS_List*l, const RValue&v) { l->Insert(0, v); }},
                                             {"set", [](CDS_List*l, const RValue&v) { l->Set(2, v); }},
                                             {"replace", [](CDS_List*l, const RValue&v) { l->Replace(0, v); }}}) {
        SCOPED_TRACE(s.what);
        // Drops the proxy of the previous round, so the check at the end can only see one made by
        // this store.
        list.Clear();
        list.Add(Number(0));
        RValue array = ArrayOf({});
        s.store(&list, array);
        RValue_Free(&array);
        EXPECT_NE(list.proxy, nullptr);
    }
}

TEST_F(DsListStorage, HugeIndexesAreRefusedWithoutOverflow)
{
    CDS_List list;
    // The count needed would be the index plus one, which does not fit an int32_t. The index has
    // to be refused before that sum or any growth is computed, and the list stays empty.
    const std::vector<std::string> errors = ErrorsOf([&] { EXPECT_FALSE(list.Set(2147483647, Number(1))); });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("DS_LIST cannot hold"), std::string::npos);
    EXPECT_EQ(list.Size(), 0);
}
