/*
 * Exercises the collector's special object kinds: weak references, the object container,
 * instances, and method or function objects. A typical test allocates objects, links them through
 * the runtime's own functions or by setting fields, then checks the fields, the property values or
 * the mark stack. Objects pass through Keep unless the test frees them itself, so a freed target
 * can be observed through a weak reference that outlives it. Some tests also set runtime globals,
 * and these are put back before the test ends because they would otherwise leak into later tests.
 */
#include "CodeTestSupport.h"

#include "Files/Code/Code_Element.h"
#include "Files/Code/Code_GameGlobals.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_ScriptRef.h"
#include "Files/Code/Code_SlotNames.h"
#include "Files/Code/Code_WeakRef.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Object/Object_Instance.h"

#include <cstdint>

namespace {
class ObjectKindsTest : public CollectorTest {
protected:
    // A weak reference to the target, made the way the script function makes one.
    CWeakRef* WeakRefTo(KKObjectBase* target)
    {
        // Both links are needed: SetTarget lets the reference find its target, and AddWeakRef puts
        // the reference in the target's own list, which CountIn searches. The target must not be
        // null. The result is not yet kept, so the caller has to Keep it or free it.
        auto* weakRef = new CWeakRef();
        weakRef->SetTarget(target);
        target->AddWeakRef(weakRef);
        return weakRef;
    }
    // Reads ref as a script variable through its slot id, so the result is the target or
    // undefined. FindProperty("ref") instead gives the stored property object.
    static RValue ReadRef(CWeakRef* weakRef) { return *weakRef->GetVarRef(Object_SlotIdForName("ref", false)); }
    // Counts matches instead of stopping at the first, so a double registration shows up as 2 and
    // a removed reference as 0.
    static int32_t CountIn(KKObjectBase* target, CWeakRef* weakRef)
    {
        int32_t n = 0;
        for (uint32_t i = 0; i < target->m_numWeakRefs; ++i)
            n += target->m_ppWeakRefs[i] == weakRef ? 1 : 0;
        return n;
    }
};
KKObjectBase* g_calledSelf = nullptr;

void RecordSelf(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue*)
{
    // The caller's result may still hold a counted value from an earlier call, so it is released
    // before being overwritten.
    RValue_Free(result);
    *result = Number(argc);
    g_calledSelf = reinterpret_cast<KKObjectBase*>(self);
}
} // namespace

TEST_F(ObjectKindsTest, WeakReferenceIsAnObjectWithARefProperty)
{
    KKObjectBase* target = Keep(KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT));
    CWeakRef* weakRef = Keep(WeakRefTo(target));
    EXPECT_EQ(weakRef->m_objectKind, OBJECT_KIND_WEAKREF);
    EXPECT_STREQ(weakRef->m_pClassName, "WeakRef");
    EXPECT_EQ(weakRef->m_pGetOwnProperty, JS_GetOwnPropertyDefault);
    EXPECT_GE(weakRef->m_slot, 0);
    // The stored value is a property object and not the target itself, which is why reading ref
    // can give a different answer once the target is gone.
    RValue* ref = weakRef->FindProperty("ref");
    ASSERT_EQ(ref->kind, uint32_t(KIND_OBJECT));
    EXPECT_EQ(ref->pObj->m_objectKind, OBJECT_KIND_PROPERTY);
    EXPECT_EQ(ref->flags, 0u);
}

TEST_F(ObjectKindsTest, LiveTargetIsReportedAndRegisteredOncePerCreation)
{
    KKObjectBase* target = Keep(KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT));
    CWeakRef* first = Keep(WeakRefTo(target));
    CWeakRef* second = Keep(WeakRefTo(target));
    for (CWeakRef* weakRef : {first, second}) {
        const RValue ref = ReadRef(weakRef);
        EXPECT_EQ(ref.kind, uint32_t(KIND_OBJECT));
        EXPECT_EQ(ref.pObj, target);
        EXPECT_EQ(ref.flags, 0u);
        EXPECT_EQ(CountIn(target, weakRef), 1);
    }
    // Together with a count of 1 for each reference, a total of 2 rules out stray entries in the
    // list.
    EXPECT_EQ(target->m_numWeakRefs, 2u);
}

TEST_F(ObjectKindsTest, RefReadsUndefinedOnceTheTargetIsFreed)
{
    // Not kept, because the test frees it below; the weak reference is kept and outlives it.
    KKObjectBase* target = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    CWeakRef* weakRef = Keep(WeakRefTo(target));
    KKObjectBase::FreeObject(target, false);
    EXPECT_EQ(weakRef->GetTarget(), nullptr);
    const RValue ref = ReadRef(weakRef);
    EXPECT_EQ(ref.kind, uint32_t(KIND_UNDEFINED));
    // The payload must be zero too, so no stale pointer hides behind the undefined kind.
    EXPECT_EQ(ref.v64, 0);
}

TEST_F(ObjectKindsTest, RefReadsUndefinedWhenTheTargetIsDeletedOutright)
{
    auto* target = new KKObjectBase(0, KIND_UNSET);
    CWeakRef* weakRef = Keep(WeakRefTo(target));
    // A plain delete bypasses FreeObject, so the references have to be cleared by destruction
    // itself.
    delete target;
    EXPECT_EQ(ReadRef(weakRef).kind, uint32_t(KIND_UNDEFINED));
}

TEST_F(ObjectKindsTest, FreeingAWeakReferenceLeavesTheOthersInPlace)
{
    KKObjectBase* target = Keep(KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT));
    CWeakRef* a = Keep(WeakRefTo(target));
    // The middle of three registrations is the one freed, so a removal that cut the list short or
    // overwrote a neighbour would lose a or c.
    CWeakRef* b = WeakRefTo(target);
    CWeakRef* c = Keep(WeakRefTo(target));
    KKObjectBase::FreeObject(b, false);
    EXPECT_EQ(target->m_numWeakRefs, 2u);
    EXPECT_EQ(CountIn(target, a), 1);
    EXPECT_EQ(CountIn(target, c), 1);
    EXPECT_EQ(ReadRef(c).pObj, target);
}

TEST_F(ObjectKindsTest, IndexingRefLikeAnArrayIsAnError)
{
    ErrorLog errors;
    KKObjectBase* target = Keep(KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT));
    CWeakRef* weakRef = Keep(WeakRefTo(target));
    RValue index;
    index.v64 = 3;
    index.flags = 0;
    index.kind = KIND_INT64;
    RValue* args[1] = {&index};
    // Starts as 5 so that any write by the failing getter would be noticed.
    RValue result = Number(5);
    // The getter is called directly because ReadRef has no way to pass an index.
    CWeakRef_GetRef(weakRef, weakRef, &result, 1, args);
    ASSERT_EQ(ErrorLog::Texts().size(), 1u);
    EXPECT_EQ(ErrorLog::Texts()[0], "trying to index a property which is not an array");
    EXPECT_EQ(result.kind, uint32_t(KIND_NUMBER)) << "the result is left unchanged";
    EXPECT_EQ(result.val, 5.0);
}

TEST_F(ObjectKindsTest, WeakRefSetUpOnAnyStructReportsNothingForANonWeakReference)
{
    KKObjectBase* object = Keep(KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT));
    object->m_flags |= OBJECT_FLAG_LIVE;
    // The object was allocated as a plain struct and so has no weak target to read; the ref getter
    // has to give undefined for it.
    WeakRef_SetupStruct(object);
    EXPECT_STREQ(object->m_pClassName, "WeakRef");
    const RValue ref = *object->GetVarRef(Object_SlotIdForName("ref", false));
    EXPECT_EQ(ref.kind, uint32_t(KIND_UNDEFINED));
}

TEST_F(ObjectKindsTest, ContainerShrinksWhenUnderAQuarterFullButNotBelowEight)
{
    auto* container = Keep(new GCObjectContainer());
    EXPECT_EQ(container->m_objectKind, OBJECT_KIND_CONTAINER);
    EXPECT_EQ(container->m_pObjects->Capacity(), 8);
    std::vector<KKObjectBase*> objects;
    for (int i = 0; i < 40; ++i) {
        objects.push_back(Keep(KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT)));
        GCObjectContainer_Add(container, objects.back());
    }
    EXPECT_EQ(container->m_pObjects->Capacity(), 128);
    // The table halves when a removal leaves it less than a quarter full. At capacity 128 a
    // quarter is 32, so 32 objects keep 128 while 31 drop it to 64; there 16 stay and 15 drop it
    // to 32. At 8 it stops, even when empty.
    struct Step {
        int remaining;
        int32_t capacity;
    };
    // Capacity after removing down to `remaining` objects.
    const Step steps[] = {{32, 128}, {31, 64}, {16, 64}, {15, 32}, {8, 32}, {7, 16}, {4, 16}, {3, 8}, {0, 8}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.remaining);
        // Objects are only ever removed here, so the steps must be listed in falling order of
        // remaining.
        while (static_cast<int>(objects.size()) > step.remaining) {
            GCObjectContainer_Remove(container, objects.back());
            objects.pop_back();
        }
        EXPECT_EQ(container->m_pObjects->Capacity(), step.capacity);
        EXPECT_EQ(container->m_pObjects->Count(), step.remaining);
        // The count alone would not reveal an entry lost while shrinking, so each survivor is
        // looked up.
        for (KKObjectBase* object : objects)
            EXPECT_TRUE(GCObjectSet_Contains(container->m_pObjects, object));
    }
}

TEST_F(ObjectKindsTest, GlobalReferencesGoToTheGlobalContainerWhenThereIsOne)
{
    KKObjectBase* object = Keep(KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT));
    // No container is set yet, so both calls must cope with having none.
    AddGlobalObjectReference(object);
    RemoveGlobalObjectReference(object);
    auto* container = Keep(new GCObjectContainer());
    g_pGlobalObjectContainer = container;
    // Puts the container in a later generation than the new object, so storing the object must
    // record it in generation set 0.
    container->m_generation = 4;
    AddGlobalObjectReference(object);
    EXPECT_TRUE(GCObjectSet_Contains(container->m_pObjects, object));
    EXPECT_TRUE(InGenerationSet(0, object)) << "the store passed the barrier";
    RemoveGlobalObjectReference(object);
    EXPECT_FALSE(GCObjectSet_Contains(container->m_pObjects, object));
    // The container belongs to this test, so the global must not keep pointing at it afterwards.
    g_pGlobalObjectContainer = nullptr;
}

TEST_F(ObjectKindsTest, ContainerMarkPushesItsObjects)
{
    auto* container = Keep(new GCObjectContainer());
    KKObjectBase* a = Keep(KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT));
    KKObjectBase* b = Keep(KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT));
    GCObjectContainer_Add(container, a);
    GCObjectContainer_Add(container, b);
    // Mark puts the children on the mark stack, which is where the checks look for them.
    EXPECT_TRUE(container->Mark(nullptr, 0));
    EXPECT_TRUE(OnMarkStack(a));
    EXPECT_TRUE(OnMarkStack(b));
}

TEST_F(ObjectKindsTest, EveryInstanceSharesTheInstancePrototype)
{
    auto* first = Keep(new CInstance());
    auto* second = Keep(new CInstance());
    EXPECT_EQ(first->m_objectKind, OBJECT_KIND_INSTANCE);
    EXPECT_GE(first->m_slot, 0);
    ASSERT_NE(first->m_pPrototype, nullptr);
    EXPECT_EQ(first->m_pPrototype, second->m_pPrototype);
    EXPECT_EQ(first->m_pPrototype, CInstance_GetPrototype());
    EXPECT_STREQ(first->m_pPrototype->m_pClassName, "[[Instance]]");
    EXPECT_NE(FindOwnMethod(first->m_pPrototype), nullptr) << "its toString";
}

TEST_F(ObjectKindsTest, InstanceDeclaresTheLocalsSlotCountWithoutStorage)
{
    // The count is read while the instance is constructed, so it is set just around that and reset
    // before the checks.
    g_LocalsSlotCount = 12;
    auto* instance = Keep(new CInstance());
    g_LocalsSlotCount = 0;
    EXPECT_EQ(instance->m_numInlineSlots, 12u);
    // A slot count of 12 does not mean there are slots: code must check this pointer before
    // indexing by m_numInlineSlots.
    EXPECT_EQ(instance->m_pInlineSlots, nullptr);
    EXPECT_EQ(instance->m_defaultKind, uint32_t(KIND_UNSET));
    instance->AddReal("score", 10, 0);
    EXPECT_EQ(instance->FindProperty("score")->val, 10.0);
}

TEST_F(ObjectKindsTest, InstanceMarkPushesItsSequenceObject)
{
    auto* instance = Keep(new CInstance());
    KKObjectBase* sequence = Keep(KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT));
    instance->m_pSequenceObject = sequence;
    EXPECT_TRUE(instance->Mark(nullptr, 0));
    EXPECT_TRUE(OnMarkStack(sequence));
    // The prototype has to be pushed along with the instance's own sequence object.
    EXPECT_TRUE(OnMarkStack(instance->m_pPrototype));
}

TEST_F(ObjectKindsTest, MethodObjectStartsUnboundWithTheMethodPrototype)
{
    auto* method = Keep(new CScriptRef(0, KIND_UNSET));
    EXPECT_EQ(method->m_objectKind, OBJECT_KIND_METHOD);
    EXPECT_EQ(method->m_capturedValue.kind, uint32_t(KIND_UNSET));
    EXPECT_EQ(method->m_boundSelf.kind, uint32_t(KIND_UNSET));
    EXPECT_EQ(method->m_pCode, nullptr);
    EXPECT_EQ(method->m_pNativeFunction, nullptr);
    EXPECT_EQ(method->m_pPrototype, GetScriptRefPrototype());
    EXPECT_STREQ(GetScriptRefPrototype()->m_pClassName, "[[Method]]");
    const RValue* toString = FindOwnMethod(GetScriptRefPrototype());
    // Has to stop the test on failure, since toString is dereferenced below.
    ASSERT_NE(toString, nullptr);
    EXPECT_EQ(toString->flags, 6u);

    method->m_pName = "jump";
    RValue text = Undefined();
    // Calls the native function behind toString directly, with the method object passed as self;
    // the cast only satisfies the signature. The name "jump" gives "function jump".
    static_cast<CScriptRef*>(toString->pObj)
        ->m_pNativeFunction(&text, reinterpret_cast<CInstance*>(method), nullptr, 0, nullptr);
    EXPECT_STREQ(text.pRefString->m_pText, "function jump");
    // The text is a counted string owned by this local, so it is released here.
    RValue_Free(&text);
}

TEST_F(ObjectKindsTest, FunctionObjectHasItsLength)
{
    // The 2 passed here is what the length property reports.
    CScriptRef* function = Keep(JS_CreateFunctionObject(CScriptRef_ToText, 2, true));
    EXPECT_STREQ(function->m_pClassName, "Function");
    EXPECT_EQ(function->FindProperty("length")->val, 2.0);
    EXPECT_NE(function->m_pConstructHandler, nullptr);
    EXPECT_EQ(function->m_pPrototype, GetScriptRefPrototype()) << "no function prototype is set";
}

TEST_F(ObjectKindsTest, MethodMarkFollowsCapturedValueBoundSelfAndStaticPrototype)
{
    auto* method = Keep(new CScriptRef(0, KIND_UNSET));
    KKObjectBase* scope = Keep(KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT));
    KKObjectBase* self = Keep(KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT));
    KKObjectBase* statics = Keep(KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT));
    // The three links get separate objects, so a link that Mark skipped would show up as its own
    // failure. An object reachable only through a skipped link could be collected while still in
    // use.
    method->m_capturedValue = ObjectValue(scope);
    method->m_boundSelf = ObjectValue(self);
    method->m_pStaticPrototype = statics;
    EXPECT_TRUE(method->Mark(nullptr, 0));
    EXPECT_TRUE(OnMarkStack(scope));
    EXPECT_TRUE(OnMarkStack(self));
    EXPECT_TRUE(OnMarkStack(statics));
    EXPECT_TRUE(OnMarkStack(method->m_pPrototype));
}

TEST_F(ObjectKindsTest, MethodCallRunsWithTheBoundSelf)
{
    CScriptRef* function = Keep(JS_CreateFunctionObject(RecordSelf, 0, false));
    KKObjectBase* caller = Keep(KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT));
    KKObjectBase* bound = Keep(KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT));
    RValue method = ObjectValue(function);
    RValue result = Undefined();
    // Returns 0 when the call was made. With m_boundSelf unset, the function runs with the caller
    // as self.
    EXPECT_EQ(JS_CallMethodValue(caller, &result, &method, 0, nullptr), 0);
    EXPECT_EQ(g_calledSelf, caller);
    // Once a self is bound it wins over the caller, although the same caller is passed again.
    function->m_boundSelf = ObjectValue(bound);
    JS_CallMethodValue(caller, &result, &method, 0, nullptr);
    EXPECT_EQ(g_calledSelf, bound);
    RValue notAMethod = Number(1);
    // A value that is not a method, here the number 1, is reported by returning 1.
    EXPECT_EQ(JS_CallMethodValue(caller, &result, &notAMethod, 0, nullptr), 1);
}
