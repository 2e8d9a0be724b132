// The makers of tracks, keyframes and key payloads: the class of each kind code, the stores of
// keyed tracks, and the refused codes.
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Resource_Family.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_ParameterTrack.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/TimeLine/Sequence_Track.h"
#include "SequenceTestSupport.h"
#include "Sequence_ScriptSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Runs each test with a major version of 2 and the sequence builtins registered, so CallBuiltin
// can look them up by name.
class SequenceNewFunctions : public SequenceGameTest {
protected:
    void SetUp() override
    {
        SequenceGameTest::SetUp();
        // Kept before it is overwritten: the version is a global, and without the restore in
        // TearDown later tests in the process would run as version 2.
        m_savedMajor = g_GameMajorVersion;
        g_GameMajorVersion = 2;
        Function_Free();
        InitSequenceNewFunctions();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: first the functions, then the version, and the base fixture
        // last.
        Function_Free();
        g_GameMajorVersion = m_savedMajor;
        SequenceGameTest::TearDown();
    }

    // Returns the made object as a T, or null. The kind is tested first because a refused call
    // yields the number -1, whose result holds no object pointer. The dynamic_cast also gives null
    // for an object of another class, so a single null check in a test covers both.
    template <typename T> static T* Made(const BuiltinCall& call)
    {
        return call.Kind() == KIND_OBJECT ? dynamic_cast<T*>(call.result.pObj) : nullptr;
    }

    int32_t m_savedMajor = 0;
};
} // namespace

TEST_F(SequenceNewFunctions, TracksOfKeyedKindsGetAnEmptyStoreOfTheirKeys)
{
    const BuiltinCall graphic = CallBuiltin("sequence_track_new", {SEQUENCE_TRACK_GRAPHIC});
    auto* track = Made<CSequenceGraphicTrack>(graphic);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->type, SEQUENCE_TRACK_GRAPHIC);
    EXPECT_STREQ(track->m_pClassName, "SequenceTrack");
    // An empty store and no store are different states: keyed kinds get a store with a count of 0,
    // while the group and clip mask tracks below return null.
    ASSERT_NE(track->Store(), nullptr);
    EXPECT_EQ(track->Store()->count, 0);

    auto* real = Made<CSequenceRealTrack>(CallBuiltin("sequence_track_new", {SEQUENCE_TRACK_REAL}));
    ASSERT_NE(real, nullptr);
    EXPECT_STREQ(real->m_pClassName, "SequenceRealTrack");
    // GetKeyframeStore does not reveal the key type, so the cast proves that the store was built
    // for real keys.
    EXPECT_NE(dynamic_cast<CKeyFrameStore<CRealTrackKey*>*>(real->GetKeyframeStore()), nullptr);
    EXPECT_EQ(real->ownedCurveCount, 0);

    auto* group = Made<CSequenceBaseTrack>(CallBuiltin("sequence_track_new", {SEQUENCE_TRACK_GROUP}));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetKeyframeStore(), nullptr);
    auto* clipMask = Made<CSequenceClipMaskTrack>(CallBuiltin("sequence_track_new", {SEQUENCE_TRACK_CLIPMASK}));
    ASSERT_NE(clipMask, nullptr);
    EXPECT_EQ(clipMask->GetKeyframeStore(), nullptr);
}

TEST_F(SequenceNewFunctions, AMadeTrackAndKeyframeGoIntoASequence)
{
    CSequence* sequence = SequenceManager_CreateSequence(&g_SequenceManager);
    const BuiltinCall track = CallBuiltin("sequence_track_new", {SEQUENCE_TRACK_GROUP});
    PropertyAccess tracks;
    // The write goes through the script property with an array of one, and lastTrack must then be
    // the very object that the builtin returned, not a copy.
    WriteProperty(tracks, sequence, "tracks", ObjectArray({track.result.pObj}));
    EXPECT_TRUE(tracks.errors.empty());
    EXPECT_EQ(sequence->lastTrack, track.result.pObj);

    // Code 16 makes a keyframe of moment events, as the cast on the next line requires.
    const BuiltinCall keyframe = CallBuiltin("sequence_keyframe_new", {16});
    auto* moment = Made<Keyframe<CMomentEventKey*>>(keyframe);
    ASSERT_NE(moment, nullptr);
    EXPECT_EQ(moment->frame, 0.0f);
    EXPECT_EQ(moment->length, 0.0f);
    EXPECT_FALSE(moment->stretch);
    EXPECT_FALSE(moment->disabled);
    // The channel container exists from the start but holds no payload, so code that fills the
    // keyframe need not create it.
    ASSERT_NE(moment->channels, nullptr);
    EXPECT_EQ(Keyframe_FirstPayload(moment), nullptr);
    PropertyAccess moments;
    WriteProperty(moments, sequence, "momentKeyframes", ObjectArray({moment}));
    EXPECT_TRUE(moments.errors.empty());
    ASSERT_EQ(sequence->momentKeyframes->count, 1);
    EXPECT_EQ(sequence->momentKeyframes->keyframes[0], moment);
}

TEST_F(SequenceNewFunctions, KeyPayloadsHaveTheirClassDefaults)
{
    auto* graphic = Made<CGraphicTrackKey>(CallBuiltin("sequence_keyframedata_new", {SEQUENCE_TRACK_GRAPHIC}));
    ASSERT_NE(graphic, nullptr);
    EXPECT_EQ(graphic->spriteIndex, -1);
    // Code 15 is valid for key data, though sequence_track_new refuses the same code in the test
    // below.
    auto* message = Made<CMessageEventKey>(CallBuiltin("sequence_keyframedata_new", {15}));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->eventCount, 0);
    EXPECT_NE(Made<CTextTrackKey>(CallBuiltin("sequence_keyframedata_new", {SEQUENCE_TRACK_TEXT})), nullptr);
}

// Covers two kinds of refusal: a code that the maker does not support, and an argument count other
// than one. Two arguments fail on the count, whatever their values. Each refusal must give exactly
// one error and the number -1 as its result.
TEST_F(SequenceNewFunctions, UnsupportedCodesAndCountsAreRefused)
{
    struct Case {
        const char* name;
        // Passed separately from args, so that the count the builtin sees is stated explicitly.
        int32_t argc;
        std::vector<BuiltinArg> args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"sequence_track_new", 1, {12}, "Unsupported track type"},
        {"sequence_track_new", 1, {15}, "Unsupported track type"},
        {"sequence_track_new", 1, {0}, "Unsupported track type"},
        {"sequence_track_new", 1, {18}, "Unsupported track type"},
        {"sequence_track_new", 0, {}, "sequencetrack_new() - requires a type parameter"},
        {"sequence_keyframe_new", 1, {9}, "Unsupported keyframe type"},
        {"sequence_keyframe_new", 1, {12}, "Unsupported keyframe type"},
        {"sequence_keyframe_new", 2, {1, 1}, "sequencekeyframe_new() - requires a type parameter"},
        {"sequence_keyframedata_new", 1, {0}, "Unsupported keyframe type"},
        {"sequence_keyframedata_new", 1, {8}, "Unsupported keyframe type"},
        {"sequence_keyframedata_new", 0, {}, "sequencekeyframedata_new() - requires a type parameter"},
    };
    for (const Case& c : cases) {
        // A case without arguments is traced as -1, the others by their argument count.
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.args.empty() ? -1 : c.argc));
        const BuiltinCall call = CallBuiltinWithCount(c.name, c.argc, c.args);
        EXPECT_EQ(call.errors, std::vector<std::string>{c.error});
        EXPECT_EQ(call.Number(), -1);
    }
}
