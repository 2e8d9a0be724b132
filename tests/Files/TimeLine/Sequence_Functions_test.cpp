// The sequence built-ins: making, finding and destroying sequences, their queries and setters with
// their argument checks, and the plain track queries.
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Resource_Family.h"
#include "Files/Function/Function_Resource_Sequence.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_Queries.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/TimeLine/Sequence_Track.h"
#include "SequenceTestSupport.h"
#include "Sequence_ScriptSupport.h"
#include "support/ExpectedResult.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Gives each test one asset, "seq_asset", made to look like a sequence from the IDE, and a
// function table filled with the sequence built-ins. Tests make further sequences through the
// built-ins themselves.
class SequenceFunctions : public SequenceGameTest {
protected:
    void SetUp() override
    {
        SequenceGameTest::SetUp();
        // The game version is a global, so it is saved here and put back in TearDown.
        m_savedMajor = g_GameMajorVersion;
        g_GameMajorVersion = 2;
        // Functions left over from elsewhere are dropped before the sequence built-ins are
        // registered.
        Function_Free();
        InitSequenceFunctions();
        m_asset = SequenceManager_CreateSequence(&g_SequenceManager);
        ASSERT_NE(m_asset, nullptr);
        m_asset->name = KKStrDup("seq_asset");
        // This flag is what makes sequence_destroy refuse the asset. A sequence from
        // sequence_create can be destroyed.
        m_asset->createdInIDE = true;
        m_asset->length = 30.0f;
        m_asset->loopmode = 1;
    }
    void TearDown() override
    {
        Function_Free();
        g_GameMajorVersion = m_savedMajor;
        SequenceGameTest::TearDown();
    }

    static CSequence* SequenceOf(const BuiltinCall& call)
    {
        // The kind is checked before the object pointer is read, because a number or string result
        // has no valid pObj. The cast then gives null for objects that are not sequences.
        return call.Kind() == KIND_OBJECT ? dynamic_cast<CSequence*>(call.result.pObj) : nullptr;
    }

    // Results arrive as doubles; going through an integer makes 3.0 read "3", which matches
    // std::to_string of a track id.
    static std::string ShowNumber(const RValue& item) { return std::to_string(static_cast<int64_t>(item.val)); }

    int32_t m_savedMajor = 0;
    CSequence* m_asset = nullptr;
};
} // namespace

TEST_F(SequenceFunctions, CreateGetAndDestroyAMadeSequence)
{
    const BuiltinCall made = CallBuiltin("sequence_create");
    CSequence* sequence = SequenceOf(made);
    ASSERT_NE(sequence, nullptr);
    EXPECT_TRUE(SequenceManager_Contains(sequence));
    // A sequence can be named by its index, by its struct or by its asset name, and all three lead
    // to the same object rather than a copy.
    EXPECT_EQ(SequenceOf(CallBuiltin("sequence_get", {sequence->index})), sequence);
    EXPECT_EQ(SequenceOf(CallBuiltin("sequence_get", {made.result})), sequence);
    EXPECT_EQ(SequenceOf(CallBuiltin("sequence_get", {"seq_asset"})), m_asset);
    ExpectResult(CallBuiltin("sequence_exists", {made.result}), Num(1));
    ExpectResult(CallBuiltin("sequence_exists", {sequence->index}), Num(1));

    const BuiltinCall destroyed = CallBuiltin("sequence_destroy", {made.result});
    EXPECT_TRUE(destroyed.errors.empty());
    // Destroying takes the sequence out of the manager. The script still holds the struct in
    // made.result, but both it and the index now count as not existing.
    EXPECT_FALSE(SequenceManager_Contains(sequence));
    ExpectResult(CallBuiltin("sequence_exists", {made.result}), Num(0));
    ExpectResult(CallBuiltin("sequence_exists", {sequence->index}), Num(0));
}

TEST_F(SequenceFunctions, RefusalsRaiseTheirErrors)
{
    // A real object of the wrong type: it gets past a check for object kind, so the built-ins have
    // to test the type of the object too.
    auto* keyframe = new Keyframe<CMomentEventKey*>();
    RValue keyframeValue = ObjectRef(keyframe);
    struct Case {
        const char* name;
        // The argument count is given apart from the arguments, so that a built-in's own count
        // check can be reached with too few or too many.
        int32_t argc;
        std::vector<BuiltinArg> args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"sequence_destroy", 1, {m_asset->index}, "sequence_destroy() - can't delete a sequence created in the IDE"},
        {"sequence_destroy", 1, {55}, "sequence_destroy() - specified sequence not valid"},
        {"sequence_destroy", 1, {keyframeValue}, "sequence_destroy() - specified sequence not valid"},
        {"sequence_destroy", 0, {}, "sequence_destroy() - requires a sequence ID or object"},
        {"sequence_exists", 2, {0, 0}, "sequence_exists() - requires a sequence ID or struct"},
        {"sequence_get", 0, {}, "sequence_get() - requires a sequence ID"},
        {"sequence_get", 1, {"nothing"}, "sequence_get() - specified sequence not valid"},
        {"sequence_get_name", 2, {0, 0}, "sequence_get_name() - wrong number of arguments"},
        {"sequence_get_length", 0, {}, "sequence_get_length() - wrong number of arguments"},
        {"sequence_get_fps", 0, {}, "sequence_get_fps() - wrong number of arguments"},
        {"sequence_get_loopmode", 0, {}, "sequence_get_loopmode() - wrong number of arguments"},
        {"sequence_name", 1, {0}, "sequence_name() - wrong number of arguments"},
        {"sequence_length", 1, {0}, "sequence_length() - wrong number of arguments"},
        {"sequence_fps", 3, {0, 1, 2}, "sequence_fps() - wrong number of arguments"},
        {"sequence_loopmode", 1, {0}, "sequence_loopmode() - wrong number of arguments"},
        {"sequence_get_tracks", 0, {}, "sequence_get_tracks() - wrong number of arguments"},
        {"sequence_get_objects", 0, {}, "sequence_get_objects() - wrong number of arguments"},
        {"sequence_track_get_name", 0, {}, "sequence_track_get_name() - wrong number of arguments"},
        {"sequence_track_get_type", 0, {}, "sequence_track_get_type() - wrong number of arguments"},
        {"sequence_track_get_numkeyframes", 0, {}, "sequence_track_get_numkeyframes() - wrong number of arguments"},
        {"sequence_track_get_tracks", 0, {}, "sequence_track_get_tracks() - wrong number of arguments"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(c.argc));
        const BuiltinCall call = CallBuiltinWithCount(c.name, c.argc, c.args);
        // Without this, a name missing from the function table would show up only as an absent
        // error message.
        ASSERT_TRUE(call.called);
        // Comparing the whole list means exactly one error: a refused call must stop and not go on
        // to report a second.
        EXPECT_EQ(call.errors, std::vector<std::string>{c.error});
    }
    // The refused destroy left the asset in place. The wrong-typed object, an error for
    // sequence_destroy, simply gets 0 from sequence_exists.
    EXPECT_TRUE(SequenceManager_Contains(m_asset));
    ExpectResult(CallBuiltin("sequence_exists", {keyframeValue}), Num(0));
    // Releases the value that ObjectRef made for the keyframe.
    RValue_Free(&keyframeValue);
}

TEST_F(SequenceFunctions, QueriesAnswerTheSettingsOrMinusOne)
{
    ExpectResult(CallBuiltin("sequence_get_name", {m_asset->index}), Str("seq_asset"));
    ExpectResult(CallBuiltin("sequence_get_length", {"seq_asset"}), Num(30));
    // The fixture sets length and loop mode but no speed, so this 30 is what a newly made sequence
    // starts with.
    ExpectResult(CallBuiltin("sequence_get_fps", {m_asset->index}), Num(30));
    ExpectResult(CallBuiltin("sequence_get_loopmode", {m_asset->index}), Num(1));
    const BuiltinCall unnamed = CallBuiltin("sequence_create");
    // A sequence that was given no name answers an empty string, which keeps it apart from the -1
    // of an unknown sequence.
    ExpectResult(CallBuiltin("sequence_get_name", {unnamed.result}), Str(""));
    for (const char* name : {"sequence_get_name", "sequence_get_length", "sequence_get_fps", "sequence_get_loopmode",
                             "sequence_get_tracks"})
        ExpectResult(CallBuiltin(name, {77}), Num(-1));
}

TEST_F(SequenceFunctions, SettersStoreWithTheirBounds)
{
    // Each row sets a value and reads it back through the getter. A speed of -5 becomes 0 while
    // 12.5 keeps its fraction; a length of 7.6 is cut to 7, not rounded to 8. Loop mode 9 is
    // stored as it is, so this setter has no upper bound at 2.
    struct Case {
        const char* setter;
        BuiltinArg value;
        const char* getter;
        double readBack;
    };
    const Case cases[] = {
        {"sequence_fps", -5, "sequence_get_fps", 0},          {"sequence_fps", 12.5, "sequence_get_fps", 12.5},
        {"sequence_length", 0, "sequence_get_length", 0},     {"sequence_length", -3, "sequence_get_length", 0},
        {"sequence_length", 12, "sequence_get_length", 12},   {"sequence_length", 7.6, "sequence_get_length", 7},
        {"sequence_loopmode", 9, "sequence_get_loopmode", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setter);
        EXPECT_TRUE(CallBuiltin(c.setter, {m_asset->index, c.value}).errors.empty());
        ExpectResult(CallBuiltin(c.getter, {m_asset->index}), Num(c.readBack));
    }
    CallBuiltin("sequence_name", {m_asset->index, "renamed"});
    EXPECT_STREQ(m_asset->name, "renamed");
    // Setting the name of an unknown sequence does nothing and raises no error, although a wrong
    // number of arguments does.
    EXPECT_TRUE(CallBuiltin("sequence_name", {99, "lost"}).errors.empty());
}

TEST_F(SequenceFunctions, TrackQueriesFindTracksByStructOrId)
{
    CSequenceBaseTrack* group = Sequence_CreateTrack(SEQUENCE_TRACK_GROUP);
    group->name = KKStrDup("group");
    CSequenceBaseTrack* inner = Sequence_CreateTrack(SEQUENCE_TRACK_REAL);
    // The inner track belongs to the group and not to the asset, so it must be missing from the
    // sequence's list and appear only in the group's.
    group->AddSubTrack(inner);
    CSequenceBaseTrack* graphic = Sequence_CreateTrack(SEQUENCE_TRACK_GRAPHIC);
    m_asset->AddTrack(group);
    m_asset->AddTrack(graphic);
    const int32_t groupId = static_cast<int32_t>(group->trackId);
    const int32_t graphicId = static_cast<int32_t>(graphic->trackId);

    // The track added last comes first: graphic was added after group, yet its id leads the list.
    // Scripts that depend on positions rely on this order.
    EXPECT_EQ(ArrayResultItems(CallBuiltin("sequence_get_tracks", {m_asset->index}), ShowNumber),
              (std::vector<std::string>{std::to_string(graphicId), std::to_string(groupId)}));
    ExpectResult(CallBuiltin("sequence_track_get_name", {groupId}), Str("group"));
    ExpectResult(CallBuiltin("sequence_track_get_name", {graphicId}), Str(""));
    RValue groupValue = ObjectRef(group);
    // The same query takes the track's struct here and its id below. Ids are found without naming
    // the sequence they belong to.
    ExpectResult(CallBuiltin("sequence_track_get_type", {groupValue}), Num(SEQUENCE_TRACK_GROUP));
    RValue_Free(&groupValue);
    ExpectResult(CallBuiltin("sequence_track_get_type", {graphicId}), Num(SEQUENCE_TRACK_GRAPHIC));
    ExpectResult(CallBuiltin("sequence_track_get_numkeyframes", {graphicId}), Num(0));
    EXPECT_EQ(ArrayResultItems(CallBuiltin("sequence_track_get_tracks", {groupId}), ShowNumber),
              std::vector<std::string>{std::to_string(inner->trackId)});
    // An id that names no track gives -1 for the name but 0 for the keyframe count and the track
    // list. A count of 0 therefore does not tell an empty track from an unknown one.
    ExpectResult(CallBuiltin("sequence_track_get_name", {-5}), Num(-1));
    ExpectResult(CallBuiltin("sequence_track_get_numkeyframes", {-5}), Num(0));
    ExpectResult(CallBuiltin("sequence_track_get_tracks", {-5}), Num(0));
}
