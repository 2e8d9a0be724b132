/*
 * Builds sequence tracks by hand and checks how they are listed, created, linked, tagged and given
 * curves. Tracks hang in doubly linked lists that are walked from the last one backwards, so the
 * newest match is found first. A link tag holds a track id, which is looked up in the sequence
 * manager's track map; the track at the end of the link chain then supplies the keyframes. Ids
 * come from one running counter, and some tests rely on the next track made taking the next id.
 */
#include "Files/TimeLine/AnimCurve_Class.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_ParameterTrack.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/TimeLine/Sequence_Tags.h"
#include "SequenceTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// Starts at the tail and follows prevTrack, so the result lists the newest track first. A null
// tail gives an empty vector.
std::vector<CSequenceBaseTrack*> Walk(CSequenceBaseTrack* last)
{
    std::vector<CSequenceBaseTrack*> seen;
    for (CSequenceBaseTrack* track = last; track != nullptr; track = track->prevTrack)
        seen.push_back(track);
    return seen;
}

// A graphic track whose store holds `keyframes` keyframes.
CSequenceGraphicTrack* GraphicTrack(int32_t keyframes)
{
    auto* track = MakeTrack<CSequenceGraphicTrack>(SEQUENCE_TRACK_GRAPHIC);
    std::vector<KeyframeLayout> layouts;
    // Keyframe i starts at frame i, so a count of 3 gives keys at 0, 1 and 2. Tests pick different
    // counts to tell from GetKeyframeCount whose store is being played.
    for (int32_t i = 0; i < keyframes; ++i)
        layouts.push_back({float(i)});
    track->keyframeStore = MakeStore<CGraphicTrackKey>(layouts);
    return track;
}

// The tag keeps the target's id, not its address, so the target is resolved later through the
// track map.
void Link(CSequenceBaseTrack* from, const CSequenceBaseTrack* to)
{
    from->AddTag(new TagLink(to->trackId));
}
} // namespace

TEST_F(SequenceGameTest, TrackListsAreWalkedInReverseOrderOfAppending)
{
    CSequence* sequence = SequenceManager_CreateSequence(&g_SequenceManager);
    ASSERT_NE(sequence, nullptr);
    auto* a = MakeTrack<CSequenceGroupTrack>(SEQUENCE_TRACK_GROUP);
    auto* b = MakeTrack<CSequenceGroupTrack>(SEQUENCE_TRACK_GROUP);
    auto* c = MakeTrack<CSequenceGroupTrack>(SEQUENCE_TRACK_GROUP);
    EXPECT_EQ(Walk(sequence->lastTrack), std::vector<CSequenceBaseTrack*>{});
    sequence->AddTrack(a);
    EXPECT_EQ(sequence->firstTrack, a);
    EXPECT_EQ(a->prevTrack, nullptr);
    sequence->AddTrack(b);
    sequence->AddTrack(c);
    EXPECT_EQ(Walk(sequence->lastTrack), (std::vector<CSequenceBaseTrack*>{c, b, a}));
    EXPECT_EQ(sequence->firstTrack, a);
    EXPECT_EQ(a->nextTrack, b);
    EXPECT_EQ(c->nextTrack, nullptr);
    EXPECT_EQ(a->parentTrack, nullptr);

    auto* x = MakeTrack<CSequenceGroupTrack>(SEQUENCE_TRACK_GROUP);
    auto* y = MakeTrack<CSequenceGroupTrack>(SEQUENCE_TRACK_GROUP);
    // Sub-tracks form a list of their own under the parent, with the same order rules; unlike
    // tracks added to the sequence, they also get parentTrack set.
    a->AddSubTrack(x);
    a->AddSubTrack(y);
    EXPECT_EQ(Walk(a->lastSubTrack), (std::vector<CSequenceBaseTrack*>{y, x}));
    EXPECT_EQ(a->firstSubTrack, x);
    EXPECT_EQ(x->parentTrack, a);
    EXPECT_EQ(y->parentTrack, a);
}

TEST_F(SequenceGameTest, CreateTrackMakesTheClassOfTheTypeCode)
{
    struct Case {
        int32_t type;
        const char* className;
        bool hasStore;
    };
    const Case cases[] = {
        {SEQUENCE_TRACK_GRAPHIC, "SequenceTrack", true},
        {SEQUENCE_TRACK_AUDIO, "SequenceTrack", true},
        {SEQUENCE_TRACK_REAL, "SequenceRealTrack", true},
        {SEQUENCE_TRACK_COLOUR, "SequenceColourTrack", true},
        {SEQUENCE_TRACK_BOOL, "SequenceTrack", true},
        {SEQUENCE_TRACK_STRING, "SequenceTrack", true},
        {SEQUENCE_TRACK_SEQUENCE, "SequenceTrack", true},
        {SEQUENCE_TRACK_CLIPMASK, "SequenceClipMaskTrack", false},
        {SEQUENCE_TRACK_CLIPMASK_MASK, "SequenceTrack", false},
        {SEQUENCE_TRACK_CLIPMASK_SUBJECT, "SequenceTrack", false},
        {SEQUENCE_TRACK_GROUP, "SequenceTrack", false},
        {SEQUENCE_TRACK_SPRITEFRAMES, "SequenceTrack", true},
        {SEQUENCE_TRACK_INSTANCE, "SequenceTrack", true},
        {SEQUENCE_TRACK_TEXT, "SequenceTrack", true},
    };
    // Ids must rise by exactly one from track to track, which also shows that creating a track
    // uses up a single id.
    uint32_t previousId = 0;
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CSequenceBaseTrack* track = Sequence_CreateTrack(c.type);
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(track->type, c.type);
        EXPECT_EQ(track->m_objectKind, OBJECT_KIND_SEQUENCE_TRACK);
        EXPECT_STREQ(track->m_pClassName, c.className);
        // The reference is the place where a store would go, and is null for kinds that hold no
        // keyframes. The store itself is null on every new track, so the two calls must not be
        // confused.
        EXPECT_EQ(track->GetKeyframeStoreRef() != nullptr, c.hasStore);
        EXPECT_EQ(track->GetKeyframeStore(), nullptr);
        EXPECT_EQ(track->GetKeyframeCount(), 0);
        // Creation also registers the track in the manager's map under its id. Links depend on
        // this, since they know their target by id alone.
        EXPECT_EQ(SequenceManager_TrackMap(&g_SequenceManager)->Find(int32_t(track->trackId))->value, track);
        if (!first) {
            EXPECT_EQ(track->trackId, previousId + 1);
        }
        previousId = track->trackId;
        first = false;
    }
    // Codes with no track class, including 0 and a negative one, give null instead of a generic
    // track.
    for (int32_t unknown : {0, 12, 15, 16, 18, -1})
        EXPECT_EQ(Sequence_CreateTrack(unknown), nullptr) << unknown;
}

TEST_F(SequenceGameTest, ALinkResolvesOnceItsTrackExistsAndIsCached)
{
    CSequenceGraphicTrack* linking = GraphicTrack(2);
    // This holds only while no other track is made before the target below; the assertion on its
    // id guards that.
    const uint32_t missingId = linking->trackId + 1; // the next track made takes it
    linking->AddTag(new TagLink(missingId));
    EXPECT_EQ(linking->GetLinkedTrack(), nullptr);
    EXPECT_EQ(linking->GetKeyframeCount(), 2) << "an unresolved link plays the track's own keyframes";

    CSequenceGraphicTrack* target = GraphicTrack(5);
    ASSERT_EQ(target->trackId, missingId);
    // The failed lookup above was not remembered: the same link now finds its target, and the
    // count moves from the track's own 2 keyframes to the target's 5.
    EXPECT_EQ(linking->GetLinkedTrack(), target);
    EXPECT_EQ(linking->GetKeyframeCount(), 5);
    // With the map entry gone, a fresh lookup would fail, so a correct answer can only come from
    // the cached pointer.
    SequenceManager_TrackMap(&g_SequenceManager)->Remove(int32_t(target->trackId));
    EXPECT_EQ(linking->GetLinkedTrack(), target) << "cached after the first lookup";
    // Puts the entry back, so the map again lists a track that still exists.
    SequenceManager_TrackMap(&g_SequenceManager)->Insert(int32_t(target->trackId), target);
}

TEST_F(SequenceGameTest, ALinkedTrackPlaysTheKeyframesOfTheEndOfItsChain)
{
    CSequenceGraphicTrack* a = GraphicTrack(1);
    // The middle of the chain is a group, which has no store of its own. Resolving must therefore
    // pass through it to c, and the group itself then reports c's 3 keyframes.
    auto* b = MakeTrack<CSequenceGroupTrack>(SEQUENCE_TRACK_GROUP);
    CSequenceGraphicTrack* c = GraphicTrack(3);
    Link(a, b);
    Link(b, c);
    EXPECT_EQ(a->GetEffectiveKeyframeStore(), c->keyframeStore);
    EXPECT_EQ(b->GetEffectiveKeyframeStore(), c->keyframeStore);
    EXPECT_EQ(a->GetKeyframeCount(), 3);
    EXPECT_EQ(b->GetKeyframeCount(), 3);
    EXPECT_EQ(c->GetKeyframeCount(), 3);
    EXPECT_NE(c->Store(), nullptr);
    // A store of another kind in the field is not taken for the track's own kind.
    auto* audio = MakeTrack<CSequenceAudioTrack>(SEQUENCE_TRACK_AUDIO);
    audio->keyframeStore = c->keyframeStore;
    EXPECT_EQ(audio->Store(), nullptr);
}

TEST_F(SequenceGameTest, ALinkChainThatReturnsToATrackStops)
{
    struct Case {
        const char* what;
        int32_t length;
    };
    for (const Case& c : {Case{"a track linked to itself", 1}, Case{"two tracks", 2}, Case{"three tracks", 3}}) {
        SCOPED_TRACE(c.what);
        std::vector<CSequenceGraphicTrack*> cycle;
        // Each member has keyframes of its own, so the count of 0 below comes from the cycle and
        // not from empty stores.
        for (int32_t i = 0; i < c.length; ++i)
            cycle.push_back(GraphicTrack(i + 1));
        // The modulo closes the ring: with length 3 the links run 0 to 1, 1 to 2 and 2 to 0, and
        // with length 1 track 0 links to itself.
        for (int32_t i = 0; i < c.length; ++i)
            Link(cycle[i], cycle[(i + 1) % c.length]);
        for (CSequenceGraphicTrack* track : cycle) {
            // A cycle has no end to take keyframes from, so the answer is no store. This differs
            // from an unresolved link, where the track falls back to its own keyframes.
            EXPECT_EQ(track->GetEffectiveKeyframeStore(), nullptr);
            EXPECT_EQ(track->GetKeyframeCount(), 0);
        }
        // A chain leading into the cycle stops too.
        CSequenceGraphicTrack* entry = GraphicTrack(4);
        Link(entry, cycle[0]);
        EXPECT_EQ(entry->GetKeyframeCount(), 0);
    }
}

TEST_F(SequenceGameTest, TracksKeepOneTagOfEachTypeAndFindSubTracksAndCurves)
{
    auto* track = MakeTrack<CSequenceGroupTrack>(SEQUENCE_TRACK_GROUP);
    EXPECT_EQ(track->tags, nullptr);
    EXPECT_EQ(track->FindTag(TRACK_TAG_INVISIBLE), nullptr);
    auto* invisible = new TagInvisible();
    track->AddTag(invisible);
    track->AddTag(new TagDisable());
    EXPECT_EQ(track->FindTag(TRACK_TAG_INVISIBLE), invisible);
    // A second tag of a type takes the place of the first, so the count stays at 2: this tag and
    // the disable tag.
    auto* again = new TagInvisible();
    track->AddTag(again);
    EXPECT_EQ(track->FindTag(TRACK_TAG_INVISIBLE), again);
    EXPECT_EQ(track->tags->Count(), 2);
    EXPECT_EQ(track->FindTag(TRACK_TAG_LINK), nullptr);

    struct Sub {
        int32_t subType;
        CSequenceBaseTrack* track;
    };
    // Type 5 appears twice, first and last, so the search result depends on the direction of the
    // walk.
    std::vector<Sub> subs = {{5, nullptr}, {7, nullptr}, {5, nullptr}};
    for (Sub& sub : subs) {
        sub.track = MakeTrack<CSequenceRealTrack>(SEQUENCE_TRACK_REAL);
        sub.track->subType = sub.subType;
        track->AddSubTrack(sub.track);
    }
    EXPECT_EQ(track->FindSubTrackBySubType(5), subs[2].track) << "traversal order: the last appended first";
    EXPECT_EQ(track->FindSubTrackBySubType(7), subs[1].track);
    EXPECT_EQ(track->FindSubTrackBySubType(9), nullptr);

    // Only the track's own sub-tracks are looked at: not the track itself, not deeper levels.
    auto* bare = MakeTrack<CSequenceGroupTrack>(SEQUENCE_TRACK_GROUP);
    bare->subType = 5;
    EXPECT_EQ(bare->FindSubTrackBySubType(5), nullptr) << "no sub-tracks";
    auto* grandchild = MakeTrack<CSequenceRealTrack>(SEQUENCE_TRACK_REAL);
    grandchild->subType = 11;
    // The grandchild is found when asked for on its direct parent, but not from two levels up.
    subs[0].track->AddSubTrack(grandchild);
    EXPECT_EQ(track->FindSubTrackBySubType(11), nullptr);
    EXPECT_EQ(subs[0].track->FindSubTrackBySubType(11), grandchild);

    // A null curve is ignored and takes no slot in the array.
    track->AddOwnedCurve(nullptr);
    EXPECT_EQ(track->ownedCurveCount, 0);
    std::vector<CAnimCurve*> curves;
    for (int32_t i = 0; i < 3; ++i) {
        curves.push_back(AnimCurveManager_CreateCurve(&g_AnimCurveManager));
        track->AddOwnedCurve(curves.back());
    }
    EXPECT_EQ(track->ownedCurveCount, 3);
    // Room is reserved ahead of need: three curves sit in an array of four, so count and capacity
    // must be kept apart.
    EXPECT_EQ(track->ownedCurveCapacity, 4);
    // The lookup key is the curve's own index, not its position in the track's array.
    EXPECT_EQ(track->FindOwnedCurve(curves[1]->index), curves[1]);
    EXPECT_EQ(track->FindOwnedCurve(77), nullptr);
}
