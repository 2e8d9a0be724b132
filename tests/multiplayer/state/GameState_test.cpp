// The rollback game state: the byte layout of values, round trips of shared and self-referencing
// values through a save and a load, the restore of the room's managed instances, the refusal of a
// broken state that changes nothing, preferences from another player, and the diff's lines.

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Internal.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_ScriptRef.h"
#include "Files/Code/Code_SlotNames.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/VM_Routines.h"
#include "Files/Function/Function_Game.h"
#include "Files/Object/Object_Class.h"
#include "Files/Room/Room_CreateInstance.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Iterator.h"
#include "Files/Object/Object_Rollback.h"
#include "Files/Object/Object_Targets.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Command_State.h"
#include "Files/TimeLine/AnimCurve_Class.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/Code/VM_Error.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_IdMap.h"
#include "Files/Room/Room_Class.h"
#include "multiplayer/Rollback_Deserialise.h"
#include "multiplayer/Rollback_Diff.h"
#include "multiplayer/Rollback_Players.h"
#include "multiplayer/Rollback_Restore.h"
#include "multiplayer/Rollback_Serialise.h"
#include "multiplayer/Rollback_State.h"
#include "support/InstanceGame.h"
#include "support/SavedBytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
// The load tests build a small two-object game, take its managed instances with Save, change the
// live ones, then feed the state back through Load and look at the instances again. A state
// travels as a pair: the record bytes, and an id table whose first word is the count, so both
// halves go together into a load. Rollback activity, the current frame, the error switches and the
// bytecode form are globals shared by the tests, so TearDown or the test itself puts them back.
// RecordState makes a record without a room, for the tests that compare bytes or run DiffOf.
struct SavedState {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> ids;
};

// Objects: 0 "Managed" (managed), 1 "Plain" (not managed); no events.
class GameState : public testing::Test {
protected:
    // Object indices follow the order of the list, so Make(0, x) gives an instance that a saved
    // state covers and Make(1, x) one that it leaves out. The bytecode form is remembered before
    // it is changed, because it outlives the fixture.
    void SetUp() override
    {
        game = std::make_unique<InstanceGame>();
        ObjectEntry managed = NamedObject("Managed", -1);
        managed.managed = true;
        game->objects = {managed, NamedObject("Plain", -1)};
        ASSERT_TRUE(game->Load());
        Create_Object_Lists();
        // Variable names are looked up as in a game of the newer bytecode form.
        m_newer = g_CodeTables.newerBytecode;
        g_CodeTables.newerBytecode = true;
    }
    // Rollback is switched off here rather than at the end of the tests that switch it on, since a
    // failed ASSERT leaves a test body early while TearDown still runs.
    void TearDown() override
    {
        Run_SetRollbackActive(false);
        g_CodeTables.newerBytecode = m_newer;
        game.reset();
        Object_FreeLists();
    }
    // The zeros are y and depth, so instances made this way share one depth. A test that cares
    // about order by depth calls Command_CreateInstanceDepth itself.
    CInstance* Make(int32_t object, float x) { return Command_CreateInstanceDepth(object, x, 0, 0); }

    // The ids come back as a table of the count followed by one id for each managed instance: two
    // managed instances give three words. The success check is an EXPECT, because an ASSERT can't
    // be used in a function that returns a value.
    static SavedState Save()
    {
        RollbackWriter out;
        SavedState saved;
        int32_t count = 0;
        std::string error;
        EXPECT_TRUE(Rollback_SerialiseInstances(out, &saved.ids, &count, &error)) << error;
        saved.bytes.assign(out.Data(), out.Data() + out.Size());
        return saved;
    }
    // The table's length is passed in bytes, hence the four per id. The frame matters where
    // destructions were deferred: it is compared with the frame at which each was asked for. Tests
    // without such instances leave it at 0.
    static bool Load(const SavedState& saved, std::string* error, int64_t frame = 0)
    {
        RollbackReader in(saved.bytes.data(), saved.bytes.size());
        return Rollback_LoadInstances(in, saved.ids.data(), saved.ids.size() * 4, frame, error);
    }
    // Gives the slot itself rather than its value. The tests ask for it again after a load instead
    // of keeping an earlier pointer, as a load may put something else in the slot.
    static RValue* Var(KKObjectBase* object, const char* name)
    {
        return object->FindSlot(Object_SlotIdForName(name, true));
    }

    std::unique_ptr<InstanceGame> game;
    bool m_newer = false;
};

// Two upper-case digits per byte in the order they were written, so a whole number shows its
// lowest byte first.
std::string Hex(const RollbackWriter& out)
{
    std::string text;
    for (size_t i = 0; i < out.Size(); i++) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02X", out.Data()[i]);
        text += byte;
    }
    return text;
}

// Pins the layout itself, which a round trip can't do: a change made alike to the writer and the
// reader would still load its own states, but not those written before.
TEST_F(GameState, ValueBytesOfTheExamples)
{
    RollbackSerialiseContext context;
    RollbackWriter out;
    RValue number{};
    number.kind = KIND_NUMBER;
    number.val = 1.5;
    // The two integers take four bytes each, and 100000, which is 0x186A0, comes out as A0860100.
    // The number after them takes a four-byte kind and an eight-byte double, so the text covers 4
    // + 4 + 4 + 8 = 20 bytes.
    out.Put<int32_t>(1);
    out.Put<int32_t>(100000);
    Rollback_SerialiseValue(context, out, nullptr, number, 0);
    EXPECT_EQ(Hex(out), "01000000A086010000000000000000000000F83F");

    RollbackWriter structBytes;
    RValue empty{};
    KKCreateStruct(&empty);
    // A struct without variables still costs 21 bytes, as its kind is followed by the fixed fields
    // that let later values refer back to it.
    Rollback_SerialiseValue(context, structBytes, nullptr, empty, 0);
    EXPECT_EQ(Hex(structBytes), "060000000000000000000000000000000000000000");
    RValue_Free(&empty);
}

// Identity has to survive as well as content. Two slots hold one array, a struct holds itself and
// an instance holds itself; a writer that followed every pointer would copy the array twice and
// never finish the struct.
TEST_F(GameState, SharedAndSelfReferencingValuesRoundTrip)
{
    CInstance* a = Make(0, 10);
    RValue array{};
    array.kind = KIND_ARRAY;
    array.pArray = CreateArray();
    *array.pArray->ItemForWrite(0) = RValue{{.val = 7.0}, 0, KIND_NUMBER};
    a->Add("first", &array, 0);
    a->Add("second", &array, 0);
    RValue self{};
    KKCreateStruct(&self);
    // The struct's own variable closes a cycle of length one, so the reader must know the struct
    // under its id before it reads the struct's variables.
    self.pObj->AddObject("me", self.pObj, 0);
    self.pObj->AddString("name", "loop", 0);
    a->Add("node", &self, 0);
    // A reference to a managed instance must lead back to the live instance, not to a new one; the
    // last check of this test compares the pointers.
    a->AddObject("owner", a, 0);
    RValue_Free(&array);
    RValue_Free(&self);

    SavedState saved = Save();
    // Overwritten so that a load that did nothing would fail the checks. "second" keeps the old
    // array on purpose: if the load skipped it, the two slots would no longer hold the same
    // pointer.
    a->AddReal("first", 0, 0);
    a->AddReal("node", 0, 0);
    a->m_x = 99;
    std::string error;
    ASSERT_TRUE(Load(saved, &error)) << error;

    EXPECT_EQ(a->m_x, 10.0f);
    RValue* first = Var(a, "first");
    RValue* second = Var(a, "second");
    ASSERT_EQ(RValue_Kind(*first), KIND_ARRAY);
    EXPECT_EQ(first->pArray, second->pArray); // one array again, not two copies
    EXPECT_EQ(first->pArray->GetItem(0)->val, 7.0);
    RValue* node = Var(a, "node");
    ASSERT_EQ(RValue_Kind(*node), KIND_OBJECT);
    RValue* me = Var(node->pObj, "me");
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(me->pObj, node->pObj);
    EXPECT_EQ(Var(a, "owner")->pObj, a);
}

// Methods and curves are objects of other kinds than plain structs, and each has content beyond
// its variables: the bound self of a method, the channels and points of a curve. The load must
// bring back the right kind along with that content.
TEST_F(GameState, MethodsBoundToThemselvesAndCurvesRoundTrip)
{
    CInstance* a = Make(0, 1);
    int32_t function = -1;
    ASSERT_TRUE(Function_Find("instance_exists", &function));
    RValue method{};
    ASSERT_TRUE(Internal_MakeMethod(&method, function));
    ASSERT_EQ(method.pObj->m_objectKind, OBJECT_KIND_METHOD);
    auto* script = static_cast<CScriptRef*>(method.pObj);
    // The method is bound to itself by writing the field directly, which makes a cycle that runs
    // through the bound self and not through a variable.
    script->m_boundSelf = RValue{{.pObj = method.pObj}, 0, KIND_OBJECT};
    a->Add("m", &method, 0);

    CAnimCurve* curve = AnimCurveManager_CreateCurve(&g_AnimCurveManager);
    ASSERT_NE(curve, nullptr);
    auto* channel = new CAnimCurveChannel();
    // The channel's type and the point's value are set to figures that are checked after the load,
    // one for each level of the nesting.
    channel->type = ANIMCURVE_SMOOTH;
    auto* point = new CCurvePoint();
    point->posx = 0.5f;
    point->value = 2.0f;
    channel->AddPoint(point);
    curve->AddChannel(channel);
    a->AddObject("curve", curve, 0);

    SavedState saved = Save();
    // Both slots are turned into numbers first, so the kinds checked below can only come from the
    // state.
    a->AddReal("m", 0, 0);
    a->AddReal("curve", 0, 0);
    std::string error;
    ASSERT_TRUE(Load(saved, &error)) << error;
    RValue* m = Var(a, "m");
    ASSERT_EQ(RValue_Kind(*m), KIND_OBJECT);
    ASSERT_EQ(m->pObj->m_objectKind, OBJECT_KIND_METHOD);
    EXPECT_EQ(static_cast<CScriptRef*>(m->pObj)->m_boundSelf.pObj, m->pObj);
    RValue* back = Var(a, "curve");
    ASSERT_EQ(back->pObj->m_objectKind, OBJECT_KIND_ANIMCURVE);
    auto* restored = static_cast<CAnimCurve*>(back->pObj);
    ASSERT_EQ(restored->channelCount, 1);
    EXPECT_EQ(restored->channels[0]->type, ANIMCURVE_SMOOTH);
    ASSERT_EQ(restored->channels[0]->pointCount, 1);
    EXPECT_EQ(restored->channels[0]->points[0]->value, 2.0f);
    RValue_Free(&method);
}

// Four instances cover the cases of one load: one kept, one whose destruction is pending and must
// be called off, one made after the save that must go, and one unmanaged that stays as it is.
TEST_F(GameState, RestoreDestroysLaterInstancesAndRevivesDeferredOnes)
{
    Run_SetRollbackActive(true);
    CInstance* kept = Make(0, 1);
    CInstance* doomed = Make(0, 2);
    CInstance* plain = Make(1, 3);
    SavedState saved = Save();
    ASSERT_EQ(saved.ids.size(), 3u); // the count and the two managed ids
    CInstance* later = Make(0, 4);
    // While rollback is active, this call only marks a managed instance as deferred, so the
    // instance and its id are still there when an earlier state asks for them.
    Instance_DestroyTarget(doomed, doomed, TARGET_SELF, true, false);
    ASSERT_NE(doomed->m_instanceFlags & INSTANCE_DESTROY_DEFERRED, 0u);
    plain->m_x = 30;

    std::string error;
    ASSERT_TRUE(Load(saved, &error)) << error;
    EXPECT_NE(later->m_instanceFlags & INSTANCE_DESTROYED, 0u);
    // The pending mark, the note that the destroy event is to run and the destroyed mark must all
    // be gone, or the revived instance would be destroyed later after all.
    EXPECT_EQ(doomed->m_instanceFlags &
                  (INSTANCE_DESTROY_DEFERRED | INSTANCE_DEFERRED_RUNS_DESTROY | INSTANCE_DESTROYED),
              0u);
    EXPECT_EQ(kept->m_instanceFlags & INSTANCE_DESTROYED, 0u);
    EXPECT_EQ(plain->m_x, 30.0f); // unmanaged instances are never touched
}

// Neither instance is in the saved state, yet they end differently, because the load compares the
// frame of each deferral with the frame it goes back to. With 4 loaded, the deferral at 6 lies
// ahead and is carried out, while the one at 2 lies behind and stays pending.
TEST_F(GameState, DestructionsDeferredAfterTheLoadedFrameAreCarriedOut)
{
    Run_SetRollbackActive(true);
    CInstance* early = Make(0, 1);
    // The current frame is set before each destruction, since that is the frame the deferral is
    // recorded with.
    Run_CurrentFrame = 2;
    Instance_DestroyTarget(early, early, TARGET_SELF, true, false); // deferred at frame 2
    Run_CurrentFrame = 4;
    SavedState saved = Save(); // the state of frame 4 holds neither
    CInstance* late = Make(0, 2);
    Run_CurrentFrame = 6;
    Instance_DestroyTarget(late, late, TARGET_SELF, true, false); // deferred at frame 6
    std::string error;
    ASSERT_TRUE(Load(saved, &error, 4)) << error;
    EXPECT_NE(late->m_instanceFlags & INSTANCE_DESTROYED, 0u);  // made after frame 4: gone now
    EXPECT_EQ(early->m_instanceFlags & INSTANCE_DESTROYED, 0u); // already gone at frame 4: stays deferred
    EXPECT_NE(early->m_instanceFlags & INSTANCE_DESTROY_DEFERRED, 0u);
    // The frame is a global that TearDown doesn't reset, so it goes back to 0 for the tests that
    // follow.
    Run_CurrentFrame = 0;
}

// A load must read and check the whole state before it touches an instance. The live values are
// changed after the save (x from 5 to 50, hp from 3 to 4), so even a partly applied state would
// show.
TEST_F(GameState, BrokenStatesChangeNothing)
{
    CInstance* a = Make(0, 5);
    a->AddReal("hp", 3, 0);
    a->AddString("tag", "saved", 0);
    SavedState saved = Save();
    a->m_x = 50;
    a->AddReal("hp", 4, 0);
    // Made after the save, so a good load would destroy it. That it survives each broken state
    // shows that destructions also wait until the reading has succeeded.
    CInstance* later = Make(0, 6);
    // Steps of 7 bytes make the cuts fall at differing places within the four-byte fields: 0, 7,
    // 14 and 21 leave remainders of 0, 3, 2 and 1. The longest cut tried is still at least two
    // bytes short of the whole.
    for (size_t cut = 0; cut + 1 < saved.bytes.size(); cut += 7) {
        SCOPED_TRACE(cut);
        SavedState broken = saved;
        broken.bytes.resize(cut);
        std::string error;
        EXPECT_FALSE(Load(broken, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(a->m_x, 50.0f);
        EXPECT_EQ(Var(a, "hp")->val, 4.0);
        EXPECT_EQ(later->m_instanceFlags & INSTANCE_DESTROYED, 0u);
    }
    // A back-reference to an id never met, and an unknown reference tag.
    SavedState forged = saved;
    // Ten bytes come off the end, the size of a four-byte kind and of "saved" with its closing
    // zero, and the loop below puts 17 others in their place. The start of the state stays valid,
    // so the refusal comes late in the reading.
    forged.bytes.resize(forged.bytes.size() - 4 - 6);
    for (uint8_t byte : {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 9, 0, 0, 0})
        forged.bytes.push_back(byte);
    std::string error;
    EXPECT_FALSE(Load(forged, &error));
    EXPECT_EQ(a->m_x, 50.0f);
    // A state naming an instance that no longer exists.
    SavedState ghost = saved;
    // Entry 0 of the table is the count, so entry 1 is the first id. The record bytes are left
    // whole, so it is the id alone that stops this load.
    ghost.ids[1] = 999999;
    EXPECT_FALSE(Load(ghost, &error));
    EXPECT_EQ(error, "Trying to resurrect an instance which has been deleted!");
}

// An id that finds no instance normally ends the load. With errors suppressed the error is still
// raised, but the load goes on and builds the instance anew from its record, under its old id.
TEST_F(GameState, WhileErrorsAreSuppressedADeletedInstanceIsBroughtBackFromItsRecord)
{
    Run_SetRollbackActive(true);
    CInstance* gone = Make(0, 7);
    gone->AddReal("hp", 3, 0);
    gone->m_y = 9;
    const int32_t id = gone->m_id;
    CInstance* sameDepth = Make(0, 1);
    SavedState saved = Save();
    // The last two arguments differ from those of the deferred destructions: here the instance is
    // destroyed at once even though rollback is active. Removing it from the room then makes its
    // id find nothing, which the next check makes sure of.
    Instance_DestroyTarget(gone, gone, TARGET_SELF, false, true);
    CRoom::RemoveDestroyedInstances(Run_CurrentRoom, false);
    ASSERT_EQ(Instance_FindByID(id), nullptr);
    // Shows that an instance that is still alive is restored in the same load: its x goes from 40
    // back to 1.
    sameDepth->m_x = 40;

    std::string error;
    // Cleared first, so that the flag seen after the load was raised by the load.
    g_ErrorFlag = false;
    g_ErrorsSuppressed = true;
    const bool loaded = Load(saved, &error);
    // Switched back before the first ASSERT, which would otherwise leave errors suppressed for
    // later tests when it fails.
    g_ErrorsSuppressed = false;
    ASSERT_TRUE(loaded) << error;
    EXPECT_TRUE(g_ErrorFlag) << "the error is still raised";
    g_ErrorFlag = false;

    auto* back = dynamic_cast<CInstance*>(Instance_FindByID(id));
    ASSERT_NE(back, nullptr);
    // The revived instance must be one of its own, not the remaining instance of the same object
    // and depth taken over for it.
    EXPECT_NE(back, sameDepth);
    EXPECT_EQ(back->m_x, 7.0f);
    EXPECT_EQ(back->m_y, 9.0f);
    EXPECT_EQ(Var(back, "hp")->val, 3.0);
    EXPECT_EQ(back->m_objectIndex, 0);
    EXPECT_EQ(back->m_pObject, Object_Data(0));
    EXPECT_EQ(back->m_instanceFlags & (INSTANCE_DESTROYED | INSTANCE_DESTROY_DEFERRED), 0u);
    EXPECT_EQ(sameDepth->m_x, 1.0f);
    // Its object's instances, and the room's active list in front of the instance of its depth.
    bool listed = false;
    for (auto* node = Object_Data(0)->m_instances.Head(); node != nullptr; node = node->next)
        listed = listed || node->value == back;
    EXPECT_TRUE(listed);
    // The revived instance has to be linked into the room's list as well as found by id, and it
    // comes ahead of the instance that shares its depth.
    EXPECT_EQ(back->m_pRoomNext, sameDepth);
    EXPECT_EQ(Run_CurrentRoom->m_pActiveHead, back);
}

// With depths -10, 0, 0 and 5 the revived instance has to be put in the middle of the list. Going
// to the head would place it before -10, and going to the tail would place it after 5.
TEST_F(GameState, ABroughtBackInstanceGoesInFrontOfItsOwnDepthOnly)
{
    Run_SetRollbackActive(true);
    CInstance* lower = Command_CreateInstanceDepth(0, 0, 0, -10);
    CInstance* gone = Command_CreateInstanceDepth(0, 1, 0, 0);
    const int32_t id = gone->m_id;
    CInstance* sameDepth = Command_CreateInstanceDepth(0, 2, 0, 0);
    CInstance* higher = Command_CreateInstanceDepth(0, 3, 0, 5);
    SavedState saved = Save();
    Instance_DestroyTarget(gone, gone, TARGET_SELF, false, true);
    CRoom::RemoveDestroyedInstances(Run_CurrentRoom, false);

    std::string error;
    g_ErrorsSuppressed = true;
    const bool loaded = Load(saved, &error);
    g_ErrorsSuppressed = false;
    g_ErrorFlag = false;
    ASSERT_TRUE(loaded) << error;
    auto* back = dynamic_cast<CInstance*>(Instance_FindByID(id));
    ASSERT_NE(back, nullptr);
    // The list stays in ascending depth, the instance ahead of the one other of depth 0.
    std::vector<CInstance*> order;
    // Walks the forward links only, so the tail and the count are checked separately below; an
    // insertion that forgot either would still give the right order here.
    for (CInstance* instance = Run_CurrentRoom->m_pActiveHead; instance != nullptr; instance = instance->m_pRoomNext)
        order.push_back(instance);
    EXPECT_EQ(order, (std::vector<CInstance*>{lower, back, sameDepth, higher}));
    EXPECT_EQ(Run_CurrentRoom->m_pActiveTail, higher);
    EXPECT_EQ(Run_CurrentRoom->m_activeCount, 4);
    EXPECT_EQ(back->m_sortDepth, 0.0f);
}

// Suppressed errors let a missing instance be rebuilt, but only if its record names an object that
// exists. The check has to come before any change, so the instance made after the save is still
// alive at the end.
TEST_F(GameState, ABroughtBackInstanceWhoseRecordNamesNoObjectIsRefusedBeforeAnythingChanges)
{
    Run_SetRollbackActive(true);
    CInstance* gone = Make(0, 7);
    const int32_t id = gone->m_id;
    Make(1, 1); // unmanaged: the state holds the one record
    SavedState saved = Save();
    ASSERT_EQ(saved.ids, (std::vector<uint32_t>{1, uint32_t(id)}));
    Instance_DestroyTarget(gone, gone, TARGET_SELF, false, true);
    CRoom::RemoveDestroyedInstances(Run_CurrentRoom, false);
    CInstance* later = Make(0, 5);
    // The record's object index, after the state's count and the flag word, names no object.
    ASSERT_EQ(Object_Data(77), nullptr);
    SavedState broken = saved;
    const int32_t bad = 77;
    // Offset 8 is the four bytes of the state's count plus the four of the flag word. With one
    // record in the state, this is the object index of the instance that was deleted.
    std::memcpy(&broken.bytes[8], &bad, 4);
    std::string error;
    g_ErrorsSuppressed = true;
    const bool loaded = Load(broken, &error);
    g_ErrorsSuppressed = false;
    g_ErrorFlag = false;
    EXPECT_FALSE(loaded);
    EXPECT_EQ(Instance_FindByID(id), nullptr);
    EXPECT_EQ(later->m_instanceFlags & INSTANCE_DESTROYED, 0u);
}

// A value inside a value is read by recursion, so depth costs stack. The reader must give up at a
// limit of its own instead of going down as far as the bytes tell it to.
TEST_F(GameState, DeepNestingIsRefusedNotFollowed)
{
    RollbackWriter out;
    // Each round opens a new array with its own id and a single item, and that item is the array
    // of the next round. A level takes 4 + 1 + 4 + 4 = 13 bytes, so 100000 levels fit in 1.3
    // million bytes.
    for (int32_t i = 0; i < 100000; i++) {
        out.Put<uint32_t>(KIND_ARRAY);
        out.Put<uint8_t>(REF_NEW);
        out.Put<int32_t>(i);
        out.Put<int32_t>(1);
    }
    // The innermost item, which makes the nesting complete: the depth is the reason for the
    // refusal, not a lack of bytes.
    out.Put<uint32_t>(KIND_UNDEFINED);
    RollbackDeserialiseContext context;
    RollbackReader in(out.Data(), out.Size());
    RValue slot{};
    EXPECT_FALSE(Rollback_DeserialiseValue(context, in, nullptr, nullptr, &slot));
    EXPECT_EQ(context.error, "values nested too deep");
}

// A pointer has a meaning only in the process that made it, so one that arrives in a preferences
// record becomes undefined, while the number beside it comes through unchanged.
TEST_F(GameState, PreferencesFromAnotherPlayerTakeNoPointer)
{
    RValue value{};
    KKCreateStruct(&value);
    RValue pointer{};
    pointer.kind = KIND_PTR;
    pointer.v64 = 0x1234;
    value.pObj->Add("p", &pointer, 0);
    value.pObj->AddReal("n", 2, 0);
    RollbackPrefsRecord record;
    ASSERT_TRUE(Rollback_SerialisePrefs(value, &record));
    RValue back{};
    Rollback_DeserialisePrefs(record, &back);
    ASSERT_EQ(RValue_Kind(back), KIND_OBJECT);
    EXPECT_EQ(RValue_Kind(*Var(back.pObj, "p")), KIND_UNDEFINED);
    EXPECT_EQ(Var(back.pObj, "n")->val, 2.0);
    record.length = 5; // cut short: nothing is made
    // A zeroed value is of KIND_NUMBER, so the undefined found below was put there by the call and
    // isn't just what the slot held before.
    RValue cut{};
    Rollback_DeserialisePrefs(record, &cut);
    EXPECT_EQ(RValue_Kind(cut), KIND_UNDEFINED);
    RValue_Free(&value);
    RValue_Free(&back);
}

// Gives the text that the diff prints. The diff writes to standard output, so the output is
// captured around the call.
std::string DiffOf(const SavedState& a, const SavedState& b)
{
    auto withFrame = [](const SavedState& s) {
        // The diff expects eight bytes of frame number ahead of the instances, which Save doesn't
        // write. Both sides get zeros, so the frames agree and each reported position is 8 more
        // than the offset in the saved bytes.
        std::vector<uint8_t> bytes(8, 0);
        bytes.insert(bytes.end(), s.bytes.begin(), s.bytes.end());
        return bytes;
    };
    std::vector<uint8_t> orig = withFrame(a), rollback = withFrame(b);
    // Flushed before the capture starts, so text still in the buffer isn't taken for the diff's,
    // and again after the call, so the end of the diff isn't missed.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    RollbackDiffContext context;
    Rollback_DiffStates(context, orig.data(), static_cast<int>(orig.size()), rollback.data(),
                        static_cast<int>(rollback.size()));
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// A detached instance with every built-in field of its record set, from `base` up, and a path
// and timeline; no variables.
void FillRecord(CInstance& i, int32_t base)
{
    // Only a base other than 0 sets the persistent flag and picks object 1, so two records with
    // different bases differ in the flag word and the object index too.
    i.m_instanceFlags = INSTANCE_MANAGED | INSTANCE_VISIBLE | INSTANCE_SOLID | (base != 0 ? INSTANCE_PERSISTENT : 0);
    i.m_objectIndex = base != 0 ? 1 : 0;
    // One counter runs through the fields, so neighbours get different values and a swapped pair
    // shows up. From base 0 the sprite, mask and layer get 1, 2 and 3, and the floats go on from
    // 4.5; base 100 gives 101, 102, 103 and 104.5.
    int32_t next = base;
    for (int32_t* field : {&i.m_spriteIndex, &i.m_maskIndex, &i.m_layer})
        *field = ++next;
    i.m_imageBlend = 0x00ABCDEFu + static_cast<uint32_t>(base);
    for (float* field : {&i.m_sequencePosition,
                         &i.m_sequencePositionPrevious,
                         &i.m_sequenceSpeedScale,
                         &i.m_imageIndex,
                         &i.m_imageSpeed,
                         &i.m_imageXScale,
                         &i.m_imageYScale,
                         &i.m_imageAngle,
                         &i.m_imageAlpha,
                         &i.m_depth,
                         &i.m_sortDepth,
                         &i.m_x,
                         &i.m_y,
                         &i.m_xStart,
                         &i.m_yStart,
                         &i.m_xPrevious,
                         &i.m_yPrevious,
                         &i.m_direction,
                         &i.m_speed,
                         &i.m_friction,
                         &i.m_gravityDirection,
                         &i.m_gravity,
                         &i.m_hspeed,
                         &i.m_vspeed,
                         &i.m_bboxLeft,
                         &i.m_bboxRight,
                         &i.m_bboxTop,
                         &i.m_bboxBottom,
                         &i.m_rememberedFrameCount})
        *field = static_cast<float>(++next) + 0.5f;
    // The 29 floats before this end at 32.5 for base 0, so the alarms run from 33 to 44 and the
    // path index after them is 45.
    for (int32_t& alarm : i.m_alarms)
        alarm = ++next;
    i.m_mouseOverState = static_cast<uint16_t>(base + 1);
    CPathAndTimeline* path = i.PathAndTimeline();
    for (int32_t* field : {&path->pathIndex, &path->pathEndAction, &path->timelineIndex})
        *field = ++next;
    // The quarter sets these apart from the floats above, which end in a half. Both fractions are
    // exact in a float, so the stored bytes and the printed text carry no rounding.
    for (float* field :
         {&path->pathPosition, &path->pathPositionPrevious, &path->pathSpeed, &path->pathScale, &path->pathOrientation,
          &path->pathStartX, &path->pathStartY, &path->timelinePrevious, &path->timelinePosition, &path->timelineSpeed})
        *field = static_cast<float>(++next) + 0.25f;
}

// A whole state of one such instance.
SavedState RecordState(int32_t base)
{
    // Made directly and not through the room, so no creation step alters the fields. It has to be
    // freed by hand once its bytes are written.
    auto* instance = new CInstance();
    FillRecord(*instance, base);
    RollbackSerialiseContext context;
    RollbackWriter out;
    // Rollback_SerialiseInstance writes a single record, so the count that leads a whole state is
    // put in front here. The id table stays empty, which is enough for comparing bytes and for the
    // diff.
    out.Put<int32_t>(1);
    Rollback_SerialiseInstance(context, out, instance);
    KKObjectBase::FreeObject(instance, false);
    SavedState state;
    state.bytes.assign(out.Data(), out.Data() + out.Size());
    return state;
}

TEST_F(GameState, InstanceRecordBytesStayAsStored)
{
    // The bytes the record has always had; peers and stored states rely on them.
    EXPECT_EQ(HexOf(RecordState(0).bytes),
              "01000000300020000000000001000000000090400000B0400000D0400000F04000000841000018410000284100003841"
              "00004841EFCDAB00020000000000584100006841000078410000844100008C410000944100009C410000A4410000AC41"
              "0000B4410000BC410000C4410000CC410000D4410000DC410000E4410000EC410000F4410000FC410000000021000000"
              "22000000230000002400000025000000260000002700000028000000290000002A0000002B0000002C00000001000000"
              "2D00000000004142000045420000494200004D42000051422E00000000005542000059422F00000000005D4200006142"
              "000065420300000001000000024200000000");
}

// Two equal states still print the header and a position, which is then the full length: the saved
// bytes plus the 8 of the frame. Two changed fields must each give a line of their own.
TEST_F(GameState, DiffNamesTheDifferingFieldsInDoublePrecision)
{
    CInstance* a = Make(0, 5);
    a->AddReal("speedy", 0.1, 0);
    SavedState first = Save();
    std::string same = DiffOf(first, first);
    EXPECT_EQ(same, "============= Diff =============\nDiff at byte position " +
                        std::to_string(first.bytes.size() + 8) + "\n=========== End Diff ===========\n");
    // Near 0.1 neighbouring floats lie about 7e-9 apart, so a step of 1e-12 is lost in a float but
    // not in a double. The line shows 0.100000 twice because six decimals can't show it either.
    a->AddReal("speedy", 0.1 + 1e-12, 0);
    a->m_y = 2;
    SavedState second = Save();
    std::string diff = DiffOf(first, second);
    EXPECT_NE(diff.find("Instance 0 (Managed) diff in i_y: 0.000000 2.000000\n"), std::string::npos) << diff;
    // 0.1 against 0.1 + 1e-12: equal as floats, reported in double precision.
    EXPECT_NE(diff.find("Instance 0 (Managed) diff in varMap.speedy: 0.100000 0.100000\n"), std::string::npos) << diff;
}

// The two records differ by 100 in the numbered fields, so a field the diff left out would be a
// missing line, and one read from the wrong place would show the number of another field.
TEST_F(GameState, DiffNamesEveryBuiltInFieldInRecordOrder)
{
    // The path positions are kept within 0 to 1 when read, so both copies hold 1 there.
    const std::string diff = DiffOf(RecordState(0), RecordState(100));
    // Position 12 is the 8 bytes of the frame plus the 4 of the count, which makes the flag word
    // the first difference. Its values lie 64 apart, the persistent flag, which also gets a line
    // of its own further down. The name in each line is that of the first state's object, index 0,
    // although the second record holds index 1.
    EXPECT_EQ(diff, "============= Diff =============\n"
                    "Diff at byte position 12\n"
                    "Instance 0 (Managed) diff in m_Instflags: 2097200 2097264\n"
                    "Instance 0 (Managed) diff in i_objectindex: 0 1\n"
                    "Instance 0 (Managed) diff in i_spriteindex: 1 101\n"
                    "Instance 0 (Managed) diff in i_sequencePos: 4.500000 104.500000\n"
                    "Instance 0 (Managed) diff in i_lastSequencePos: 5.500000 105.500000\n"
                    "Instance 0 (Managed) diff in i_sequenceDir: 6.500000 106.500000\n"
                    "Instance 0 (Managed) diff in i_imageindex: 7.500000 107.500000\n"
                    "Instance 0 (Managed) diff in i_imagespeed: 8.500000 108.500000\n"
                    "Instance 0 (Managed) diff in i_imagescalex: 9.500000 109.500000\n"
                    "Instance 0 (Managed) diff in i_imagescaley: 10.500000 110.500000\n"
                    "Instance 0 (Managed) diff in i_imageangle: 11.500000 111.500000\n"
                    "Instance 0 (Managed) diff in i_imagealpha: 12.500000 112.500000\n"
                    "Instance 0 (Managed) diff in i_imageblend: 11259375 11259475\n"
                    "Instance 0 (Managed) diff in i_maskindex: 2 102\n"
                    "Instance 0 (Managed) diff in i_depth: 13.500000 113.500000\n"
                    "Instance 0 (Managed) diff in i_currentdepth: 14.500000 114.500000\n"
                    "Instance 0 (Managed) diff in i_x: 15.500000 115.500000\n"
                    "Instance 0 (Managed) diff in i_y: 16.500000 116.500000\n"
                    "Instance 0 (Managed) diff in i_xstart: 17.500000 117.500000\n"
                    "Instance 0 (Managed) diff in i_ystart: 18.500000 118.500000\n"
                    "Instance 0 (Managed) diff in i_xprevious: 19.500000 119.500000\n"
                    "Instance 0 (Managed) diff in i_yprevious: 20.500000 120.500000\n"
                    "Instance 0 (Managed) diff in i_direction: 21.500000 121.500000\n"
                    "Instance 0 (Managed) diff in i_speed: 22.500000 122.500000\n"
                    "Instance 0 (Managed) diff in i_friction: 23.500000 123.500000\n"
                    "Instance 0 (Managed) diff in i_gravitydir: 24.500000 124.500000\n"
                    "Instance 0 (Managed) diff in i_gravity: 25.500000 125.500000\n"
                    "Instance 0 (Managed) diff in i_hspeed: 26.500000 126.500000\n"
                    "Instance 0 (Managed) diff in i_vspeed: 27.500000 127.500000\n"
                    "Instance 0 (Managed) diff in i_bbox.left: 28.500000 128.500000\n"
                    "Instance 0 (Managed) diff in i_bbox.right: 29.500000 129.500000\n"
                    "Instance 0 (Managed) diff in i_bbox.top: 30.500000 130.500000\n"
                    "Instance 0 (Managed) diff in i_bbox.bottom: 31.500000 131.500000\n"
                    "Instance 0 (Managed) diff in persistent: 0 1\n"
                    "Instance 0 (Managed) diff in timer[]: 33 133\n"
                    "Instance 0 (Managed) diff in timer[]: 34 134\n"
                    "Instance 0 (Managed) diff in timer[]: 35 135\n"
                    "Instance 0 (Managed) diff in timer[]: 36 136\n"
                    "Instance 0 (Managed) diff in timer[]: 37 137\n"
                    "Instance 0 (Managed) diff in timer[]: 38 138\n"
                    "Instance 0 (Managed) diff in timer[]: 39 139\n"
                    "Instance 0 (Managed) diff in timer[]: 40 140\n"
                    "Instance 0 (Managed) diff in timer[]: 41 141\n"
                    "Instance 0 (Managed) diff in timer[]: 42 142\n"
                    "Instance 0 (Managed) diff in timer[]: 43 143\n"
                    "Instance 0 (Managed) diff in timer[]: 44 144\n"
                    "Instance 0 (Managed) diff in pPath->i_pathindex: 45 145\n"
                    "Instance 0 (Managed) diff in pPath->i_pathspeed: 50.250000 150.250000\n"
                    "Instance 0 (Managed) diff in pPath->i_pathscale: 51.250000 151.250000\n"
                    "Instance 0 (Managed) diff in pPath->i_pathorientation: 52.250000 152.250000\n"
                    "Instance 0 (Managed) diff in pPath->i_pathend: 46 146\n"
                    "Instance 0 (Managed) diff in pPath->i_pathxstart: 53.250000 153.250000\n"
                    "Instance 0 (Managed) diff in pPath->i_pathystart: 54.250000 154.250000\n"
                    "Instance 0 (Managed) diff in pPath->i_timelineindex: 47 147\n"
                    "Instance 0 (Managed) diff in pPath->i_timelineprevposition: 55.250000 155.250000\n"
                    "Instance 0 (Managed) diff in pPath->i_timelineposition: 56.250000 156.250000\n"
                    "Instance 0 (Managed) diff in pPath->i_timelinespeed: 57.250000 157.250000\n"
                    "Instance 0 (Managed) diff in m_nLayerID: 3 103\n"
                    "Instance 0 (Managed) diff in m_nMouseOver: 1 101\n"
                    "Instance 0 (Managed) diff in i_lastImageNumber: 32.500000 132.500000\n"
                    "=========== End Diff ===========\n");
}
} // namespace
