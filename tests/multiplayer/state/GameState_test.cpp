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
#include "Files/Object/Object_Commands.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Iterator.h"
#include "Files/Object/Object_Rollback.h"
#include "Files/Object/Object_Targets.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Command_State.h"
#include "Files/TimeLine/AnimCurve_Class.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "multiplayer/Rollback_Deserialise.h"
#include "multiplayer/Rollback_Diff.h"
#include "multiplayer/Rollback_Players.h"
#include "multiplayer/Rollback_Restore.h"
#include "multiplayer/Rollback_Serialise.h"
#include "multiplayer/Rollback_State.h"
#include "support/InstanceGame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {
struct SavedState {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> ids;
};

// Objects: 0 "Managed" (managed), 1 "Plain" (not managed); no events.
class GameState : public testing::Test {
protected:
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
    void TearDown() override
    {
        Run_SetRollbackActive(false);
        g_CodeTables.newerBytecode = m_newer;
        game.reset();
        Object_FreeLists();
    }
    CInstance* Make(int32_t object, float x) { return Command_CreateInstanceDepth(object, x, 0, 0); }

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
    static bool Load(const SavedState& saved, std::string* error, int64_t frame = 0)
    {
        RollbackReader in(saved.bytes.data(), saved.bytes.size());
        return Rollback_LoadInstances(in, saved.ids.data(), saved.ids.size() * 4, frame, error);
    }
    static RValue* Var(KKObjectBase* object, const char* name)
    {
        return object->FindSlot(Object_SlotIdForName(name, true));
    }

    std::unique_ptr<InstanceGame> game;
    bool m_newer = false;
};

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

TEST_F(GameState, ValueBytesOfTheExamples)
{
    RollbackSerialiseContext context;
    RollbackWriter out;
    RValue number{};
    number.kind = KIND_NUMBER;
    number.val = 1.5;
    out.Put<int32_t>(1);
    out.Put<int32_t>(100000);
    Rollback_SerialiseValue(context, out, nullptr, number, 0);
    EXPECT_EQ(Hex(out), "01000000A086010000000000000000000000F83F");

    RollbackWriter structBytes;
    RValue empty{};
    KKCreateStruct(&empty);
    Rollback_SerialiseValue(context, structBytes, nullptr, empty, 0);
    EXPECT_EQ(Hex(structBytes), "060000000000000000000000000000000000000000");
    RValue_Free(&empty);
}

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
    self.pObj->AddObject("me", self.pObj, 0);
    self.pObj->AddString("name", "loop", 0);
    a->Add("node", &self, 0);
    a->AddObject("owner", a, 0);
    RValue_Free(&array);
    RValue_Free(&self);

    SavedState saved = Save();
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

TEST_F(GameState, MethodsBoundToThemselvesAndCurvesRoundTrip)
{
    CInstance* a = Make(0, 1);
    int32_t function = -1;
    ASSERT_TRUE(Function_Find("instance_exists", &function));
    RValue method{};
    ASSERT_TRUE(Internal_MakeMethod(&method, function));
    ASSERT_EQ(method.pObj->m_objectKind, OBJECT_KIND_METHOD);
    auto* script = static_cast<CScriptRef*>(method.pObj);
    script->m_boundSelf = RValue{{.pObj = method.pObj}, 0, KIND_OBJECT};
    a->Add("m", &method, 0);

    CAnimCurve* curve = AnimCurveManager_CreateCurve(&g_AnimCurveManager);
    ASSERT_NE(curve, nullptr);
    auto* channel = new CAnimCurveChannel();
    channel->type = ANIMCURVE_SMOOTH;
    auto* point = new CCurvePoint();
    point->posx = 0.5f;
    point->value = 2.0f;
    channel->AddPoint(point);
    curve->AddChannel(channel);
    a->AddObject("curve", curve, 0);

    SavedState saved = Save();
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

TEST_F(GameState, RestoreDestroysLaterInstancesAndRevivesDeferredOnes)
{
    Run_SetRollbackActive(true);
    CInstance* kept = Make(0, 1);
    CInstance* doomed = Make(0, 2);
    CInstance* plain = Make(1, 3);
    SavedState saved = Save();
    ASSERT_EQ(saved.ids.size(), 3u); // the count and the two managed ids
    CInstance* later = Make(0, 4);
    Instance_DestroyTarget(doomed, doomed, TARGET_SELF, true, false);
    ASSERT_NE(doomed->m_instanceFlags & INSTANCE_DESTROY_DEFERRED, 0u);
    plain->m_x = 30;

    std::string error;
    ASSERT_TRUE(Load(saved, &error)) << error;
    EXPECT_NE(later->m_instanceFlags & INSTANCE_DESTROYED, 0u);
    EXPECT_EQ(doomed->m_instanceFlags &
                  (INSTANCE_DESTROY_DEFERRED | INSTANCE_DEFERRED_RUNS_DESTROY | INSTANCE_DESTROYED),
              0u);
    EXPECT_EQ(kept->m_instanceFlags & INSTANCE_DESTROYED, 0u);
    EXPECT_EQ(plain->m_x, 30.0f); // unmanaged instances are never touched
}

TEST_F(GameState, DestructionsDeferredAfterTheLoadedFrameAreCarriedOut)
{
    Run_SetRollbackActive(true);
    CInstance* early = Make(0, 1);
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
    Run_CurrentFrame = 0;
}

TEST_F(GameState, BrokenStatesChangeNothing)
{
    CInstance* a = Make(0, 5);
    a->AddReal("hp", 3, 0);
    a->AddString("tag", "saved", 0);
    SavedState saved = Save();
    a->m_x = 50;
    a->AddReal("hp", 4, 0);
    CInstance* later = Make(0, 6);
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
    forged.bytes.resize(forged.bytes.size() - 4 - 6);
    for (uint8_t byte : {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 9, 0, 0, 0})
        forged.bytes.push_back(byte);
    std::string error;
    EXPECT_FALSE(Load(forged, &error));
    EXPECT_EQ(a->m_x, 50.0f);
    // A state naming an instance that no longer exists.
    SavedState ghost = saved;
    ghost.ids[1] = 999999;
    EXPECT_FALSE(Load(ghost, &error));
    EXPECT_EQ(error, "Trying to resurrect an instance which has been deleted!");
}

TEST_F(GameState, DeepNestingIsRefusedNotFollowed)
{
    RollbackWriter out;
    for (int32_t i = 0; i < 100000; i++) {
        out.Put<uint32_t>(KIND_ARRAY);
        out.Put<uint8_t>(REF_NEW);
        out.Put<int32_t>(i);
        out.Put<int32_t>(1);
    }
    out.Put<uint32_t>(KIND_UNDEFINED);
    RollbackDeserialiseContext context;
    RollbackReader in(out.Data(), out.Size());
    RValue slot{};
    EXPECT_FALSE(Rollback_DeserialiseValue(context, in, nullptr, nullptr, &slot));
    EXPECT_EQ(context.error, "values nested too deep");
}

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
    RValue cut{};
    Rollback_DeserialisePrefs(record, &cut);
    EXPECT_EQ(RValue_Kind(cut), KIND_UNDEFINED);
    RValue_Free(&value);
    RValue_Free(&back);
}

std::string DiffOf(const SavedState& a, const SavedState& b)
{
    auto withFrame = [](const SavedState& s) {
        std::vector<uint8_t> bytes(8, 0);
        bytes.insert(bytes.end(), s.bytes.begin(), s.bytes.end());
        return bytes;
    };
    std::vector<uint8_t> orig = withFrame(a), rollback = withFrame(b);
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    RollbackDiffContext context;
    Rollback_DiffStates(context, orig.data(), static_cast<int>(orig.size()), rollback.data(),
                        static_cast<int>(rollback.size()));
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST_F(GameState, DiffNamesTheDifferingFieldsInDoublePrecision)
{
    CInstance* a = Make(0, 5);
    a->AddReal("speedy", 0.1, 0);
    SavedState first = Save();
    std::string same = DiffOf(first, first);
    EXPECT_EQ(same, "============= Diff =============\nDiff at byte position " +
                        std::to_string(first.bytes.size() + 8) + "\n=========== End Diff ===========\n");
    a->AddReal("speedy", 0.1 + 1e-12, 0);
    a->m_y = 2;
    SavedState second = Save();
    std::string diff = DiffOf(first, second);
    EXPECT_NE(diff.find("Instance 0 (Managed) diff in i_y: 0.000000 2.000000\n"), std::string::npos) << diff;
    // 0.1 against 0.1 + 1e-12: equal as floats, reported in double precision.
    EXPECT_NE(diff.find("Instance 0 (Managed) diff in varMap.speedy: 0.100000 0.100000\n"), std::string::npos) << diff;
}
} // namespace
