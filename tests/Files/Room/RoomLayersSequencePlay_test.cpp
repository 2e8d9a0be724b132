/*
 * Checks the playback of sequence elements through the layer_sequence functions: how a step moves
 * the head, what the setters accept, and how pausing, finishing and restarting interact. The tests
 * build sequences with a helper, create elements from them, call Step and compare what the getters
 * answer with the fields of the sequence instance behind the element. The last tests cover
 * creation by index and by name, the release of the instance on destroy, and the error messages
 * for bad arguments.
 */
#include "Files/Code/Code_Function.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_GameSpeed.h"
#include "Files/Room/Room_LayersInternal.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_EvalNode.h"
#include "Files/TimeLine/Sequence_Instance.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "Files/TimeLine/Sequence_Playback.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/TimeLine/Sequence_Teardown.h"
#include "Files/TimeLine/Sequence_Track.h"
#include "Platform/MemoryManager.h"
#include "SequenceLayerRoomFixture.h"
#include "support/BuiltinHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Sequence elements in a layer room, each playing a sequence of a group track.
class SequencePlay : public SequenceLayerRoom {
protected:
    // Speed type 0 counts frames per second and type 1 frames per step, so at 60 steps a second a
    // speed of 30 moves the head by 0.5 with type 0 and by 30 with type 1. Loop mode 0 plays once,
    // 1 loops and 2 goes back and forth.
    CSequence* Sequence(const char* name, int32_t loopmode, float speed, int32_t speedType, float length)
    {
        CSequence* s = SequenceManager_CreateSequence(&g_SequenceManager);
        // The sequence gets its own copy of the name, as callers pass string literals that must
        // not be freed or changed.
        s->name = KKStrDup(name);
        s->loopmode = loopmode;
        s->playbackSpeed = speed;
        s->playbackSpeedType = speedType;
        s->length = length;
        s->AddTrack(Sequence_CreateTrack(SEQUENCE_TRACK_GROUP));
        return s;
    }

    double Create(const CSequence* sequence)
    {
        return Call("layer_sequence_create", {layer->m_id, 0, 0, sequence->index});
    }
};

// Heads past an end show the three modes. Playing once clamps: 2 - 4 gives -2, held at 0 and
// finished. Looping subtracts the length: 9.5 + 1 is 10.5, which becomes 0.5. Ping-pong reflects
// and turns round: 10.5 becomes 20 - 10.5 = 9.5 with direction -1, and at the other end 0.5 - 1 =
// -0.5 becomes 0.5 with direction 1.
TEST_F(SequencePlay, EachStepMovesTheHeadByTheLoopMode)
{
    // The three vectors run in parallel, with one entry per step. The number of heads decides how
    // many steps are made, so the other two must be at least as long.
    struct Case {
        const char* what;
        int32_t loopmode;
        float speed;
        int32_t speedType;
        float length, start, direction, speedScale;
        std::vector<float> heads;
        std::vector<float> directions;
        std::vector<bool> finished;
    } cases[] = {
        {"once, 30 per second at 60 frames", 0, 30, 0, 60, 59, 1, 1, {59.5f, 60, 60}, {1, 1, 1}, {false, true, true}},
        {"once backwards", 0, 4, 1, 60, 10, -1, 1, {6, 2, 0, 0}, {-1, -1, -1, -1}, {false, false, true, true}},
        {"loop", 1, 1, 1, 10, 9.5f, 1, 1, {0.5f, 1.5f}, {1, 1}, {false, false}},
        {"ping-pong at the end", 2, 1, 1, 10, 9.5f, 1, 1, {9.5f, 8.5f}, {-1, -1}, {false, false}},
        {"ping-pong at 0", 2, 1, 1, 10, 0.5f, -1, 1, {0.5f, 1.5f}, {1, 1}, {false, false}},
        {"one frame per step whatever the game speed",
         1,
         1,
         1,
         100,
         0,
         1,
         1,
         {1, 2, 3},
         {1, 1, 1},
         {false, false, false}},
        {"speed scale 0", 1, 30, 0, 60, 7, 1, 0, {7, 7}, {1, 1}, {false, false}},
        {"speed scale 2", 1, 30, 0, 60, 7, 1, 2, {8, 9}, {1, 1}, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double id = Create(Sequence(c.what, c.loopmode, c.speed, c.speedType, c.length));
        Call("layer_sequence_headpos", {id, c.start});
        Call("layer_sequence_headdir", {id, c.direction});
        // The scale multiplies the distance per step. At 30 frames per second a scale of 2 moves
        // the head from 7 to 8, and a scale of 0 keeps it at 7 without finishing or pausing it.
        Call("layer_sequence_speedscale", {id, c.speedScale});
        for (size_t i = 0; i < c.heads.size(); ++i) {
            SCOPED_TRACE(i);
            Step();
            EXPECT_FLOAT_EQ(Call("layer_sequence_get_headpos", {id}), c.heads[i]);
            EXPECT_EQ(Call("layer_sequence_get_headdir", {id}), c.directions[i]);
            EXPECT_EQ(Call("layer_sequence_is_finished", {id}), c.finished[i] ? 1 : 0);
        }
        ASSERT_NE(Instance(id)->activeTracks, nullptr) << "the tracks are evaluated";
        // The tracks are evaluated after the head has moved, so the node carries the new head.
        // This also holds for the step that finishes and the ones after it, where the head stays
        // at the end.
        EXPECT_FLOAT_EQ(Instance(id)->activeTracks->lastEvaluatedHead, c.heads.back());
        Call("layer_sequence_destroy", {id});
    }
}

TEST_F(SequencePlay, WrappedIsSetForTheStepThatWrapsOnly)
{
    const double id = Create(Sequence("loop", 1, 1, 1, 10));
    Call("layer_sequence_headpos", {id, 9.5});
    Step();
    EXPECT_TRUE(Instance(id)->wrapped);
    EXPECT_FLOAT_EQ(Instance(id)->previousHeadPosition, 9.5f);
    Step();
    EXPECT_FALSE(Instance(id)->wrapped);
}

// With a length of 60, a head of 1000 becomes 60 and -10 becomes 0, while 60 itself is allowed.
// Setting the previous head to the same value means that a jump does not look like a stretch that
// was played.
TEST_F(SequencePlay, HeadPositionIsClampedAndMovesBothHeads)
{
    const double id = Create(Sequence("s", 0, 30, 0, 60));
    struct Case {
        double set, expected;
    } cases[] = {{-10, 0}, {25.5, 25.5}, {60, 60}, {1000, 60}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        EXPECT_EQ(Call("layer_sequence_headpos", {id, c.set}), -1);
        EXPECT_EQ(Instance(id)->headPosition, c.expected);
        EXPECT_EQ(Instance(id)->previousHeadPosition, c.expected);
    }
}

TEST_F(SequencePlay, HeadDirectionTakesTheSignAndZeroKeepsIt)
{
    const double id = Create(Sequence("s", 0, 30, 0, 60));
    struct Case {
        double set, expected;
    } cases[] = {{-3, -1}, {0, -1}, {0.5, 1}, {0, 1}, {-0.25, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        Call("layer_sequence_headdir", {id, c.set});
        EXPECT_EQ(Call("layer_sequence_get_headdir", {id}), c.expected);
    }
    EXPECT_EQ(Call("layer_sequence_get_headdir", {12345}), 1) << "a missing element answers 1";
    EXPECT_EQ(Call("layer_sequence_get_headpos", {12345}), -1);
}

// A single step finishes the first two cases: 59.9 + 1 is clamped to 60 and 0.1 - 1 to 0. Play
// then starts from the opposite end, which is 0 going forwards but 59, the length less 1, going
// backwards. An unfinished instance just resumes at its head.
TEST_F(SequencePlay, PlayRestartsAFinishedInstanceFromTheEndItLeaves)
{
    struct Case {
        const char* what;
        double direction, start;
        bool finish;
        double expected;
    } cases[] = {
        {"finished forwards", 1, 59.9, true, 0},
        {"finished backwards", -1, 0.1, true, 59},
        {"not finished", 1, 30, false, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double id = Create(Sequence(c.what, 0, 1, 1, 60));
        Call("layer_sequence_headpos", {id, c.start});
        Call("layer_sequence_headdir", {id, c.direction});
        if (c.finish)
            Step();
        EXPECT_EQ(Call("layer_sequence_is_finished", {id}), c.finish ? 1 : 0);
        // Pausing a finished instance sets both states at once, so the play call below has to
        // clear both.
        Call("layer_sequence_pause", {id});
        EXPECT_EQ(Call("layer_sequence_is_paused", {id}), 1);
        Call("layer_sequence_play", {id});
        EXPECT_EQ(Call("layer_sequence_is_paused", {id}), 0);
        EXPECT_EQ(Call("layer_sequence_is_finished", {id}), 0);
        EXPECT_FLOAT_EQ(Call("layer_sequence_get_headpos", {id}), c.expected);
        EXPECT_FLOAT_EQ(Instance(id)->previousHeadPosition, c.expected);
        Call("layer_sequence_destroy", {id});
    }
}

TEST_F(SequencePlay, APausedInstanceStandsStillUntilItsElementIsMoved)
{
    const double id = Create(Sequence("s", 1, 1, 1, 60));
    Step();
    EXPECT_EQ(Call("layer_sequence_get_headpos", {id}), 1);
    Call("layer_sequence_pause", {id});
    Step();
    EXPECT_EQ(Call("layer_sequence_get_headpos", {id}), 1);
    TrackEvalNode* node = Instance(id)->activeTracks;
    ASSERT_NE(node, nullptr);
    // No head can be -1, since heads are kept within 0 and the length. The value therefore stays
    // until the tracks are evaluated again, which makes an evaluation visible even though the head
    // stands still.
    node->lastEvaluatedHead = -1; // seen again only when the element's move asks for it
    Step();
    EXPECT_EQ(node->lastEvaluatedHead, -1);
    // Moving the element sets its dirty flags, which make the next step evaluate a paused
    // instance. That step clears them again, so one move leads to one evaluation.
    Call("layer_sequence_x", {id, 40});
    EXPECT_NE(Element(id)->m_dirtyflags, 0u);
    Step();
    EXPECT_EQ(node->lastEvaluatedHead, 1) << "evaluated once at the unchanged head";
    EXPECT_EQ(Element(id)->m_dirtyflags, 0u);
    EXPECT_EQ(Call("layer_sequence_get_headpos", {id}), 1);
    Call("layer_sequence_play", {id});
    Step();
    EXPECT_EQ(Call("layer_sequence_get_headpos", {id}), 2);
}

// Two kinds of broken link are stepped together. One element has an instance whose sequence is
// destroyed after creation; the other has an index under which no instance is found. Neither may
// stop the update, and the getters answer -1 for both.
TEST_F(SequencePlay, ElementsWithoutAnInstanceOrSequenceAreSkipped)
{
    CSequence* gone = Sequence("gone", 1, 1, 1, 60);
    const double orphan = Create(gone);
    const double broken = Create(Sequence("kept", 1, 1, 1, 60));
    Element(broken)->m_instanceIndex = 99;
    SequenceManager_Destroy(&g_SequenceManager, gone);
    Step();
    // The instance without a sequence is still marked as prepared, but its head does not move and
    // no tracks are built for it.
    EXPECT_TRUE(Instance(orphan)->prepared);
    EXPECT_EQ(Instance(orphan)->headPosition, 0);
    EXPECT_EQ(Instance(orphan)->activeTracks, nullptr);
    EXPECT_EQ(Call("layer_sequence_get_length", {orphan}), -1);
    EXPECT_EQ(Call("layer_sequence_get_headpos", {broken}), -1);
    // Without a room there is nothing to update, and the call just has to return.
    SequenceManager_Update(&g_SequenceManager, nullptr);
}

// Two sequences of different length, 24 and 12, show which one each element got. The list of
// sequence elements in the room keeps the order of creation, and destroying one element removes
// its entry and its instance without touching the other.
TEST_F(SequencePlay, CreateNamesTheSequenceByObjectNameOrIndexAndDestroyReleasesTheInstance)
{
    CSequence* first = Sequence("first", 0, 30, 0, 12);
    CSequence* second = Sequence("second", 0, 30, 0, 24);
    const double byIndex = Call("layer_sequence_create", {layer->m_id, 3.5, 4.5, second->index});
    const double byName = Call("layer_sequence_create", {"Seq", 0, 0, "first"});
    EXPECT_EQ(Call("layer_sequence_get_x", {byIndex}), 3.5);
    EXPECT_EQ(Call("layer_sequence_get_length", {byIndex}), 24);
    EXPECT_EQ(Call("layer_sequence_get_length", {byName}), 12);
    EXPECT_EQ(room->m_sequenceElements, (std::vector<int32_t>{int32_t(byIndex), int32_t(byName)}));
    EXPECT_EQ(g_SequenceManager.instanceCount, 2);

    BuiltinCall sequence = CallBuiltin("layer_sequence_get_sequence", {byName});
    ASSERT_EQ(sequence.Kind(), KIND_OBJECT);
    EXPECT_EQ(sequence.result.pObj, first);
    BuiltinCall instance = CallBuiltin("layer_sequence_get_instance", {byName});
    ASSERT_EQ(instance.Kind(), KIND_OBJECT);
    EXPECT_EQ(instance.result.pObj, Instance(byName));
    EXPECT_EQ(Instance(byName)->elementID, int32_t(byName));

    Call("layer_sequence_destroy", {byIndex});
    EXPECT_EQ(room->m_sequenceElements, (std::vector<int32_t>{int32_t(byName)}));
    EXPECT_EQ(g_SequenceManager.instanceCount, 1);
    EXPECT_EQ(Call("layer_sequence_exists", {layer->m_id, byIndex}), 0);
}

// A failed creation reports exactly one error and returns -1. The missing layer is reported as
// such whatever the sequence argument, and an unknown name and an unknown index share one message.
// The texts are compared whole, including the line break that ends the sequence message.
TEST_F(SequencePlay, CreateReportsAMissingLayerOrSequence)
{
    Sequence("only", 0, 30, 0, 12);
    struct Case {
        BuiltinArg layerArg, sequenceArg;
        const char* error;
    } cases[] = {
        {"nowhere", 0, "layer_sequence_create() - could not find specified layer in current room"},
        {"Seq", "missing", "layer_sequence_create() - couldn't find specified sequence\n"},
        {"Seq", 7, "layer_sequence_create() - couldn't find specified sequence\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        BuiltinCall call = CallBuiltin("layer_sequence_create", {c.layerArg, 0, 0, c.sequenceArg});
        ASSERT_EQ(call.errors.size(), 1u);
        EXPECT_EQ(call.errors[0], c.error);
        EXPECT_EQ(call.Number(), -1);
    }
    // Nothing is left behind by the failed calls.
    EXPECT_EQ(g_SequenceManager.instanceCount, 0);
}

TEST_F(SequencePlay, AWrongArgumentCountIsAnErrorWithTheFunctionsMessage)
{
    const char* names[] = {
        "layer_sequence_create",      "layer_sequence_headpos",      "layer_sequence_headdir",
        "layer_sequence_speedscale",  "layer_sequence_pause",        "layer_sequence_play",
        "layer_sequence_get_headpos", "layer_sequence_get_headdir",  "layer_sequence_get_speedscale",
        "layer_sequence_get_length",  "layer_sequence_get_instance", "layer_sequence_get_sequence",
        "layer_sequence_is_finished", "layer_sequence_is_paused",
    };
    // None of the listed functions takes 5 arguments: creation takes 4, the setters 2 and the
    // others 1. One count thus is wrong for the whole list. The message is searched for, not
    // compared whole, so text around it does not matter.
    for (const char* name : names) {
        SCOPED_TRACE(name);
        BuiltinCall call = CallBuiltinWithCount(name, 5, std::vector<BuiltinArg>(5, BuiltinArg(0)));
        ASSERT_TRUE(call.called);
        ASSERT_EQ(call.errors.size(), 1u);
        EXPECT_NE(call.errors[0].find(std::string(name) + "() - wrong number of arguments"), std::string::npos);
    }
}
} // namespace
