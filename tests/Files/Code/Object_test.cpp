/*
 * Exercises the life of a script object: allocation and registration in the collector's slot
 * table, property lookup and storage, the write barrier, dispose methods, freeing into per-kind
 * pools and reuse. Many tests build structs through the fixture, set fields or properties, and
 * then check the object beside collector globals such as g_ObjectSlots and g_ObjectFreePools.
 * CountingDispose and RecordingGetter report through file-level globals, so a test that runs them
 * resets the ones it depends on first. Structs that a test frees itself come straight from
 * KKObjectBase::Alloc instead of NewStruct, which hands them to Keep.
 */
#include "CodeTestSupport.h"

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Element.h"
#include "Files/Code/Code_GameGlobals.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_NativeStruct.h"
#include "Files/Code/Code_ObjectPool.h"
#include "Files/Code/Code_ScriptRef.h"
#include "Files/Code/Code_SlotNames.h"
#include "Files/Code/Code_ValuePool.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Code/GC_ObjectTable.h"
#include "Files/Code/GC_ReleaseList.h"
#include "Platform/MemoryManager.h"
#include "Platform/Sanitizer.h"

namespace {
class ObjectTest : public CollectorTest {
protected:
    KKObjectBase* NewStruct() { return Keep(KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT)); }
    // Passing true registers a name that has no id yet, so a test can ask for a property that was
    // never set. With false an unknown name gives -1.
    static int32_t Id(const char* name) { return Object_SlotIdForName(name, true); }
};

// Written by CountingDispose. The counter outlives a single test, so each dispose test sets it to
// zero before it frees anything.
int g_disposeCalls = 0;
KKObjectBase* g_disposeSelf = nullptr;
// When set, CountingDispose stores the dying object in this one under "kept", which makes it
// reachable again. It has to go back to null before a free that should not do so.
KKObjectBase* g_resurrectInto = nullptr;

// Has the signature of a native script function, so self arrives as a CInstance pointer and is
// cast back to the object being freed.
void CountingDispose(RValue*, CInstance* self, CInstance*, int32_t, RValue*)
{
    ++g_disposeCalls;
    g_disposeSelf = reinterpret_cast<KKObjectBase*>(self);
    if (g_resurrectInto != nullptr)
        g_resurrectInto->AddObject("kept", g_disposeSelf, 0);
}

// Holds the arguments of the last RecordingGetter call and a running count. A test assigns a fresh
// GetterCall before it reads the property, so a count of 1 means one call for that read.
struct GetterCall {
    KKObjectBase* self = nullptr;
    KKObjectBase* other = nullptr;
    int32_t argc = 0;
    RValue index{};
    int calls = 0;
};
GetterCall g_getter;

// Reads args[0] without looking at argc, so the caller has to pass at least the index. The plain
// assignment takes no reference, which is enough for the int64 index of a property read. The old
// result is released before 42 is written over it.
void RecordingGetter(KKObjectBase* self, KKObjectBase* other, RValue* result, int32_t argc, RValue** args)
{
    ++g_getter.calls;
    g_getter.self = self;
    g_getter.other = other;
    g_getter.argc = argc;
    g_getter.index = *args[0];
    RValue_Free(result);
    *result = Number(42);
}
} // namespace

TEST_F(ObjectTest, AllocatedStructIsLiveRegisteredAndBare)
{
    // A generation other than 0 shows that Alloc takes it from the collector's setting. The slot
    // bounds of that generation must then include the new slot.
    g_GC.newObjectGeneration = 2;
    KKObjectBase* object = NewStruct();
    EXPECT_TRUE(object->IsLive());
    EXPECT_EQ(object->m_flags, OBJECT_FLAG_LIVE);
    EXPECT_GE(object->m_slot, 0);
    EXPECT_EQ(g_ObjectSlots.entries[object->m_slot], object);
    EXPECT_EQ(object->m_generation, 2);
    EXPECT_EQ(object->m_creationEpoch, g_GC.epoch);
    EXPECT_GE(g_GCGenerations[2].highestSlot, object->m_slot);
    EXPECT_LE(g_GCGenerations[2].lowestSlot, object->m_slot);
    // The property map is made on demand, so a new struct has none until the first property is
    // stored or looked up with GetVarRef.
    EXPECT_EQ(object->m_pProperties, nullptr);
    EXPECT_EQ(object->m_pInlineSlots, nullptr);
}

// A read through GetVarRef has a side effect: an unknown id gets a cell in the object's own map.
// Asking again returns that same cell, so the count stays at 1.
TEST_F(ObjectTest, ReadingAnUnknownIdCreatesAnOwnUnsetCellOnce)
{
    KKObjectBase* object = NewStruct();
    RValue* first = object->GetVarRef(Id("missing"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->kind, uint32_t(KIND_UNSET));
    EXPECT_EQ(first->v64, 0);
    EXPECT_EQ(first->flags, 0u);
    EXPECT_EQ(object->GetVarRef(Id("missing")), first);
    EXPECT_EQ(object->m_pProperties->Count(), 1);
}

// The second argument of Alloc decides what a cell created by a read holds: KIND_UNDEFINED here,
// where NewStruct uses KIND_UNSET.
TEST_F(ObjectTest, DefaultSlotKindOfTheObjectIsUsedForNewCells)
{
    KKObjectBase* object = KKObjectBase::Alloc(0, KIND_UNDEFINED, OBJECT_KIND_STRUCT);
    Keep(object);
    EXPECT_EQ(object->GetVarRef(Id("fresh"))->kind, uint32_t(KIND_UNDEFINED));
}

// GetVarRef may return a cell that belongs to the prototype, so a write through it would change
// the value for other objects sharing that prototype. GetOwnVarRef is the one to call before a
// write, because it first copies the inherited value into a cell of the object's own.
TEST_F(ObjectTest, PrototypeValuesAreReadInPlaceAndCopiedOnWrite)
{
    KKObjectBase* prototype = NewStruct();
    KKObjectBase* object = NewStruct();
    object->m_pPrototype = prototype;
    prototype->AddString("greeting", "hi", 0);
    RValue* inherited = prototype->FindProperty("greeting");

    EXPECT_EQ(object->GetVarRef(Id("greeting")), inherited) << "a read returns the prototype's own cell";
    EXPECT_EQ(object->FindSlot(Id("greeting")), nullptr);

    RValue* own = object->GetOwnVarRef(Id("greeting"));
    ASSERT_NE(own, inherited);
    EXPECT_EQ(own->kind, uint32_t(KIND_STRING));
    EXPECT_EQ(own->pRefString, inherited->pRefString);
    // Only the cell was copied. Both cells share one RefString, hence the count of 2, and
    // KKSetString then gives the own cell another record without touching the prototype's text.
    EXPECT_EQ(inherited->pRefString->m_refCount, 2u);
    KKSetString(own, "bye");
    EXPECT_STREQ(inherited->pRefString->m_pText, "hi");
    EXPECT_EQ(object->GetVarRef(Id("greeting")), own);
}

// GetVarRef looks at the object and its direct prototype and stops there. The value two levels up
// is not found, so the read ends in a new unset cell.
TEST_F(ObjectTest, GrandparentIsNotConsulted)
{
    KKObjectBase* grandparent = NewStruct();
    KKObjectBase* parent = NewStruct();
    KKObjectBase* object = NewStruct();
    parent->m_pPrototype = grandparent;
    object->m_pPrototype = parent;
    grandparent->AddReal("deep", 5, 0);
    RValue* read = object->GetVarRef(Id("deep"));
    EXPECT_NE(read, grandparent->FindProperty("deep"));
    EXPECT_EQ(read->kind, uint32_t(KIND_UNSET));
}

TEST_F(ObjectTest, ReadingANativePropertyGivesTheGettersResult)
{
    g_getter = GetterCall{};
    KKObjectBase* object = NewStruct();
    RValue* cell = object->GetOrAddProperty("computed");
    // The null self leaves the property unbound, so the getter receives the object being read as
    // both self and other.
    CreatePropertyObject(cell, nullptr, RecordingGetter, nullptr);
    KKObjectBase* property = cell->pObj;
    Keep(property);

    // The returned pointer leads to the getter's result and not to the property's own cell.
    // Writing the result into that cell would destroy the accessor after one read.
    RValue* read = object->GetVarRef(Id("computed"));
    ASSERT_NE(read, nullptr);
    EXPECT_NE(read, cell);
    EXPECT_EQ(read->kind, uint32_t(KIND_NUMBER));
    EXPECT_EQ(read->val, 42.0);
    EXPECT_EQ(g_getter.calls, 1);
    EXPECT_EQ(g_getter.self, object) << "a property without its own self reads the object";
    EXPECT_EQ(g_getter.other, object);
    EXPECT_EQ(g_getter.argc, 1);
    EXPECT_EQ(g_getter.index.kind, uint32_t(KIND_INT64));
    // A read without an array index reaches the getter with INT32_MIN in the index argument.
    EXPECT_EQ(g_getter.index.v64, int64_t(INT32_MIN));
    EXPECT_EQ(cell->pObj, property) << "the cell keeps the Property object";
}

// The fifth id takes the count past the threshold of 4 while the capacity is still 8, and the
// sixth doubles it to 16. The lookups afterwards show that no id was lost when the map grew.
TEST_F(ObjectTest, PropertyMapDoublesOnTheSixthId)
{
    KKObjectBase* object = NewStruct();
    for (int32_t id = 1; id <= 5; ++id)
        object->GetOrAddSlot(id);
    EXPECT_EQ(object->m_pProperties->Capacity(), 8);
    EXPECT_EQ(object->m_pProperties->GrowThreshold(), 4);
    object->GetOrAddSlot(6);
    EXPECT_EQ(object->m_pProperties->Capacity(), 16);
    for (int32_t id = 1; id <= 6; ++id)
        EXPECT_NE(object->FindSlot(id), nullptr) << id;
}

// Insert swaps the cell pointer under an existing id and leaves the old cell to the caller. The
// count therefore stays at 2, and the test returns the old cell to the pool itself.
TEST_F(ObjectTest, InsertingAPresentIdReplacesTheCell)
{
    KKObjectBase* object = NewStruct();
    RValue* old = object->GetOrAddSlot(7);
    object->GetOrAddSlot(8);
    RValue* replacement = RValuePool_Alloc();
    *replacement = Number(1);
    object->m_pProperties->Insert(7, replacement);
    EXPECT_EQ(object->m_pProperties->Count(), 2);
    EXPECT_EQ(object->FindSlot(7), replacement);
    RValuePool_Recycle(old, nullptr);
}

TEST_F(ObjectTest, PropertyHashIsTheGoldenRatioHash)
{
    const int32_t ids[] = {0, 1, 100000, 100001, 99999};
    for (int32_t id : ids) {
        SCOPED_TRACE(id);
        // The arithmetic wraps in uint32_t. For id 1 it gives 1 - 0x61C8864F = 0x9E3779B2, and
        // masking off the top bit leaves 0x1E3779B2; for id 0 the result is 1. Both sides are
        // masked, so the top bit of Hash_Int is not checked.
        const uint32_t expected = (1u - uint32_t(id) * 0x61C8864Fu) & 0x7FFFFFFFu;
        EXPECT_EQ(Hash_Int(id) & 0x7FFFFFFFu, expected);
    }
}

TEST_F(ObjectTest, InlineSlotsServeIdsBelowTheirCount)
{
    KKObjectBase* object = NewStruct();
    // Count, capacity and storage are set by hand. Ids 0 to 3 then live in the array, while id 9
    // lies past the count and gets a cell in the map.
    object->m_numInlineSlots = 4;
    object->m_inlineCapacity = 4;
    object->m_pInlineSlots = static_cast<RValue*>(MemoryManager::Alloc(4 * sizeof(RValue), __FILE__, __LINE__, true));
    EXPECT_EQ(object->GetSlotRef(2), &object->m_pInlineSlots[2]);
    RValue* mapped = object->GetSlotRef(9);
    EXPECT_EQ(mapped, object->FindSlot(9)) << "ids past the inline slots go to the map";
    // Id 2 now has two separate cells, one inline and one in the map, and which of them a caller
    // sees depends on the method it uses.
    RValue* added = object->GetOrAddSlot(2);
    EXPECT_NE(added, &object->m_pInlineSlots[2]);
    EXPECT_EQ(added, object->FindSlot(2)) << "GetOrAddSlot ignores inline slots";
}

// The flags vary between the setters, so one that dropped or fixed them would show up. AddInt and
// AddBool store doubles: -3 becomes -3.0 and true becomes 1.0. The value 1 << 40 does not fit in
// 32 bits, so a truncating AddInt64 would be noticed.
TEST_F(ObjectTest, SettersByNameStoreKindPayloadAndFlags)
{
    KKObjectBase* object = NewStruct();
    KKObjectBase* target = NewStruct();
    int marker = 0;
    object->AddInt("i", -3, 1);
    object->AddReal("r", 2.5, 2);
    object->AddObject("o", target, 3);
    object->AddPtr("p", &marker, 4);
    object->AddInt64("l", int64_t(1) << 40, 5);
    object->AddBool("b", true, 6);
    object->AddNull("n", 7);
    object->AddString("s", "text", 1);
    RValue copied = Number(8);
    object->Add("c", &copied, 2);

    struct Case {
        const char* name;
        uint32_t kind;
        uint32_t flags;
    };
    const Case cases[] = {{"i", KIND_NUMBER, 1}, {"r", KIND_NUMBER, 2}, {"o", KIND_OBJECT, 3},
                          {"p", KIND_PTR, 4},    {"l", KIND_INT64, 5},  {"b", KIND_BOOL, 6},
                          {"n", KIND_NULL, 7},   {"s", KIND_STRING, 1}, {"c", KIND_NUMBER, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RValue* cell = object->FindProperty(c.name);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->kind, c.kind);
        EXPECT_EQ(cell->flags, c.flags);
    }
    EXPECT_EQ(object->FindProperty("i")->val, -3.0);
    EXPECT_EQ(object->FindProperty("r")->val, 2.5);
    EXPECT_EQ(object->FindProperty("o")->pObj, target);
    EXPECT_EQ(object->FindProperty("p")->ptr, &marker);
    EXPECT_EQ(object->FindProperty("l")->v64, int64_t(1) << 40);
    EXPECT_EQ(object->FindProperty("b")->val, 1.0);
    EXPECT_EQ(object->FindProperty("n")->v64, 0);
    EXPECT_STREQ(object->FindProperty("s")->pRefString->m_pText, "text");
    EXPECT_EQ(object->FindProperty("c")->val, 8.0);

    object->AddString("s", "replaced", 0);
    EXPECT_STREQ(object->FindProperty("s")->pRefString->m_pText, "replaced");
}

TEST_F(ObjectTest, SettersDoNothingOnAnObjectThatIsNotLive)
{
    KKObjectBase* object = NewStruct();
    // Clearing the flag by hand imitates an object that is no longer live. The setters must give
    // up before they create any storage, which is why the map stays null.
    object->m_flags &= ~OBJECT_FLAG_LIVE;
    RValue value = Number(1);
    object->Add("a", &value, 0);
    object->AddString("b", "x", 0);
    object->AddReal("c", 1, 0);
    object->AddObject("d", object, 0);
    object->AddNull("e", 0);
    EXPECT_EQ(object->m_pProperties, nullptr);
    // NewStruct handed this struct to Keep, so it is made live again before the test ends.
    object->m_flags |= OBJECT_FLAG_LIVE;
}

TEST_F(ObjectTest, AddObjectAppliesTheBarrierWithTheObjectAsContainer)
{
    KKObjectBase* container = NewStruct();
    KKObjectBase* young = NewStruct();
    // The container is moved to an older generation by hand. Storing the child must then enter the
    // child in the set of generation 0 and the container in the set of generation 1; without such
    // a record, a collection of young objects alone could miss a reference held by an old one.
    container->m_generation = 2;
    container->AddObject("child", young, 0);
    EXPECT_TRUE(InGenerationSet(0, young));
    EXPECT_TRUE(InGenerationSet(1, container));
}

TEST_F(ObjectTest, HasPropertyLooksAtOwnSetValuesOnly)
{
    KKObjectBase* prototype = NewStruct();
    KKObjectBase* object = NewStruct();
    object->m_pPrototype = prototype;
    prototype->AddReal("inherited", 1, 0);
    EXPECT_FALSE(object->HasProperty("inherited"));
    // This read leaves an own cell behind, but the cell is unset, and HasProperty treats that as
    // absent.
    object->GetVarRef(Id("unsetOwn"));
    EXPECT_FALSE(object->HasProperty("unsetOwn"));
    object->AddReal("own", 1, 0);
    EXPECT_TRUE(object->HasProperty("own"));
    EXPECT_FALSE(object->HasProperty("a name nobody ever used"));
    EXPECT_EQ(object->FindProperty("another name nobody used"), nullptr);
    // Shows that the FindProperty call above did not register the name: a lookup that may not
    // create still gives -1.
    EXPECT_EQ(Object_SlotIdForName("another name nobody used", false), -1);
}

TEST_F(ObjectTest, FreedStructWaitsInItsPoolWithAnEmptySmallMap)
{
    KKObjectBase* prototype = NewStruct();
    KKObjectBase* object = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    object->m_pPrototype = prototype;
    object->m_pClassName = "Thing";
    object->m_pGetOwnProperty = JS_GetOwnPropertyDefault;
    object->AddString("s", "x", 0);
    object->AddReal("n", 1, 0);
    const int32_t slot = object->m_slot;

    // Passing true keeps the map for the next life, emptied and at capacity 8.
    KKObjectBase::FreeObject(object, true);
    EXPECT_EQ(g_ObjectFreePools[OBJECT_KIND_STRUCT], object);
    // A pooled object still carries the live flag, so the flag cannot tell it from one in use. The
    // slot of -1 and the emptied table entry can.
    EXPECT_EQ(object->m_flags, OBJECT_FLAG_LIVE);
    EXPECT_EQ(object->m_pPrototype, nullptr);
    EXPECT_EQ(object->m_pClassName, nullptr);
    EXPECT_EQ(object->m_slot, -1);
    EXPECT_EQ(g_ObjectSlots.entries[slot], nullptr);
    ASSERT_NE(object->m_pProperties, nullptr);
    EXPECT_EQ(object->m_pProperties->Capacity(), 8);
    EXPECT_EQ(object->m_pProperties->Count(), 0);

    // The object kind picks the pool, so the same memory comes back, now with the new inline slot
    // count and default kind. Neither hooks nor properties of the last life may show through.
    KKObjectBase* reused = KKObjectBase::Alloc(2, KIND_UNDEFINED, OBJECT_KIND_STRUCT);
    Keep(reused);
    EXPECT_EQ(reused, object);
    EXPECT_GE(reused->m_slot, 0);
    EXPECT_EQ(reused->m_numInlineSlots, 2u);
    EXPECT_EQ(reused->m_defaultKind, uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(reused->m_pGetOwnProperty, nullptr) << "hooks of the last life are gone";
    EXPECT_FALSE(reused->HasProperty("s"));
    EXPECT_EQ(reused->m_pProperties->Count(), 0);
}

// With false the object is still pooled, but its map is released, so its next user starts without
// property storage.
TEST_F(ObjectTest, FreeingWithoutKeepingStorageDropsTheMap)
{
    KKObjectBase* object = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_ACCESSOR);
    object->AddReal("n", 1, 0);
    KKObjectBase::FreeObject(object, false);
    EXPECT_EQ(g_ObjectFreePools[OBJECT_KIND_ACCESSOR], object);
    EXPECT_EQ(object->m_pProperties, nullptr);
    Keep(KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_ACCESSOR));
}

// Freeing a struct that has a dispose method takes two calls. The first runs the method and leaves
// the object registered, since the method may have stored it somewhere. The second skips the
// method and moves the object into its pool.
TEST_F(ObjectTest, DisposeRunsOnceForAPlainStructWithoutInlineSlots)
{
    g_disposeCalls = 0;
    g_resurrectInto = nullptr;
    CScriptRef* dispose = JS_CreateFunctionObject(CountingDispose, 0, false);
    KKObjectBase* object = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    object->AddObject("dispose", dispose, 0);

    KKObjectBase::FreeObject(object, false);
    EXPECT_EQ(g_disposeCalls, 1);
    EXPECT_EQ(g_disposeSelf, object);
    EXPECT_NE(g_ObjectFreePools[OBJECT_KIND_STRUCT], object) << "not pooled while the method may have kept it";
    EXPECT_GE(object->m_slot, 0);

    KKObjectBase::FreeObject(object, false);
    EXPECT_EQ(g_disposeCalls, 1) << "the second free does not dispose again";
    EXPECT_EQ(g_ObjectFreePools[OBJECT_KIND_STRUCT], object);
    KKObjectBase::FreeObject(dispose, false);
}

// The search for dispose includes the prototype, unlike GetDisposeMethod, which looks at own
// properties only.
TEST_F(ObjectTest, DisposeIsFoundOnThePrototypeChain)
{
    g_disposeCalls = 0;
    g_resurrectInto = nullptr;
    CScriptRef* dispose = JS_CreateFunctionObject(CountingDispose, 0, false);
    KKObjectBase* prototype = NewStruct();
    prototype->AddObject("dispose", dispose, 0);
    KKObjectBase* object = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    object->m_pPrototype = prototype;
    KKObjectBase::FreeObject(object, false);
    EXPECT_EQ(g_disposeCalls, 1);
    KKObjectBase::FreeObject(object, false);
    // The prototype outlives the function object here, so its property is overwritten first and
    // does not go on pointing at a freed object.
    prototype->AddNull("dispose", 0);
    KKObjectBase::FreeObject(dispose, false);
}

TEST_F(ObjectTest, DisposeIsNotRunForAStructWithInlineSlots)
{
    g_disposeCalls = 0;
    CScriptRef* dispose = JS_CreateFunctionObject(CountingDispose, 0, false);
    // An inline slot count of 3 rules the dispose call out, so a single FreeObject sends the
    // struct straight to the pool even though it has its own dispose property.
    KKObjectBase* object = KKObjectBase::Alloc(3, KIND_UNSET, OBJECT_KIND_STRUCT);
    object->AddObject("dispose", dispose, 0);
    KKObjectBase::FreeObject(object, false);
    EXPECT_EQ(g_disposeCalls, 0);
    EXPECT_EQ(g_ObjectFreePools[OBJECT_KIND_STRUCT], object);
    KKObjectBase::FreeObject(dispose, false);
}

TEST_F(ObjectTest, StructKeptByItsDisposeMethodStaysUsable)
{
    g_disposeCalls = 0;
    KKObjectBase* holder = NewStruct();
    g_resurrectInto = holder;
    CScriptRef* dispose = JS_CreateFunctionObject(CountingDispose, 0, false);
    KKObjectBase* object = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    object->AddObject("dispose", dispose, 0);
    object->AddString("name", "survivor", 0);
    // The dispose method stores the object in holder during this call, so the call must leave the
    // object's properties and live flag intact.
    KKObjectBase::FreeObject(object, false);
    // Reset at once, because the holder belongs to this test and later dispose calls must not
    // store into it.
    g_resurrectInto = nullptr;
    EXPECT_EQ(holder->FindProperty("kept")->pObj, object);
    EXPECT_STREQ(object->FindProperty("name")->pRefString->m_pText, "survivor");
    EXPECT_TRUE(object->IsLive());
    KKObjectBase::FreeObject(object, false);
    KKObjectBase::FreeObject(dispose, false);
}

// A string is not released on the spot: its cell goes on the list of deferred values and keeps the
// string until it is released later. A number needs no release, so its cell goes straight onto the
// list's chain of free cells. With only one number, head and tail of that chain are the same cell.
TEST_F(ObjectTest, FreeContentsDefersStringsAndArraysToTheReleaseList)
{
    KKObjectBase* object = NewStruct();
    object->AddString("s", "text", 0);
    object->AddReal("n", 4, 0);
    RValue* stringCell = object->FindProperty("s");
    RValue* numberCell = object->FindProperty("n");
    GCReleaseList list;
    object->FreeWithContext(true, &list);
    ASSERT_EQ(list.deferredCount, 1);
    EXPECT_EQ(list.deferredValues[0], stringCell);
    EXPECT_EQ(list.deferredMarks[0], 1) << "its cell goes back once released";
    EXPECT_EQ(stringCell->kind, uint32_t(KIND_STRING));
    EXPECT_EQ(list.cellHead, numberCell);
    EXPECT_EQ(list.cellTail, numberCell);
    // The cell is free now (the sanitizer build poisons it): only this look at it is allowed.
    Sanitizer_Unpoison(numberCell, sizeof(RValue));
    EXPECT_EQ(numberCell->kind, uint32_t(KIND_UNDEFINED));
    // Puts the poisoning back, so that a later stray access to the free cell is still reported.
    Sanitizer_Poison(numberCell, sizeof(RValue));
    EXPECT_EQ(object->m_pProperties->Count(), 0);
    EXPECT_EQ(object->m_pProperties->Capacity(), 8);

    // Does the deferred release by hand. The string is released while its cell still holds it,
    // then the cell is recycled with the list, and only then is the chain spliced into the pool.
    // Clearing the list earlier would lose the chain's ends.
    RValue_Free(stringCell);
    RValuePool_Recycle(stringCell, &list);
    RValuePool_SpliceChain(list.cellHead, list.cellTail);
    GCReleaseList_Clear(&list);
}

TEST_F(ObjectTest, DisposeMethodIsReportedOnlyWhileTheGameRuns)
{
    KKObjectBase* prototype = NewStruct();
    KKObjectBase* object = NewStruct();
    KKObjectBase* inheritor = NewStruct();
    inheritor->m_pPrototype = prototype;
    object->AddReal("@@Dispose@@", 12, 0);
    prototype->AddReal("@@Dispose@@", 13, 0);
    RValue result = Number(1);

    // While the run state is 0 the result must become unset even though the object has the
    // property. The earlier content of result, the number 1, shows that it is really overwritten.
    g_RunState = 0;
    object->GetDisposeMethod(&result);
    EXPECT_EQ(result.kind, uint32_t(KIND_UNSET));

    g_RunState = 1;
    object->GetDisposeMethod(&result);
    EXPECT_EQ(result.kind, uint32_t(KIND_NUMBER));
    EXPECT_EQ(result.val, 12.0);
    inheritor->GetDisposeMethod(&result);
    EXPECT_EQ(result.kind, uint32_t(KIND_UNSET)) << "the prototype is not consulted";
    g_RunState = 0;
}

namespace {
// Returns the slot of the object it is called on, which differs between registered objects. A
// getter run with the prototype as self would therefore give a wrong number.
void ReadX(KKObjectBase* self, KKObjectBase*, RValue* result, int32_t, RValue**)
{
    RValue_Free(result);
    *result = Number(self->m_slot);
}
} // namespace

TEST_F(ObjectTest, NativeStructsShareOnePrototypeOfPropertyObjects)
{
    auto* container = new GCObjectContainer();
    g_pGlobalObjectContainer = container;
    const NativePropertyEntry table[] = {{"x", ReadX, nullptr}, {"y", nullptr, nullptr}};
    // Shared by both setup calls. The first finds it null and builds the prototype, and the second
    // reuses what the first stored, so a and b end up with the same one.
    KKObjectBase* cache = nullptr;
    KKObjectBase* a = NewStruct();
    KKObjectBase* b = NewStruct();
    KKObjectBase::SetupNativeStruct(a, &cache, "Native", "NativeProto", table, 2);
    KKObjectBase::SetupNativeStruct(b, &cache, "Native", "NativeProto", table, 2);

    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(a->m_pPrototype, cache);
    EXPECT_EQ(b->m_pPrototype, cache);
    EXPECT_STREQ(a->m_pClassName, "Native");
    EXPECT_STREQ(cache->m_pClassName, "NativeProto");
    EXPECT_EQ(a->m_pGetOwnProperty, JS_GetOwnPropertyDefault);
    EXPECT_EQ(a->m_pDefineOwnProperty, JS_DefineOwnPropertyDefault);
    EXPECT_EQ(cache->m_pGetOwnProperty, JS_GetOwnPropertyDefault);
    // The prototype must be in the global container's object set, which keeps it alive
    // independently of the structs that use it.
    EXPECT_TRUE(GCObjectSet_Contains(container->m_pObjects, cache));

    RValue* toString = cache->FindProperty("toString");
    ASSERT_NE(toString, nullptr);
    EXPECT_EQ(toString->flags, 6u);
    EXPECT_TRUE(JS_IsCallable(toString));

    RValue* x = cache->FindProperty("x");
    ASSERT_EQ(x->kind, uint32_t(KIND_OBJECT));
    EXPECT_EQ(x->pObj->m_objectKind, OBJECT_KIND_PROPERTY);
    EXPECT_EQ(x->flags, 0u);
    RValue* y = cache->FindProperty("y");
    ASSERT_EQ(y->kind, uint32_t(KIND_OBJECT)) << "a row without getter still gets a Property object";

    EXPECT_EQ(a->GetVarRef(Id("x"))->val, double(a->m_slot));
    EXPECT_EQ(b->GetVarRef(Id("x"))->val, double(b->m_slot));

    ErrorLog errors;
    // The Property object for y has no getter, so reading it raises an error. The log is created
    // just before, so it holds this one message.
    a->GetVarRef(Id("y"));
    ASSERT_EQ(ErrorLog::Texts().size(), 1u);
    EXPECT_EQ(ErrorLog::Texts()[0], "Unable to get property");

    // The global must not go on pointing at a container that belongs to this test.
    g_pGlobalObjectContainer = nullptr;
    Keep(container);
}

TEST_F(ObjectTest, PropertyObjectHoldsSelfGetterAndSetterAsPointers)
{
    int self = 0;
    // ReadX is passed as the setter only for its address; neither function is called here.
    KKObjectBase* property = CreatePropertyObject(&self, RecordingGetter, ReadX);
    Keep(property);
    EXPECT_EQ(property->m_objectKind, OBJECT_KIND_PROPERTY);
    EXPECT_STREQ(property->m_pClassName, "Property");
    // The inline count is 3 although no inline array exists. The pointers sit in the map under ids
    // 0, 1 and 2, in the order self, getter, setter.
    EXPECT_EQ(property->m_numInlineSlots, 3u);
    EXPECT_EQ(property->m_pInlineSlots, nullptr);
    EXPECT_EQ(property->m_pPrototype, g_pPropertyPrototype);
    const void* expected[] = {&self, reinterpret_cast<void*>(RecordingGetter), reinterpret_cast<void*>(ReadX)};
    for (int32_t id = 0; id < 3; ++id) {
        SCOPED_TRACE(id);
        RValue* cell = property->FindSlot(id);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->kind, uint32_t(KIND_PTR));
        EXPECT_EQ(cell->flags, 0u);
        EXPECT_EQ(cell->ptr, expected[id]);
    }
}

TEST_F(ObjectTest, MethodPrototypeHasAToStringAndIsKeptAlive)
{
    auto* container = new GCObjectContainer();
    g_pGlobalObjectContainer = container;
    KKObjectBase* prototype = CreateMethodPrototype();
    Keep(prototype);
    EXPECT_STREQ(prototype->m_pClassName, "[[Method]]");
    EXPECT_EQ(prototype->m_pPrototype, nullptr);
    EXPECT_EQ(prototype->m_pGetOwnProperty, JS_GetOwnPropertyDefault);
    RValue* toString = prototype->FindProperty("toString");
    ASSERT_TRUE(JS_IsCallable(toString));
    EXPECT_EQ(toString->flags, 6u);
    EXPECT_STREQ(toString->pObj->m_pClassName, "Function");
    EXPECT_TRUE(GCObjectSet_Contains(container->m_pObjects, prototype));
    g_pGlobalObjectContainer = nullptr;
    Keep(container);
}

TEST_F(ObjectTest, DrainingThePoolsDeletesPooledObjects)
{
    KKObjectBase* a = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    KKObjectBase* b = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_PROPERTY);
    a->AddReal("n", 1, 0);
    // Two different kinds fill two different pools, so draining has to walk the whole pool array
    // and not just the struct entry.
    KKObjectBase::FreeObject(a, true);
    KKObjectBase::FreeObject(b, true);
    KKObjectBase_DrainPools();
    for (KKObjectBase* head : g_ObjectFreePools)
        EXPECT_EQ(head, nullptr);
}

TEST_F(ObjectTest, DeletingARegisteredObjectEmptiesItsTableSlot)
{
    // Created with new, so the object has to be registered by hand. Deleting it bypasses the
    // pools, and the destructor has to clear the table entry or the collector would find a
    // dangling pointer there.
    auto* object = new KKObjectBase(0, KIND_UNSET);
    GC_RegisterObject(object);
    // Read before the delete, because the object's fields are gone afterwards.
    const int32_t slot = object->m_slot;
    ASSERT_GE(slot, 0);
    delete object;
    EXPECT_EQ(g_ObjectSlots.entries[slot], nullptr);
}

TEST_F(ObjectTest, ConstructorCodeMakesItsStaticObjectOnce)
{
    CCode code(0);
    KKObjectBase* statics = Keep(CCode_GetStaticObject(&code));
    EXPECT_EQ(code.staticObject, statics);
    EXPECT_STREQ(statics->m_pClassName, "[[Method]]");
    EXPECT_NE(FindOwnMethod(statics), nullptr) << "its toString";
    // The second call returns the object stored in code.staticObject instead of making another.
    EXPECT_EQ(CCode_GetStaticObject(&code), statics);
}
