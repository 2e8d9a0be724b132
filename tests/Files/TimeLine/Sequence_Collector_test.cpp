// The collector and the sequence objects: tables are roots, marking reaches what a sequence holds,
// and release takes a track's embedded curves out of the curve table.

#include "Files/TimeLine/AnimCurve_Class.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_EvalNode.h"
#include "Files/TimeLine/Sequence_Instance.h"
#include "Files/TimeLine/Sequence_ParameterTrack.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/TimeLine/Sequence_Tags.h"
#include "Files/TimeLine/Sequence_Teardown.h"
#include "SequenceTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// True only if every watched object survives; an empty list also passes.
bool AllAlive(const std::vector<Watched>& watched)
{
    for (const Watched& w : watched) {
        if (!w.Alive())
            return false;
    }
    return true;
}

// This is not the negation of AllAlive: a partly freed group fails both, which is why a test that
// expects a whole group to go has to ask this one.
bool NoneAlive(const std::vector<Watched>& watched)
{
    for (const Watched& w : watched) {
        if (w.Alive())
            return false;
    }
    return true;
}
} // namespace

TEST_F(SequenceGameTest, ASequenceInTheTableKeepsItsTreeAndIsFreedOnceRemoved)
{
    CSequence* sequence = SequenceManager_CreateSequence(&g_SequenceManager);
    ASSERT_NE(sequence, nullptr);
    auto* a = MakeTrack<CSequenceGraphicTrack>(SEQUENCE_TRACK_GRAPHIC);
    a->keyframeStore = MakeStore<CGraphicTrackKey>({{0}, {4}});
    auto* b = MakeTrack<CSequenceGroupTrack>(SEQUENCE_TRACK_GROUP);
    auto* sub = MakeTrack<CSequenceRealTrack>(SEQUENCE_TRACK_REAL);
    sub->keyframeStore = MakeStore<CRealTrackKey>({{1}});
    sequence->AddTrack(a);
    sequence->AddTrack(b);
    b->AddSubTrack(sub);
    auto* graphics = a->Store();
    // The watches are made before anything is collected, because the raw pointers may not be used
    // once their objects are freed. They follow one path all the way down, from the sequence
    // through a track, its store and a keyframe to the payload on channel 0.
    std::vector<Watched> tree = {Watched(sequence),
                                 Watched(sequence->messageEventKeyframes),
                                 Watched(sequence->momentKeyframes),
                                 Watched(a),
                                 Watched(b),
                                 Watched(sub),
                                 Watched(graphics),
                                 Watched(graphics->keyframes[1]),
                                 Watched(graphics->keyframes[1]->channels->Find(0)->value),
                                 Watched(sub->keyframeStore)};
    // This track is never added to a sequence. It is in the track map, but the map alone must not
    // keep it alive.
    auto* loose = MakeTrack<CSequenceGroupTrack>(SEQUENCE_TRACK_GROUP);
    const Watched looseTrack(loose);
    const uint32_t looseId = loose->trackId;

    CollectEverything();
    EXPECT_TRUE(AllAlive(tree));
    EXPECT_FALSE(looseTrack.Alive());
    EXPECT_EQ(SequenceManager_TrackMap(&g_SequenceManager)->Find(int32_t(looseId)), nullptr)
        << "a collected track leaves the track map";

    // The id is copied while the sub-track still exists, for the map lookup after it is freed.
    const uint32_t subId = sub->trackId;
    // Destroying takes the sequence out of the table at once, so the count is already 0. With its
    // root gone, the next collection frees the whole tree.
    SequenceManager_Destroy(&g_SequenceManager, sequence);
    EXPECT_EQ(g_SequenceManager.sequenceCount, 0);
    CollectEverything();
    EXPECT_TRUE(NoneAlive(tree));
    EXPECT_EQ(SequenceManager_TrackMap(&g_SequenceManager)->Find(int32_t(subId)), nullptr);
}

TEST_F(SequenceGameTest, MarkingAClipMaskTrackWithALinkSkipsItsMaskAndSubject)
{
    // Both rounds build the same track; only the link differs, so any difference in what survives
    // comes from it.
    for (bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "linked" : "unlinked");
        CSequence* sequence = SequenceManager_CreateSequence(&g_SequenceManager);
        auto* clip = MakeTrack<CSequenceClipMaskTrack>(SEQUENCE_TRACK_CLIPMASK);
        // Mask and subject hang on fields of their own and are not sub-tracks, so marking has to
        // visit them separately.
        clip->mask = MakeTrack<CSequenceClipMask_MaskTrack>(SEQUENCE_TRACK_CLIPMASK_MASK);
        clip->subject = MakeTrack<CSequenceClipMask_SubjectTrack>(SEQUENCE_TRACK_CLIPMASK_SUBJECT);
        sequence->AddTrack(clip);
        // The target is not added to the sequence, so a link is the only thing that can keep it
        // alive.
        auto* target = MakeTrack<CSequenceGroupTrack>(SEQUENCE_TRACK_GROUP);
        const Watched targetTrack(target);
        if (linked)
            clip->AddTag(new TagLink(target->trackId));
        const std::vector<Watched> maskAndSubject = {Watched(clip->mask), Watched(clip->subject)};
        CollectEverything();
        // Checking both helpers requires mask and subject to share one fate: both survive without
        // a link, and both go with one.
        EXPECT_EQ(AllAlive(maskAndSubject), !linked);
        EXPECT_EQ(NoneAlive(maskAndSubject), linked);
        EXPECT_EQ(targetTrack.Alive(), linked) << "the linked track is reached through the link";
        // Removes this round's sequence from the table so that it is no longer a root in the next
        // round.
        SequenceManager_Destroy(&g_SequenceManager, sequence);
    }
}

TEST_F(SequenceGameTest, ALinkedTrackMarksTheStoreItPlaysAndNotItsOwn)
{
    CSequence* sequence = SequenceManager_CreateSequence(&g_SequenceManager);
    auto* linking = MakeTrack<CSequenceGraphicTrack>(SEQUENCE_TRACK_GRAPHIC);
    linking->keyframeStore = MakeStore<CGraphicTrackKey>({{0}});
    auto* target = MakeTrack<CSequenceGraphicTrack>(SEQUENCE_TRACK_GRAPHIC);
    target->keyframeStore = MakeStore<CGraphicTrackKey>({{0}, {1}});
    // The link names its target by track id. The target is in no sequence, so its store can
    // survive only if marking follows this link.
    linking->AddTag(new TagLink(target->trackId));
    sequence->AddTrack(linking);
    // Both stores are watched before the collection, since the linking track's own store is
    // expected to be freed by it.
    const Watched ownStore(linking->keyframeStore);
    const Watched playedStore(target->keyframeStore);
    CollectEverything();
    EXPECT_TRUE(playedStore.Alive());
    EXPECT_FALSE(ownStore.Alive());
}

// Track a links to b and b links back to a. Marking must stop at a track it has already reached,
// or this collection would not return.
TEST_F(SequenceGameTest, CollectingALinkCycleEnds)
{
    CSequence* sequence = SequenceManager_CreateSequence(&g_SequenceManager);
    auto* a = MakeTrack<CSequenceGraphicTrack>(SEQUENCE_TRACK_GRAPHIC);
    auto* b = MakeTrack<CSequenceGraphicTrack>(SEQUENCE_TRACK_GRAPHIC);
    a->AddTag(new TagLink(b->trackId));
    b->AddTag(new TagLink(a->trackId));
    // Only a is added to the sequence; b survives solely through a's link.
    sequence->AddTrack(a);
    const Watched other(b);
    CollectEverything();
    EXPECT_TRUE(other.Alive());
}

TEST_F(SequenceGameTest, KeysKeepTheCurvesAndSequencesTheyName)
{
    CSequence* holder = SequenceManager_CreateSequence(&g_SequenceManager);
    auto* real = MakeTrack<CSequenceRealTrack>(SEQUENCE_TRACK_REAL);
    real->keyframeStore = MakeStore<CRealTrackKey>({{0}});
    holder->AddTrack(real);
    // The track holds its store through a base pointer. The cast is valid because the store was
    // built for real keys just above.
    CRealTrackKey* key =
        static_cast<CKeyFrameStore<CRealTrackKey*>*>(real->keyframeStore)->keyframes[0]->channels->Find(0)->value;
    // The curve is made directly and not through the curve manager, so no table entry keeps it:
    // the key has to lead the marking to the curve, its channel and its point.
    key->embeddedCurve = new CAnimCurve();
    auto* channel = new CAnimCurveChannel();
    channel->AddPoint(new CCurvePoint());
    key->embeddedCurve->AddChannel(channel);
    const std::vector<Watched> curve = {Watched(key->embeddedCurve), Watched(channel), Watched(channel->points[0])};

    // A sequence track's key reaches the sequence by index while it is in the table.
    CSequence* nested = SequenceManager_CreateSequence(&g_SequenceManager);
    auto* nestedTrack = MakeTrack<CSequenceGroupTrack>(SEQUENCE_TRACK_GROUP);
    nested->AddTrack(nestedTrack);
    auto* sequences = MakeTrack<CSequenceSequenceTrack>(SEQUENCE_TRACK_SEQUENCE);
    sequences->keyframeStore = MakeStore<CSequenceTrackKey>({{0}});
    // The key stores the table index of the nested sequence, not a pointer to it.
    sequences->Store()->keyframes[0]->channels->Find(0)->value->sequence = nested->index;
    holder->AddTrack(sequences);

    CollectEverything();
    EXPECT_TRUE(AllAlive(curve));
    const Watched nestedSequence(nested);
    const Watched nestedTrackWatch(nestedTrack);
    // Once the sequence has left the table the index leads nowhere, so it goes together with its
    // track. The embedded curve hangs on the key itself and is unaffected.
    SequenceManager_Destroy(&g_SequenceManager, nested);
    CollectEverything();
    EXPECT_FALSE(nestedSequence.Alive()) << "a key keeps only an index: a removed sequence is not reached";
    EXPECT_FALSE(nestedTrackWatch.Alive());
    EXPECT_TRUE(AllAlive(curve));
}

TEST_F(SequenceGameTest, AnInstanceKeepsItsSequenceAndItsEvaluationTree)
{
    CSequence* sequence = SequenceManager_CreateSequence(&g_SequenceManager);
    // This track is added to no sequence; it must be kept by the evaluation node that refers to it
    // further down.
    auto* track = MakeTrack<CSequenceSequenceTrack>(SEQUENCE_TRACK_SEQUENCE);
    CSequenceInstance* instance = CreateSequenceInstance(&g_SequenceManager);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->index, 0);
    instance->sequence = sequence->index;

    // The cursor is the address of the link that holds the next node. Each call returns the node
    // in that link, creating one if it is empty, and moves the cursor on to that node's own next
    // link.
    TrackEvalNode** cursor = &instance->activeTracks;
    TrackEvalNode* first = TrackEvalNode_GetOrCreate(instance, &cursor);
    TrackEvalNode* second = TrackEvalNode_GetOrCreate(instance, &cursor);
    EXPECT_EQ(instance->activeTracks, first);
    EXPECT_EQ(first->next, second);
    EXPECT_EQ(first->parent, nullptr) << "an instance is not a node";
    EXPECT_EQ(cursor, &second->next);
    // Children hang from firstChild with a cursor of their own, and they record the node above
    // them as parent.
    TrackEvalNode** childCursor = &first->firstChild;
    TrackEvalNode* child = TrackEvalNode_GetOrCreate(first, &childCursor);
    EXPECT_EQ(child->parent, first);
    EXPECT_EQ(child->lastEvaluatedHead, -1.0f);
    EXPECT_EQ(child->scalex, 1.0f);
    // The tree is walked again next frame: the same nodes come back.
    cursor = &instance->activeTracks;
    EXPECT_EQ(TrackEvalNode_GetOrCreate(instance, &cursor), first);
    EXPECT_EQ(TrackEvalNode_GetOrCreate(instance, &cursor), second);

    // A sequence-track node holds its nested sequence, which is not in the table.
    auto* nested = new CSequence();
    // The node is now the only thing that leads to this track and to the nested sequence set on
    // the next line.
    second->track = track;
    second->kind.nested.sequence = nested;
    const std::vector<Watched> kept = {Watched(sequence), Watched(first), Watched(second),
                                       Watched(child),    Watched(track), Watched(nested)};
    CollectEverything();
    EXPECT_TRUE(AllAlive(kept));

    // The instance refers to its sequence by index and is a root in its own right, so it keeps its
    // nodes although the sequence is freed.
    SequenceManager_Destroy(&g_SequenceManager, sequence);
    const Watched stays(instance);
    CollectEverything();
    EXPECT_TRUE(stays.Alive()) << "the instance stays when its sequence goes";
    EXPECT_FALSE(kept[0].Alive());
    EXPECT_TRUE(kept[1].Alive());

    // Nothing holds the nodes once the instance has left its table, so they go together with the
    // track and the nested sequence that only they kept.
    SequenceInstance_Destroy(&g_SequenceManager, instance);
    EXPECT_EQ(g_SequenceManager.instanceCount, 0);
    CollectEverything();
    EXPECT_FALSE(stays.Alive());
    EXPECT_TRUE(NoneAlive(kept));
}

TEST_F(SequenceGameTest, ReleasingATrackTakesItsEmbeddedCurvesOutOfTheCurveTable)
{
    auto* track = MakeTrack<CSequenceRealTrack>(SEQUENCE_TRACK_REAL);
    CAnimCurve* inTable = AnimCurveManager_CreateCurve(&g_AnimCurveManager);
    CAnimCurve* removed = AnimCurveManager_CreateCurve(&g_AnimCurveManager);
    CAnimCurve* other = AnimCurveManager_CreateCurve(&g_AnimCurveManager);
    // One of the owned curves has already left the table when the track is released. The release
    // must cope with that and not count it out twice: the count goes from 2 to 1, with the unowned
    // curve remaining.
    AnimCurveManager_Destroy(&g_AnimCurveManager, removed);
    track->AddOwnedCurve(inTable);
    track->AddOwnedCurve(removed);
    ASSERT_EQ(g_AnimCurveManager.curveCount, 2);
    // The indices are noted before the release so that the table can be asked about them
    // afterwards.
    const int32_t inTableIndex = inTable->index;
    const int32_t otherIndex = other->index;
    const uint32_t id = track->trackId;

    track->Free(false);
    EXPECT_EQ(g_AnimCurveManager.curveCount, 1);
    EXPECT_EQ(AnimCurveManager_Get(&g_AnimCurveManager, inTableIndex), nullptr);
    EXPECT_EQ(AnimCurveManager_Get(&g_AnimCurveManager, otherIndex), other);
    EXPECT_EQ(SequenceManager_TrackMap(&g_SequenceManager)->Find(int32_t(id)), nullptr);
    // Releasing the track only takes the curve out of the table; the object itself waits for the
    // collection, so it can still be watched here.
    const Watched freedCurve(inTable);
    const Watched otherCurve(other);
    CollectEverything();
    EXPECT_FALSE(freedCurve.Alive());
    EXPECT_TRUE(otherCurve.Alive());
}

// This takes two collections. During the first the curve is still in the table, which is a root,
// and freeing the track takes it out. Only the second finds it unreachable.
TEST_F(SequenceGameTest, TheCollectorReleasesTheCurvesOfATrackItFrees)
{
    auto* track = MakeTrack<CSequenceColorTrack>(SEQUENCE_TRACK_COLOUR);
    CAnimCurve* curve = AnimCurveManager_CreateCurve(&g_AnimCurveManager);
    track->AddOwnedCurve(curve);
    const Watched trackWatch(track);
    const Watched curveWatch(curve);
    CollectEverything();
    EXPECT_FALSE(trackWatch.Alive());
    EXPECT_EQ(g_AnimCurveManager.curveCount, 0);
    CollectEverything();
    EXPECT_FALSE(curveWatch.Alive());
}
