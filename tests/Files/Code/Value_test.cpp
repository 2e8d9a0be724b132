/*
 * Tests how an RValue is named, released, copied and given a string, and how RValueCellPool hands
 * out 16-byte cells and takes them back. The value tests build a value by hand or through a
 * helper, run an operation, then read payload, flags, reference count or live block count to see
 * who still owns what. Tests that pass the write barrier or call KKObjectBase::Alloc run on the
 * collector fixture. The array owner is a global, so tests that set it put it back to 0. Each pool
 * test gets its own pool, so its page and free-byte counts start from nothing.
 */
#include "CodeTestSupport.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_ScriptRef.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_ValuePool.h"
#include "Files/Code/GC_ReleaseList.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace {
// A plain object that counts its destructions.
class CountingObject : public KKObjectBase {
public:
    CountingObject() : KKObjectBase(0, KIND_UNSET) {}
    ~CountingObject() override { ++s_destroyed; }
    // Shared by all instances and kept between tests, so a test must set it to 0 before it counts.
    static inline int s_destroyed = 0;
};

// Starts from undefined so that KKSetString finds no old payload to release. The result holds the
// only reference, which the caller has to give back.
RValue StringValue(const char* text)
{
    RValue v = Undefined();
    KKSetString(&v, text);
    return v;
}

class ValueTest : public CollectorTest {};
} // namespace

TEST(Value, OnlyStringsArraysAndObjectsAreReferenceKinds)
{
    for (uint32_t kind = 0; kind <= 15; ++kind) {
        SCOPED_TRACE(kind);
        const bool expected = kind == KIND_STRING || kind == KIND_ARRAY || kind == KIND_OBJECT;
        EXPECT_EQ(RValue_IsRefKind(kind), expected);
        // 0x5A000000 touches only the top byte, so KIND_STRING with it set must still count as a
        // reference kind.
        EXPECT_EQ(RValue_IsRefKind(kind | 0x5A000000u), expected) << "high bits of the kind word are ignored";
    }
    EXPECT_FALSE(RValue_IsRefKind(KIND_UNSET));
}

TEST(Value, KindNames)
{
    struct Case {
        uint32_t kind;
        const char* name;
    };
    // 16 and KIND_UNSET have no name of their own and fall back to "unknown". The last entry puts
    // bits in the top byte over KIND_INT64 and must still read "int64".
    const Case cases[] = {
        {KIND_NUMBER, "number"},
        {KIND_STRING, "string"},
        {KIND_ARRAY, "array"},
        {KIND_PTR, "ptr"},
        {KIND_VEC3, "vec3"},
        {KIND_UNDEFINED, "undefined"},
        {KIND_OBJECT, "struct"},
        {KIND_INT32, "int32"},
        {KIND_VEC4, "vec4"},
        {KIND_VEC44, "vec44"},
        {KIND_INT64, "int64"},
        {KIND_ACCESSOR, "accessor"},
        {KIND_NULL, "null"},
        {KIND_BOOL, "bool"},
        {KIND_ITERATOR, "iterator"},
        {KIND_REF, "ref"},
        {16, "unknown"},
        {KIND_UNSET, "unknown"},
        {0x07000000u | KIND_INT64, "int64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        RValue v;
        // The payload is zero for each kind, so the KIND_OBJECT case also checks that a null
        // object pointer is named "struct".
        v.v64 = 0;
        v.flags = 0;
        v.kind = c.kind;
        EXPECT_STREQ(RValue_KindName(&v), c.name);
    }
}

TEST_F(ValueTest, ObjectKindNameSaysMethodOnlyForMethodObjects)
{
    KKObjectBase* plain = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    auto* method = new CScriptRef(0, KIND_UNSET);
    RValue v = ObjectValue(plain);
    EXPECT_STREQ(RValue_KindName(&v), "struct");
    // The kind word is the same as before; only the object behind it differs, so "method" has to
    // come from the object.
    v = ObjectValue(method);
    EXPECT_STREQ(RValue_KindName(&v), "method");
    // Neither value was given the owning flag, so the test frees both objects itself.
    KKObjectBase::FreeObject(method, false);
    KKObjectBase::FreeObject(plain, false);
}

TEST(Value, ReleasingAnObjectValueDeletesTheObjectOnlyWhenItOwnsIt)
{
    CountingObject::s_destroyed = 0;
    auto* object = new CountingObject();
    RValue borrowed = ObjectValue(object);
    RValue_Free(&borrowed);
    EXPECT_EQ(CountingObject::s_destroyed, 0);
    EXPECT_EQ(borrowed.pObj, object);
    EXPECT_EQ(borrowed.kind, uint32_t(KIND_OBJECT));

    // The same object is wrapped again, now with the owning flag. This second release deletes it,
    // and the object pointer dangles afterwards.
    RValue owning = ObjectValue(object, RVALUE_FLAG_OWNS_OBJECT);
    RValue_Free(&owning);
    EXPECT_EQ(CountingObject::s_destroyed, 1);
}

TEST(Value, CopyOfAnOwningValueDoesNotOwn)
{
    CountingObject::s_destroyed = 0;
    RValue owning = ObjectValue(new CountingObject(), RVALUE_FLAG_OWNS_OBJECT | RVALUE_FLAG_WRITABLE);
    RValue copy = Undefined();
    RValue_Copy(&copy, &owning);
    // The copy loses the owning bit and keeps the rest: OWNS_OBJECT with WRITABLE becomes WRITABLE
    // alone. Were it kept, the two frees below would delete one object twice.
    EXPECT_EQ(copy.flags, RVALUE_FLAG_WRITABLE);
    RValue_Free(&copy);
    EXPECT_EQ(CountingObject::s_destroyed, 0);
    RValue_Free(&owning);
    EXPECT_EQ(CountingObject::s_destroyed, 1);
}

TEST(Value, ReleasingTheLastArrayReferenceKeepsTheArrayAndStampsItsOwner)
{
    // Differs from the 0 a new array starts with, so the stamp can be told apart.
    g_CurrentArrayOwner = 77;
    RefDynamicArrayOfRValue* array = CreateArray();
    ASSERT_EQ(array->GetOwner(), 0);
    RValue v;
    v.pArray = array;
    v.flags = 0;
    v.kind = KIND_ARRAY;
    RValue_Free(&v);
    // The count falls from 1 to 0, yet the array stays live. Releasing the value only drops the
    // count and stamps the owner, which is why the test ends with FreeObject.
    EXPECT_EQ(array->GetRefCount(), 0u);
    EXPECT_EQ(array->GetOwner(), 77);
    EXPECT_EQ(v.pArray, array) << "the payload is left as it was";
    EXPECT_TRUE(array->IsLive());
    g_CurrentArrayOwner = 0;
    KKObjectBase::FreeObject(array, false);
}

TEST(Value, ReleasingAStringWithANullRecordOnlyNullsThePayload)
{
    RValue v;
    v.pRefString = nullptr;
    // Non-zero, so a release that cleared the flags would be noticed.
    v.flags = 3;
    v.kind = KIND_STRING;
    RValue_Free(&v);
    EXPECT_EQ(v.pRefString, nullptr);
    EXPECT_EQ(v.kind, uint32_t(KIND_STRING));
    EXPECT_EQ(v.flags, 3u);
}

TEST(Value, ReleasingTheLastStringReferenceFreesTextAndRecord)
{
    const uint64_t blocks = LiveBlocks();
    RValue a = StringValue("hello");
    EXPECT_EQ(LiveBlocks(), blocks + 2) << "the record and its text";
    RValue b = Undefined();
    RValue_Copy(&b, &a);
    EXPECT_EQ(a.pRefString, b.pRefString);
    EXPECT_EQ(a.pRefString->m_refCount, 2u);
    // The count goes from 2 to 1: a forgets its pointer, but the text has to survive because b
    // shares the record.
    RValue_Free(&a);
    EXPECT_EQ(a.pRefString, nullptr);
    EXPECT_EQ(b.pRefString->m_refCount, 1u);
    EXPECT_STREQ(b.pRefString->m_pText, "hello");
    RValue_Free(&b);
    EXPECT_EQ(LiveBlocks(), blocks);
}

TEST(Value, SetStringWithANullTextMakesAnEmptyRecord)
{
    RValue v = Number(3);
    // Kind and flags both start with something to overwrite: the call must turn 7 into 0 as well
    // as change the kind.
    v.flags = 7;
    KKSetString(&v, nullptr);
    EXPECT_EQ(v.kind, uint32_t(KIND_STRING));
    EXPECT_EQ(v.flags, 0u);
    ASSERT_NE(v.pRefString, nullptr);
    EXPECT_EQ(v.pRefString->m_pText, nullptr);
    EXPECT_EQ(v.pRefString->m_length, 0u);
    EXPECT_EQ(v.pRefString->m_refCount, 1u);
    RValue_Free(&v);
}

TEST(Value, SetStringReplacesTheOldStringAndMayReuseItsText)
{
    const uint64_t blocks = LiveBlocks();
    RValue v = StringValue("abc");
    // The source text belongs to the record being replaced, so it must be taken before that record
    // is released, or freed memory would be read.
    KKSetString(&v, v.pRefString->m_pText);
    EXPECT_STREQ(v.pRefString->m_pText, "abc");
    EXPECT_EQ(v.pRefString->m_length, 3u);
    KKSetString(&v, "longer text");
    EXPECT_EQ(v.pRefString->m_length, 11u);
    RValue_SetUndefined(&v);
    EXPECT_EQ(v.kind, uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(v.v64, 0);
    EXPECT_EQ(LiveBlocks(), blocks);
}

TEST(Value, CopyOntoItselfKeepsTheLastStringReference)
{
    RValue v = StringValue("self");
    // The old and new payload are one record. Releasing the old one before counting the new one
    // would take the count from 1 to 0 and free the text in mid-copy.
    RValue_Copy(&v, &v);
    ASSERT_EQ(v.kind, uint32_t(KIND_STRING));
    EXPECT_EQ(v.pRefString->m_refCount, 1u);
    EXPECT_STREQ(v.pRefString->m_pText, "self");
    RValue_Free(&v);
}

TEST(Value, CopyOfAPlainKindCopiesKindFlagsAndPayloadAndReleasesTheOld)
{
    const uint64_t blocks = LiveBlocks();
    RValue dst = StringValue("old");
    RValue src;
    // Both 32-bit halves are non-zero and differ, so a copy that moved only one half would fail.
    src.v64 = int64_t(0x123456789ABCDEF0);
    src.flags = 5;
    src.kind = KIND_INT64;
    RValue_Copy(&dst, &src);
    EXPECT_EQ(dst.v64, src.v64);
    EXPECT_EQ(dst.flags, 5u);
    EXPECT_EQ(dst.kind, uint32_t(KIND_INT64));
    EXPECT_EQ(LiveBlocks(), blocks);
}

TEST_F(ValueTest, CopyOfAnArrayCountsStampsAndPassesTheBarrier)
{
    g_CurrentArrayOwner = 9;
    KKObjectBase* container = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    container->m_generation = 3;
    RefDynamicArrayOfRValue* array = CreateArray();
    RValue src;
    src.pArray = array;
    src.flags = 0;
    src.kind = KIND_ARRAY;
    RValue dst = Undefined();
    // dst is a local variable, so the barrier learns which object is being stored into from the
    // top of the context stack.
    PushContextStack(container);
    RValue_Copy(&dst, &src);
    PopContextStack(1);
    EXPECT_EQ(dst.pArray, array);
    EXPECT_EQ(array->GetRefCount(), 2u);
    EXPECT_EQ(array->GetOwner(), 9);
    EXPECT_TRUE(InGenerationSet(0, array)) << "a young array stored from an old container is remembered";
    // The container is in generation 3 and is entered in sets 1 and 2, while the array itself goes
    // into set 0.
    EXPECT_TRUE(InGenerationSet(1, container));
    EXPECT_TRUE(InGenerationSet(2, container));
    g_CurrentArrayOwner = 0;
    KKObjectBase::FreeObject(array, false);
    KKObjectBase::FreeObject(container, false);
}

TEST_F(ValueTest, CopyRefTakesTheReferenceButLeavesKindAndFlagsToTheCaller)
{
    RValue src = StringValue("ref");
    src.flags = 6;
    RValue dst = Number(1);
    // Afterwards dst holds a string pointer under the kind KIND_NUMBER. A caller must set the kind
    // itself, or a later RValue_Free would not give the reference back.
    RValue_CopyRef(&dst, &src);
    EXPECT_EQ(dst.pRefString, src.pRefString);
    EXPECT_EQ(dst.kind, uint32_t(KIND_NUMBER));
    EXPECT_EQ(dst.flags, 0u);
    EXPECT_EQ(src.pRefString->m_refCount, 2u);
    // Stands in for freeing dst, whose kind still says number: the count goes from 2 to 1, and the
    // next line takes the last reference.
    src.pRefString->Release();
    RValue_Free(&src);
}

namespace {
class CellPoolTest : public ::testing::Test {
protected:
    RValueCellPool pool;
};
} // namespace

TEST_F(CellPoolTest, FirstCellMakesAPageAndComesFromItsTop)
{
    RValue* first = pool.Alloc();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(pool.PageCount(), 1u);
    // A page holds 65535 cells, so with one handed out 65534 * 16 = 1048544 bytes remain.
    EXPECT_EQ(pool.FreeBytes(), 65534u * 16u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
    // Past the free-list link, a fresh cell still holds the page fill.
    unsigned char bytes[8];
    std::memcpy(bytes, reinterpret_cast<unsigned char*>(first) + 8, sizeof(bytes));
    for (unsigned char b : bytes)
        EXPECT_EQ(b, 0x78);
    RValue* second = pool.Alloc();
    // Cells are carved downwards, each new one 16 bytes below the one before.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(second), reinterpret_cast<uintptr_t>(first) - 16);
}

TEST_F(CellPoolTest, The65536thCellMakesTheSecondPage)
{
    for (uint32_t i = 0; i < RValueCellPool::kCellsPerPage; ++i)
        ASSERT_NE(pool.Alloc(), nullptr);
    EXPECT_EQ(pool.PageCount(), 1u);
    EXPECT_EQ(pool.FreeBytes(), 0u);
    // The page was used up exactly, with no free bytes left, so this request is the one that needs
    // another page.
    ASSERT_NE(pool.Alloc(), nullptr);
    EXPECT_EQ(pool.PageCount(), 2u);
}

TEST_F(CellPoolTest, RecycledCellsComeBackFirstAndCountAsFree)
{
    RValue* a = pool.Alloc();
    RValue* b = pool.Alloc();
    const uint64_t free = pool.FreeBytes();
    pool.Recycle(a, nullptr);
    pool.Recycle(b, nullptr);
    // Two cells of 16 bytes each. They come back last in, first out: b, then a.
    EXPECT_EQ(pool.FreeBytes(), free + 32);
    EXPECT_EQ(pool.Alloc(), b);
    EXPECT_EQ(pool.Alloc(), a);
    EXPECT_EQ(pool.FreeBytes(), free);
}

TEST_F(CellPoolTest, CellsOnAReleaseListWaitForTheSplice)
{
    GCReleaseList list;
    RValue* a = pool.Alloc();
    RValue* b = pool.Alloc();
    const uint64_t free = pool.FreeBytes();
    pool.Recycle(a, &list);
    pool.Recycle(b, &list);
    // The first cell put on the list stays the tail and later ones go in front, so the chain reads
    // b, a.
    EXPECT_EQ(list.cellTail, a);
    EXPECT_EQ(list.cellHead, b);
    EXPECT_EQ(pool.FreeBytes(), free + 32) << "counted when put on the chain";
    // The free count already includes a and b, but until the splice Alloc must take its cell from
    // elsewhere.
    RValue* fresh = pool.Alloc();
    EXPECT_NE(fresh, a);
    EXPECT_NE(fresh, b);
    // Puts the whole chain ahead of the pool's other free cells, head first.
    pool.SpliceChain(list.cellHead, list.cellTail);
    EXPECT_EQ(pool.Alloc(), b);
    EXPECT_EQ(pool.Alloc(), a);
}
