/*
 * Evaluates whole sequences at chosen heads and checks the tree of nodes this leaves on the
 * instance. Each evaluation walks the tracks from the last one added to the first, fills or reuses
 * one node per visible track, and lets parameter sub-tracks write their values into the node of
 * their parent. Most tests use parameter tracks with fixed values, so the results depend on the
 * walk and not on keyframes. The remaining ones cover nested sequences, image speed and the
 * binding of event functions before play.
 */
#include "Files/Code/Code_Function.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_EvalNode.h"
#include "Files/TimeLine/Sequence_EvalStack.h"
#include "Files/TimeLine/Sequence_Evaluate.h"
#include "Files/TimeLine/Sequence_Instance.h"
#include "Files/TimeLine/Sequence_ParameterTrack.h"
#include "Files/TimeLine/Sequence_Parameters.h"
#include "Files/TimeLine/Sequence_Playback.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Platform/Matrix.h"
#include "SequenceTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
// A parameter track that gives fixed channel values at every head (a colour track gives one
// packed colour), so that evaluation is seen apart from baking.
class FixedParameterTrack : public CSequenceParameterTrack {
public:
    // Type and subtype are what evaluation goes by: the kind of track, and the parameter its
    // values are meant for.
    FixedParameterTrack(int32_t trackType, int32_t parameter, std::vector<float> channelValues)
        : values(std::move(channelValues))
    {
        type = trackType;
        subType = parameter;
    }
    bool GetValue(int32_t channel, float, float, float* out) override
    {
        if (type == SEQUENCE_TRACK_COLOUR) {
            // The packed colour travels through the float output as raw bits. Copying bytes keeps
            // them exact, where an assignment would convert the number. The channel is ignored for
            // colours.
            std::memcpy(out, &colour, sizeof(colour));
            return true;
        }
        // A real track answers only for channels it has a value for; otherwise it reports false
        // and leaves the output alone.
        if (channel < 0 || channel >= static_cast<int32_t>(values.size()))
            return false;
        *out = values[size_t(channel)];
        return true;
    }
    // There are no keyframes behind the values, so nothing is baked and the store never reports a
    // change.
    void BakeChannel(int32_t, float) override {}
    bool IsKeyframeStoreChangedSince(int32_t) override { return false; }
    int32_t GetKeyframeStoreSerial() override { return -1; }

    std::vector<float> values;
    uint32_t colour = 0xFFFFFFFFu;
};

FixedParameterTrack* Real(int32_t parameter, std::vector<float> values)
{
    return new FixedParameterTrack(SEQUENCE_TRACK_REAL, parameter, std::move(values));
}

FixedParameterTrack* Colour(int32_t parameter, uint32_t colour)
{
    auto* track = new FixedParameterTrack(SEQUENCE_TRACK_COLOUR, parameter, {});
    track->colour = colour;
    return track;
}

class SequenceEvaluation : public SequenceGameTest {
protected:
    void SetUp() override
    {
        SequenceGameTest::SetUp();
        sequence = SequenceManager_CreateSequence(&g_SequenceManager);
        // Sixty frames leave room for the heads used below, the largest of which is 40.
        sequence->length = 60;
        instance = CreateSequenceInstance(&g_SequenceManager);
        instance->sequence = sequence->index;
    }

    // Evaluates the sequence at a head, as the step does with an element at the origin (the played
    // sequence on the evaluation stack).
    void Evaluate(float head, float previous, bool force = false)
    {
        Matrix world;
        Matrix::SetIdentity(world);
        // The sequence being played must be on the stack, since this is how a sequence nested in
        // itself is recognised.
        SequenceEvalStack_Push(sequence);
        // The walk starts at the last track. This is why a track or sub-track added later is met
        // first, an order several tests rely on.
        SequenceInstance_EvaluateTracks(&g_SequenceManager, nullptr, sequence, instance, &instance->activeTracks,
                                        instance, world, nullptr, sequence->lastTrack, head, previous, 1.0f, force);
        // The one entry left is the push made above, so evaluation has removed whatever it pushed
        // itself.
        EXPECT_EQ(g_SequenceEvalStack.count, 1) << "every push is popped";
        SequenceEvalStack_Pop();
    }

    CSequence* sequence = nullptr;
    CSequenceInstance* instance = nullptr;
};

// Scales a colour byte to the range 0 to 1, as the nodes hold it: 128 becomes about 0.502.
float Byte(uint32_t value)
{
    return static_cast<float>(static_cast<double>(value) / 255.0);
}
} // namespace

TEST_F(SequenceEvaluation, ChildrenInheritOrCombineTheirParentsColours)
{
    auto* parent = MakeTrack<CSequenceGroupTrack>(SEQUENCE_TRACK_GROUP);
    parent->AddSubTrack(Colour(SEQUENCE_PARAM_BLEND_MULTIPLY, 0xFFFFFF80u)); // red 128
    auto* plain = MakeTrack<CSequenceGroupTrack>(SEQUENCE_TRACK_GROUP);
    auto* tinted = MakeTrack<CSequenceGroupTrack>(SEQUENCE_TRACK_GROUP);
    // Red is the lowest byte. This colour has 128 in its three lower bytes, while the parent has
    // it in red alone.
    tinted->AddSubTrack(Colour(SEQUENCE_PARAM_BLEND_MULTIPLY, 0xFF808080u));
    parent->AddSubTrack(tinted);
    parent->AddSubTrack(plain);
    sequence->AddTrack(parent);
    Evaluate(1, 0);

    TrackEvalNode* top = instance->activeTracks;
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->track, parent);
    const float half = Byte(128);
    EXPECT_FLOAT_EQ(top->colormultiply[0], half);
    TrackEvalNode* first = top->firstChild; // plain: traversal runs against the order of appending
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(first->track, plain);
    EXPECT_EQ(first->parent, top);
    const float inherited[] = {half, 1, 1, 1};
    // Parent and child multiply per component: red is 0.502 x 0.502, about 0.252, and the next two
    // are 1 x 0.502. The fourth is 1 in both.
    const float combined[] = {half * half, half, half, 1};
    for (int32_t c = 0; c < 4; ++c) {
        EXPECT_FLOAT_EQ(first->colormultiply[c], inherited[c]) << c;
        EXPECT_FLOAT_EQ(first->next->colormultiply[c], combined[c]) << c;
    }
    // The plain track has no colour track of its own, yet the inherited value is marked as
    // present.
    EXPECT_NE(first->presentMask & SequenceParameterBit(SEQUENCE_PARAM_BLEND_MULTIPLY), 0u);
}

TEST_F(SequenceEvaluation, ADisabledTrackHidesItsSubtreeAndTheNextTrackTakesItsPlace)
{
    auto* disabled = MakeTrack<CSequenceGroupTrack>(SEQUENCE_TRACK_GROUP);
    // The child is enabled itself, so it stays out of the tree only because its parent is skipped.
    disabled->AddSubTrack(MakeTrack<CSequenceGroupTrack>(SEQUENCE_TRACK_GROUP));
    disabled->SetEnabled(false);
    auto* shown = MakeTrack<CSequenceGroupTrack>(SEQUENCE_TRACK_GROUP);
    sequence->AddTrack(shown);
    sequence->AddTrack(disabled); // walked first
    Evaluate(1, 0);
    ASSERT_NE(instance->activeTracks, nullptr);
    // The disabled track leaves no empty node behind: the first node goes to the shown track, with
    // no sibling and no child.
    EXPECT_EQ(instance->activeTracks->track, shown);
    EXPECT_EQ(instance->activeTracks->next, nullptr);
    EXPECT_EQ(instance->activeTracks->firstChild, nullptr);
}

TEST_F(SequenceEvaluation, OfTwoUnflaggedPositionTracksTheLaterInTraversalWins)
{
    auto* group = MakeTrack<CSequenceGroupTrack>(SEQUENCE_TRACK_GROUP);
    group->AddSubTrack(Real(SEQUENCE_PARAM_POSITION, {1, 2}));
    group->AddSubTrack(Real(SEQUENCE_PARAM_POSITION, {30, 40})); // walked first
    sequence->AddTrack(group);
    Evaluate(1, 0);
    // Position {30, 40} is written first and then overwritten by {1, 2}, which was added earlier
    // and is therefore met later.
    EXPECT_EQ(instance->activeTracks->posx, 1);
    EXPECT_EQ(instance->activeTracks->posy, 2);
}

TEST_F(SequenceEvaluation, AFlaggedTrackGivesWayToAParameterSetEarlier)
{
    auto* group = MakeTrack<CSequenceGroupTrack>(SEQUENCE_TRACK_GROUP);
    FixedParameterTrack* flagged = Real(SEQUENCE_PARAM_ROTATION, {90});
    // With the flag set, a track does not overwrite a parameter that already has a value in this
    // walk. Here 45 is written first, so the flagged 90 is dropped, whereas an unflagged track
    // would have won.
    flagged->trackFlag = true;
    group->AddSubTrack(flagged);
    group->AddSubTrack(Real(SEQUENCE_PARAM_ROTATION, {45})); // walked first
    sequence->AddTrack(group);
    Evaluate(1, 0);
    EXPECT_EQ(instance->activeTracks->rotation, 45);
}

TEST_F(SequenceEvaluation, ParametersOfTheWrongTrackKindOrDisabledAreIgnored)
{
    auto* group = MakeTrack<CSequenceGroupTrack>(SEQUENCE_TRACK_GROUP);
    group->AddSubTrack(Colour(SEQUENCE_PARAM_GAIN, 0)); // gain needs a real track
    FixedParameterTrack* disabled = Real(SEQUENCE_PARAM_PITCH, {3});
    disabled->SetEnabled(false);
    group->AddSubTrack(disabled);
    auto* boolean = MakeTrack<CSequenceBoolTrack>(SEQUENCE_TRACK_BOOL);
    // The subtype now asks for a position, but the track is a boolean one, so posx has to stay 0.
    boolean->subType = SEQUENCE_PARAM_POSITION; // renamed by a script
    group->AddSubTrack(boolean);
    // The only valid sub-track. It shows that the rejected ones do not stop the rest from being
    // applied.
    group->AddSubTrack(Real(SEQUENCE_PARAM_IMAGE_INDEX, {4}));
    sequence->AddTrack(group);
    Evaluate(1, 0);
    const TrackEvalNode* node = instance->activeTracks;
    EXPECT_EQ(node->gain, 1);
    EXPECT_EQ(node->pitch, 1);
    EXPECT_EQ(node->posx, 0);
    EXPECT_EQ(node->imageindex, 4);
    // Comparing the whole mask, not a single bit, proves that none of the rejected tracks marked
    // its parameter as present.
    EXPECT_EQ(node->presentMask, SequenceParameterBit(SEQUENCE_PARAM_IMAGE_INDEX));
    EXPECT_EQ(node->overrideFlags, EVAL_NODE_OVERRIDE_IMAGEINDEX);
}

TEST_F(SequenceEvaluation, AnUnchangedHeadKeepsValuesAScriptSet)
{
    auto* group = MakeTrack<CSequenceGroupTrack>(SEQUENCE_TRACK_GROUP);
    group->AddSubTrack(Real(SEQUENCE_PARAM_POSITION, {10, 20}));
    sequence->AddTrack(group);
    Evaluate(5, 4);
    TrackEvalNode* node = instance->activeTracks;
    EXPECT_EQ(node->lastEvaluatedHead, 5);
    // Stands in for a script writing to the node between two evaluations.
    node->posx = 99;
    // The head is still 5, the one last evaluated, so the parameters are not written again and 99
    // survives.
    Evaluate(5, 5);
    EXPECT_EQ(node->posx, 99);
    Evaluate(5, 5, true);
    EXPECT_EQ(node->posx, 10) << "forced";
    node->posx = 99;
    // A moved head applies the tracks again, and the script's value is lost.
    Evaluate(6, 5);
    EXPECT_EQ(node->posx, 10);
    EXPECT_EQ(instance->activeTracks, node) << "nodes are kept across evaluations";
}

TEST_F(SequenceEvaluation, TheLocalMatrixShiftsByTheOriginScalesRotatesAndMoves)
{
    auto* group = MakeTrack<CSequenceGroupTrack>(SEQUENCE_TRACK_GROUP);
    group->AddSubTrack(Real(SEQUENCE_PARAM_POSITION, {10, 20}));
    group->AddSubTrack(Real(SEQUENCE_PARAM_SCALE, {2, 3}));
    group->AddSubTrack(Real(SEQUENCE_PARAM_ORIGIN, {1, 1}));
    auto* child = MakeTrack<CSequenceGroupTrack>(SEQUENCE_TRACK_GROUP);
    group->AddSubTrack(child);
    sequence->AddTrack(group);
    Evaluate(1, 0);
    const TrackEvalNode* node = instance->activeTracks;
    // Elements 0 and 5 hold the scale, 12 and 13 the translation. The origin is subtracted before
    // scaling, so it counts scaled in the result.
    EXPECT_FLOAT_EQ(node->matrix[0], 2);
    EXPECT_FLOAT_EQ(node->matrix[5], 3);
    EXPECT_FLOAT_EQ(node->matrix[12], 8);  // -1 x 2 + 10
    EXPECT_FLOAT_EQ(node->matrix[13], 17); // -1 x 3 + 20
    // The child's own matrix is moved by the parent's origin.
    EXPECT_FLOAT_EQ(node->firstChild->matrix[12], 1);
    EXPECT_FLOAT_EQ(node->firstChild->matrix[13], 1);
    child->traits = 0;
    // The trait is set on the parent, whose origin would otherwise move the child. The head has to
    // change in the next evaluation, because an unchanged one would keep the old values.
    group->traits = 1;
    Evaluate(2, 1);
    EXPECT_FLOAT_EQ(node->firstChild->matrix[12], 0) << "trait 1 keeps the origin out";
}

TEST_F(SequenceEvaluation, ASequenceTrackPlaysTheNestedSequenceAtItsLocalHead)
{
    CSequence* nested = SequenceManager_CreateSequence(&g_SequenceManager);
    nested->length = 8;
    nested->loopmode = 1;
    nested->playbackSpeed = 60; // twice the outer speed
    nested->xorigin = 3;
    nested->AddTrack(MakeTrack<CSequenceGroupTrack>(SEQUENCE_TRACK_GROUP));
    auto* track = MakeTrack<CSequenceSequenceTrack>(SEQUENCE_TRACK_SEQUENCE);
    auto* store = new CKeyFrameStore<CSequenceTrackKey*>();
    auto* key = new CSequenceTrackKey();
    key->sequence = nested->index;
    // The key covers 10.5 up to but not including 30.5, so heads 10 and 31 fall outside it.
    store->AddKeyframe(10.5f, 20, false, false, OnePayload(key));
    track->keyframeStore = store;
    sequence->AddTrack(track);

    // The local head is the distance from the key's start, doubled for the speed and wrapped at 8.
    // Head 15 gives 4.5 x 2 = 9 and wraps to 1; head 30.4 gives 39.8 and wraps to 7.8.
    struct Case {
        float head, previous;
        bool shown;
        float localHead;
    } cases[] = {
        {10, 9, false, 0}, {10.75f, 10, true, 0.5f}, {15, 14, true, 1}, {30.4f, 29, true, 7.8f}, {31, 30, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        Evaluate(c.head, c.previous);
        TrackEvalNode* node = instance->activeTracks;
        ASSERT_NE(node, nullptr);
        // The node stays when no key is showing, but its nested sequence is cleared to null and
        // its index to -1.
        EXPECT_EQ(node->kind.nested.sequence, c.shown ? nested : nullptr);
        EXPECT_EQ(node->kind.nested.index, c.shown ? nested->index : -1);
        if (c.shown) {
            // The origin comes from the nested sequence and is stored on the node of the track
            // that plays it.
            EXPECT_EQ(node->xorigin, 3);
            ASSERT_NE(node->firstChild, nullptr);
            // The child's last evaluated head reveals the local head that the nested tracks were
            // played at.
            EXPECT_FLOAT_EQ(node->firstChild->lastEvaluatedHead, c.localHead);
        }
    }
}

TEST_F(SequenceEvaluation, ASequenceNestedInItselfIsNotPlayedAgain)
{
    auto* track = MakeTrack<CSequenceSequenceTrack>(SEQUENCE_TRACK_SEQUENCE);
    auto* store = new CKeyFrameStore<CSequenceTrackKey*>();
    auto* key = new CSequenceTrackKey();
    // The key names the sequence that is already playing. Following it would recurse without end,
    // so the track gets its node but no nested sequence and no children.
    key->sequence = sequence->index;
    store->AddKeyframe(0, 60, false, false, OnePayload(key));
    track->keyframeStore = store;
    sequence->AddTrack(track);
    Evaluate(1, 0);
    EXPECT_EQ(instance->activeTracks->kind.nested.sequence, nullptr);
    EXPECT_EQ(instance->activeTracks->firstChild, nullptr);
}

TEST_F(SequenceEvaluation, AnImageSpeedTrackCountsTheFramesRunSinceTheGraphicKeyBegan)
{
    auto* graphic = MakeTrack<CSequenceGraphicTrack>(SEQUENCE_TRACK_GRAPHIC);
    // The graphic key runs from 10 up to 30, while the speed key starts at 0. Counting must start
    // from the graphic key.
    graphic->keyframeStore = MakeStore<CGraphicTrackKey>({{10, 20}});
    auto* speed = MakeTrack<CSequenceRealTrack>(SEQUENCE_TRACK_REAL);
    speed->subType = SEQUENCE_PARAM_IMAGE_SPEED;
    auto* key = new CRealTrackKey();
    key->value = 2;
    auto* store = new CKeyFrameStore<CRealTrackKey*>();
    store->AddKeyframe(0, 60, false, false, OnePayload(key));
    speed->keyframeStore = store;
    graphic->AddSubTrack(speed);
    sequence->AddTrack(graphic);

    Evaluate(13.5f, 13);
    const TrackEvalNode* node = instance->activeTracks;
    EXPECT_EQ(node->imagespeed, 2);
    // 3.5 frames since the graphic key began at 10, times a speed of 2, make 7. Counted from the
    // speed key's start it would have been 27.
    EXPECT_FLOAT_EQ(node->frameFromSpeed, 7);
    EXPECT_EQ(node->overrideFlags, EVAL_NODE_OVERRIDE_IMAGESPEED);
    EXPECT_EQ(node->kind.words[EVAL_NODE_SPRITE_INDEX], -1) << "the key names no sprite";
    // Head 40 is past the graphic key but still inside the speed key, so the -1 is due to the
    // missing graphic key alone.
    Evaluate(40, 39);
    EXPECT_EQ(node->frameFromSpeed, -1) << "no graphic key at the head";
}

TEST_F(SequenceEvaluation, GameStartBindsEventFunctionsAndMomentsAsMethods)
{
    int32_t function = -1;
    ASSERT_TRUE(Function_Find("show_debug_message", &function));
    sequence->eventFunctionMap.Insert(3, function);  // "event_step"
    sequence->eventFunctionMap.Insert(9, function);  // names no member
    sequence->eventFunctionMap.Insert(-2, function); // nor this
    // One name that resolves and one that does not, to see both outcomes for moments.
    const char* names[] = {"show_debug_message", "no_such_function"};
    std::vector<CMomentEventKey*> keys;
    for (int32_t i = 0; i < 2; ++i) {
        auto* key = new CMomentEventKey();
        // The name has to be a heap copy, because preparing the sequences frees it; a string
        // literal must not be passed here.
        key->eventName = KKStrDup(names[i]);
        sequence->momentKeyframes->AddKeyframe(float(i), 1, false, false, OnePayload(key));
        keys.push_back(key);
    }
    EXPECT_TRUE(PrepareSequences());

    // A bound function shows up as a method, which is an object value. A member without a function
    // keeps its number, so the value kind tells the two apart.
    const RValue* step = sequence->FindProperty("event_step");
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(RValue_Kind(*step), KIND_OBJECT);
    const RValue* create = sequence->FindProperty("event_create");
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(RValue_Kind(*create), KIND_NUMBER) << "left at -1";
    const RValue* bound = keys[0]->FindProperty("event");
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(RValue_Kind(*bound), KIND_OBJECT);
    const RValue* unbound = keys[1]->FindProperty("event");
    ASSERT_NE(unbound, nullptr);
    EXPECT_EQ(RValue_Kind(*unbound), KIND_NUMBER);
    EXPECT_EQ(keys[0]->eventName, nullptr) << "the name is freed once looked up";
    // The name is released even though its lookup found no function.
    EXPECT_EQ(keys[1]->eventName, nullptr);
}

TEST_F(SequenceEvaluation, TextMetricsAreKeptAsTheRealsOfTheirTracks)
{
    auto* text = MakeTrack<CSequenceTextTrack>(SEQUENCE_TRACK_TEXT);
    // The fractions would be lost if the metrics were stored as integers, so exact equality below
    // shows that they are kept as reals.
    text->AddSubTrack(Real(SEQUENCE_PARAM_FRAME_SIZE, {100.5f, 50}));
    text->AddSubTrack(Real(SEQUENCE_PARAM_CHARACTER_SPACING, {1.5f}));
    text->AddSubTrack(Real(SEQUENCE_PARAM_LINE_SPACING, {2.25f}));
    text->AddSubTrack(Real(SEQUENCE_PARAM_PARAGRAPH_SPACING, {-3}));
    sequence->AddTrack(text);
    Evaluate(1, 0);
    const TrackEvalNode* node = instance->activeTracks;
    EXPECT_EQ(node->kind.reals[EVAL_NODE_FRAME_SIZE_X], 100.5f);
    EXPECT_EQ(node->kind.reals[EVAL_NODE_FRAME_SIZE_Y], 50);
    EXPECT_EQ(node->kind.reals[EVAL_NODE_CHARACTER_SPACING], 1.5f);
    EXPECT_EQ(node->kind.reals[EVAL_NODE_LINE_SPACING], 2.25f);
    EXPECT_EQ(node->kind.reals[EVAL_NODE_PARAGRAPH_SPACING], -3);
    // Four bits for four parameter tracks: the frame size fills two reals but counts as one
    // parameter. Equality also rules out that anything else was marked.
    EXPECT_EQ(node->presentMask, 0xF00000u);
}
