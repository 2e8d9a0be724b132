/*
 * Writes sequences into a game file, loads the whole file through LoadGame and compares the
 * objects it makes with what was written. The tests go from the sequence table down to tracks,
 * tags, curves, keyframes and the words of a key's payload, and end with the event keyframes and
 * the event function map. They reach the result through SequenceAt and TracksOf, which see the
 * latest load, so a loop that loads again checks the new objects. Track ids run on through the
 * whole process, so they are compared relative to another track or worked out beforehand.
 */
#include "Files/Code/Code_Function.h"
#include "Files/TimeLine/Sequence_ParameterTrack.h"
#include "Files/TimeLine/Sequence_Queries.h"
#include "Files/TimeLine/Sequence_Tags.h"
#include "SequenceLoadSupport.h"

#include <cstring>
#include <functional>

namespace {
SequenceTrackEntry TrackOf(SequenceTrackKind kind, const char* name, std::vector<SequenceKeyframeEntry> keyframes = {})
{
    SequenceTrackEntry track;
    track.kind = kind;
    track.name = name;
    track.keyframes = std::move(keyframes);
    return track;
}

SequenceEntry Named(const char* name)
{
    SequenceEntry sequence;
    sequence.name = name;
    return sequence;
}
} // namespace

TEST_F(SequenceLoadTest, SequenceRecordsEnterTheTableAtTheirEntry)
{
    SequenceEntry first = Named("seq_walk");
    first.loopmode = 2;
    first.playbackSpeed = 12.5f;
    first.playbackSpeedType = 1;
    first.length = 48.0f;
    first.xorigin = -3;
    first.yorigin = 7;
    first.volume = 0.5f;
    // Two sequences share a name and the third entry has no record, which sets up the lookups
    // below.
    ASSERT_TRUE(LoadGame({first, Named("seq_twin"), std::nullopt, Named("seq_twin")}));

    EXPECT_EQ(g_SequenceManager.sequenceCount, 4);
    const CSequence* walk = SequenceAt(0);
    ASSERT_NE(walk, nullptr);
    EXPECT_STREQ(walk->name, "seq_walk");
    EXPECT_EQ(walk->loopmode, 2);
    EXPECT_FLOAT_EQ(walk->playbackSpeed, 12.5f);
    EXPECT_EQ(walk->playbackSpeedType, 1);
    EXPECT_FLOAT_EQ(walk->length, 48.0f);
    EXPECT_FLOAT_EQ(walk->xorigin, -3.0f);
    EXPECT_FLOAT_EQ(walk->yorigin, 7.0f);
    EXPECT_FLOAT_EQ(walk->volume, 0.5f);

    // An entry without a record is a default sequence that still came from the game file.
    const CSequence* empty = SequenceAt(2);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->index, 2);
    EXPECT_TRUE(empty->createdInIDE);
    EXPECT_EQ(empty->name, nullptr);
    // No record supplies this value, so 30 is the speed a new sequence starts with.
    EXPECT_FLOAT_EQ(empty->playbackSpeed, 30.0f);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(SequenceAt(i)->index, i);
        EXPECT_TRUE(SequenceAt(i)->createdInIDE);
    }

    // The count includes the empty entry, so 3 is the last valid index and 4 the first beyond it.
    EXPECT_TRUE(SequenceManager_Exists(3));
    EXPECT_FALSE(SequenceManager_Exists(4));
    EXPECT_FALSE(SequenceManager_Exists(-1));
    EXPECT_EQ(SequenceManager_Find("seq_twin"), 1) << "the lower slot of two of a name";
    EXPECT_EQ(SequenceManager_Find("seq_walk"), 0);
    // A name must match in full: a leading part of a stored name finds nothing. A null name must
    // not find entry 2 either, although that entry's own name is null.
    EXPECT_EQ(SequenceManager_Find("seq_wal"), -1);
    EXPECT_EQ(SequenceManager_Find(nullptr), -1);
    EXPECT_STREQ(SequenceManager_GetName(0), "seq_walk");
    // Null can mean two things here, an entry without a name or an index outside the table;
    // SequenceManager_Exists tells them apart.
    EXPECT_EQ(SequenceManager_GetName(2), nullptr);
    EXPECT_EQ(SequenceManager_GetName(99), nullptr);
    EXPECT_TRUE(SequenceManager_Contains(walk));
    EXPECT_FALSE(SequenceManager_Contains(nullptr));
}

TEST_F(SequenceLoadTest, EveryTrackKindAndPayloadRoundTrips)
{
    TextKeyEntry text;
    text.text = "Hello";
    text.wrap = 1;
    text.alignmentH = 2;
    text.alignmentV = -1;
    text.font = 4;
    SequenceEntry sequence = Named("seq_all");
    // The checks below pick tracks by their position in this list, so a new kind belongs at the
    // end. The three clip mask tracks and the group get no keyframes because their kinds have no
    // store to put them in.
    sequence.tracks = {
        TrackOf(SequenceTrackKind::Graphic, "graphic", {KeyAt(0, GraphicKeyEntry{3})}),
        TrackOf(SequenceTrackKind::Audio, "audio", {KeyAt(0, AudioKeyEntry{4, 5, 6})}),
        TrackOf(SequenceTrackKind::Real, "real", {KeyAt(0, RealKeyEntry{2.5f, 0, std::nullopt})}),
        TrackOf(SequenceTrackKind::Colour, "colour", {KeyAt(0, ColourKeyEntry{0x80FF0010u, -1, std::nullopt})}),
        TrackOf(SequenceTrackKind::Bool, "bool", {KeyAt(0, BoolKeyEntry{1})}),
        TrackOf(SequenceTrackKind::String, "string", {KeyAt(0, StringKeyEntry{"words"})}),
        TrackOf(SequenceTrackKind::Sequence, "sequence", {KeyAt(0, SequenceKeyEntry{0})}),
        TrackOf(SequenceTrackKind::ClipMask, "clip"),
        TrackOf(SequenceTrackKind::ClipMaskMask, "mask"),
        TrackOf(SequenceTrackKind::ClipMaskSubject, "subject"),
        TrackOf(SequenceTrackKind::Group, "group"),
        TrackOf(SequenceTrackKind::SpriteFrames, "frames", {KeyAt(0, SpriteFramesKeyEntry{9})}),
        TrackOf(SequenceTrackKind::Instance, "instance", {KeyAt(0, InstanceKeyEntry{0})}),
        TrackOf(SequenceTrackKind::Text, "text", {KeyAt(0, text)}),
    };
    // Set on one track only, and the three numbers differ from each other, so a mix-up between
    // these fields would show.
    sequence.tracks[2].interpolation = 1;
    sequence.tracks[2].subType = 14;
    sequence.tracks[2].traits = 6;
    sequence.tracks[2].trackFlag = true;
    ASSERT_TRUE(LoadGame({sequence}));

    const std::vector<CSequenceBaseTrack*> tracks = TracksOf(SequenceAt(0));
    ASSERT_EQ(tracks.size(), sequence.tracks.size());
    for (size_t i = 0; i < tracks.size(); ++i) {
        SCOPED_TRACE(*sequence.tracks[i].name);
        EXPECT_EQ(tracks[i]->type, static_cast<int32_t>(sequence.tracks[i].kind));
        EXPECT_STREQ(tracks[i]->name, sequence.tracks[i].name->c_str());
        EXPECT_EQ(tracks[i]->trackId, tracks[0]->trackId + i) << "tracks are numbered in reading order";
        // Exactly the kinds with keys have a store, holding the one keyframe.
        const bool keyed = SequenceTrackKeyIndex(sequence.tracks[i].kind).has_value();
        EXPECT_EQ(tracks[i]->GetKeyframeStore() != nullptr, keyed);
        if (keyed) {
            EXPECT_EQ(tracks[i]->GetKeyframeStore()->GetKeyframeCount(), 1);
        }
    }
    // With no store to inspect, the class of the object is what shows that these kinds were told
    // apart.
    EXPECT_NE(dynamic_cast<CSequenceClipMaskTrack*>(tracks[7]), nullptr);
    EXPECT_NE(dynamic_cast<CSequenceClipMask_MaskTrack*>(tracks[8]), nullptr);
    EXPECT_NE(dynamic_cast<CSequenceClipMask_SubjectTrack*>(tracks[9]), nullptr);
    EXPECT_NE(dynamic_cast<CSequenceGroupTrack*>(tracks[10]), nullptr);

    EXPECT_EQ(PayloadOf<CGraphicTrackKey>(tracks[0], 0)->spriteIndex, 3);
    const CAudioTrackKey* audio = PayloadOf<CAudioTrackKey>(tracks[1], 0);
    EXPECT_EQ(audio->soundIndex, 4);
    EXPECT_EQ(audio->emitterIndex, 5);
    EXPECT_EQ(audio->playbackMode, 6);
    auto* real = dynamic_cast<CSequenceRealTrack*>(tracks[2]);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(real->interpolation, 1);
    EXPECT_EQ(real->subType, 14);
    EXPECT_EQ(real->traits, 6);
    EXPECT_TRUE(real->trackFlag);
    const CRealTrackKey* realKey = PayloadOf<CRealTrackKey>(real, 0);
    EXPECT_FLOAT_EQ(realKey->value, 2.5f);
    // Index 0 comes back as written; with no curve in the record, the key names a curve of the
    // table and does not carry one.
    EXPECT_EQ(realKey->curveIndex, 0);
    EXPECT_FALSE(realKey->curveEmbedded);
    EXPECT_EQ(PayloadOf<CColorTrackKey>(tracks[3], 0)->value, 0x80FF0010u);
    EXPECT_EQ(PayloadOf<CColorTrackKey>(tracks[3], 0)->curveIndex, -1);
    EXPECT_TRUE(PayloadOf<CBoolTrackKey>(tracks[4], 0)->value);
    EXPECT_STREQ(PayloadOf<CStringTrackKey>(tracks[5], 0)->value, "words");
    EXPECT_EQ(PayloadOf<CSequenceTrackKey>(tracks[6], 0)->sequence, 0);
    EXPECT_EQ(PayloadOf<CSpriteFramesTrackKey>(tracks[11], 0)->imageIndex, 9);
    EXPECT_EQ(PayloadOf<CInstanceTrackKey>(tracks[12], 0)->objectIndex, 0);
    const CTextTrackKey* textKey = PayloadOf<CTextTrackKey>(tracks[13], 0);
    EXPECT_STREQ(textKey->text, "Hello");
    EXPECT_TRUE(textKey->wrap);
    // The low byte holds the horizontal part and the rest the vertical part with its sign: 2 and
    // -1 pack to 0xFFFFFF02. The vertical part has to be shifted as a signed value, or -1 would
    // come back as 16777215.
    EXPECT_EQ(textKey->alignment & 0xFFu, 2u);
    EXPECT_EQ(static_cast<int32_t>(textKey->alignment) >> 8, -1);
    EXPECT_EQ(textKey->fontIndex, 4);
}

TEST_F(SequenceLoadTest, PayloadWordsReadAsTheirFieldsSay)
{
    struct Case {
        const char* what;
        SequenceKeyPayload payload;
        SequenceTrackKind kind;
        std::function<void(CSequenceBaseTrack*)> check;
    };
    // These words show how much of a stored value counts. For the bool, 256 is 0x100 with a low
    // byte of 0, so it reads as false, while 0x101 has a low byte of 1 and reads as true. For
    // wrap, 2 reads as false although it is not zero.
    const Case cases[] = {
        {"bool 256 is false: only the low byte counts", BoolKeyEntry{256}, SequenceTrackKind::Bool,
         [](CSequenceBaseTrack* t) { EXPECT_FALSE(PayloadOf<CBoolTrackKey>(t, 0)->value); }},
        {"bool 0x101 is true", BoolKeyEntry{0x101}, SequenceTrackKind::Bool,
         [](CSequenceBaseTrack* t) { EXPECT_TRUE(PayloadOf<CBoolTrackKey>(t, 0)->value); }},
        {"wrap 2 is false", TextKeyEntry{"t", 2, 0, 0, -1}, SequenceTrackKind::Text,
         [](CSequenceBaseTrack* t) { EXPECT_FALSE(PayloadOf<CTextTrackKey>(t, 0)->wrap); }},
        {"alignment 0x0102 is horizontal 2, vertical 1", TextKeyEntry{"t", 1, 2, 1, -1}, SequenceTrackKind::Text,
         [](CSequenceBaseTrack* t) {
             const uint32_t alignment = PayloadOf<CTextTrackKey>(t, 0)->alignment;
             EXPECT_EQ(alignment, 0x0102u);
             EXPECT_EQ(alignment & 0xFFu, 2u);
             EXPECT_EQ(static_cast<int32_t>(alignment) >> 8, 1);
         }},
        {"a null string", StringKeyEntry{std::nullopt}, SequenceTrackKind::String,
         [](CSequenceBaseTrack* t) { EXPECT_EQ(PayloadOf<CStringTrackKey>(t, 0)->value, nullptr); }},
        {"curve index 5 without a curve 5 is kept", RealKeyEntry{1.0f, 5, std::nullopt}, SequenceTrackKind::Real,
         [](CSequenceBaseTrack* t) {
             // No curve is loaded here, yet the index is not reset to -1 and the load does not
             // fail; code that uses the key has to expect an index without a curve.
             const CRealTrackKey* key = PayloadOf<CRealTrackKey>(t, 0);
             EXPECT_EQ(key->curveIndex, 5);
             EXPECT_FALSE(key->curveEmbedded);
             EXPECT_EQ(key->embeddedCurve, nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SequenceEntry sequence = Named("seq");
        sequence.tracks = {TrackOf(c.kind, "t", {KeyAt(0, c.payload)})};
        // Each load replaces the previous one, so index 0 is this case's sequence.
        ASSERT_TRUE(LoadGame({sequence}));
        c.check(TracksOf(SequenceAt(0))[0]);
    }
}

TEST_F(SequenceLoadTest, KeysWithACurveOfTheirOwnKeepItOutOfTheTable)
{
    AnimCurveEntry own;
    // The second channel has no points at all, which is allowed and must not disturb the reading
    // of what follows.
    own.channels = {ChannelThrough(0, {{0, 1}, {1, 3}}), ChannelThrough(2, {})};
    SequenceEntry sequence = Named("seq");
    // Index 5 is written beside a curve of the key's own, so the key ends up with both;
    // curveEmbedded shows that it carries one.
    sequence.tracks = {TrackOf(SequenceTrackKind::Real, "real", {KeyAt(0, RealKeyEntry{1.0f, 5, own})}),
                       TrackOf(SequenceTrackKind::Colour, "colour", {KeyAt(0, ColourKeyEntry{0u, -1, own})})};
    ASSERT_TRUE(LoadGame({sequence}));
    // Embedded curves are reached through their key and take no slot in the table, which is why
    // the curve's index below is -1.
    EXPECT_EQ(g_AnimCurveManager.curveCount, 0);
    const std::vector<CSequenceBaseTrack*> tracks = TracksOf(SequenceAt(0));
    const CRealTrackKey* real = PayloadOf<CRealTrackKey>(tracks[0], 0);
    EXPECT_TRUE(real->curveEmbedded);
    EXPECT_EQ(real->curveIndex, 5) << "the word read stays";
    ASSERT_NE(real->embeddedCurve, nullptr);
    const CAnimCurve* curve = real->embeddedCurve;
    EXPECT_EQ(curve->index, -1);
    EXPECT_EQ(curve->name, nullptr);
    EXPECT_EQ(curve->createdInIDE, 0);
    ASSERT_EQ(curve->channelCount, 2);
    EXPECT_EQ(curve->channels[0]->pointCount, 2);
    EXPECT_FLOAT_EQ(curve->channels[0]->points[1]->value, 3.0f);
    EXPECT_EQ(curve->channels[1]->type, 2);
    EXPECT_EQ(curve->channels[1]->pointCount, 0);
    EXPECT_FALSE(AnimCurveManager_Contains(curve));
    ASSERT_NE(PayloadOf<CColorTrackKey>(tracks[1], 0)->embeddedCurve, nullptr);
    // The reader went on after each curve: the colour track and its key were read whole.
    EXPECT_EQ(PayloadOf<CColorTrackKey>(tracks[1], 0)->embeddedCurve->channelCount, 2);
}

TEST_F(SequenceLoadTest, TracksKeepTheirTagsCurvesAndSubTracks)
{
    SequenceTrackEntry group = TrackOf(SequenceTrackKind::Group, "group");
    // A second tag of a type replaces the first; an unknown type is one word and no tag.
    group.tags = {{1, 0}, {7, 0}, {0, 41}, {0, 42}, {2, 0}};
    // Only the resource of curve type makes something; one of another type and one without a type
    // are passed over, and the reader must still land on the curve after them.
    SequenceOwnedResource other;
    other.type = "SomethingElse";
    SequenceOwnedResource none;
    none.type = std::nullopt;
    SequenceOwnedResource curve;
    curve.curve.channels = {ChannelThrough(1, {{0, 0}, {1, 1}})};
    group.ownedResources = {other, none, curve};
    group.subTracks = {TrackOf(SequenceTrackKind::Graphic, "first", {KeyAt(0, GraphicKeyEntry{1})}),
                       TrackOf(SequenceTrackKind::Group, "second")};
    group.subTracks[1].subTracks = {TrackOf(SequenceTrackKind::Group, "inner")};
    SequenceEntry sequence = Named("seq");
    sequence.tracks = {group, TrackOf(SequenceTrackKind::Group, "after")};
    AnimCurveEntry chunkCurve;
    chunkCurve.name = "curve_chunk";
    ASSERT_TRUE(LoadGame({sequence}, {chunkCurve}));

    const std::vector<CSequenceBaseTrack*> tracks = TracksOf(SequenceAt(0));
    ASSERT_EQ(tracks.size(), 2u);
    CSequenceBaseTrack* top = tracks[0];
    ASSERT_NE(top->FindTag(TRACK_TAG_INVISIBLE), nullptr);
    ASSERT_NE(top->FindTag(TRACK_TAG_DISABLE), nullptr);
    ASSERT_NE(top->FindTag(TRACK_TAG_LINK), nullptr);
    EXPECT_EQ(static_cast<TagLink*>(top->FindTag(TRACK_TAG_LINK))->linkedTrackId, 42u);
    EXPECT_EQ(top->FindTag(7), nullptr);
    // Five entries were written: type 7 makes no tag and the two links share one place, which
    // leaves types 0, 1 and 2.
    EXPECT_EQ(top->tags->Count(), 3);

    ASSERT_EQ(top->ownedCurveCount, 1);
    const CAnimCurve* owned = top->ownedCurves[0];
    EXPECT_EQ(owned->index, 1) << "the next free slot after the chunk's curve";
    EXPECT_TRUE(AnimCurveManager_Contains(owned));
    // An owned curve is not marked as made in the IDE, even though it came out of the game file
    // and sits in the table.
    EXPECT_EQ(owned->createdInIDE, 0);
    EXPECT_EQ(owned->channels[0]->type, 1);

    CSequenceBaseTrack* first = top->firstSubTrack;
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name, "first");
    EXPECT_EQ(first->parentTrack, top);
    ASSERT_NE(first->nextTrack, nullptr);
    CSequenceBaseTrack* second = first->nextTrack;
    EXPECT_STREQ(second->name, "second");
    // The children form a list from firstSubTrack through nextTrack, and lastSubTrack must point
    // at its final member.
    EXPECT_EQ(top->lastSubTrack, second);
    ASSERT_NE(second->firstSubTrack, nullptr);
    EXPECT_STREQ(second->firstSubTrack->name, "inner");
    // A track, then its sub-tracks, then the next track of its list.
    EXPECT_EQ(first->trackId, top->trackId + 1);
    // Counted from the group as 0, first is 1, second 2, inner 3 and after 4, so a whole branch is
    // numbered before the next track beside it.
    EXPECT_EQ(second->firstSubTrack->trackId, top->trackId + 3);
    EXPECT_EQ(tracks[1]->trackId, top->trackId + 4);
    EXPECT_STREQ(tracks[1]->name, "after");
}

TEST_F(SequenceLoadTest, KeyframesEnterTheirStoreInFrameOrderOnce)
{
    SequenceEntry sequence = Named("seq");
    // File order is 10, 30, 20 and 10 again, so the store has to sort by frame and also meets a
    // frame it already holds.
    sequence.tracks = {TrackOf(SequenceTrackKind::Graphic, "g",
                               {KeyAt(10, GraphicKeyEntry{1}), KeyAt(30, GraphicKeyEntry{2}),
                                KeyAt(20, GraphicKeyEntry{3}), KeyAt(10, GraphicKeyEntry{4})})};
    // Two payloads on one channel: the second replaces the first.
    sequence.tracks[0].keyframes[1].keys.push_back({0, GraphicKeyEntry{5}});
    // This payload goes to another channel, so it joins the one on channel 0 instead of replacing
    // it.
    sequence.tracks[0].keyframes[1].keys.push_back({2, GraphicKeyEntry{6}});
    ASSERT_TRUE(LoadGame({sequence}));
    CSequenceBaseTrack* track = TracksOf(SequenceAt(0))[0];
    auto* store = dynamic_cast<CKeyFrameStore<CGraphicTrackKey*>*>(track->GetKeyframeStore());
    ASSERT_EQ(store->count, 3);
    EXPECT_FLOAT_EQ(store->keyframes[0]->frame, 10.0f);
    EXPECT_FLOAT_EQ(store->keyframes[1]->frame, 20.0f);
    EXPECT_FLOAT_EQ(store->keyframes[2]->frame, 30.0f);
    EXPECT_EQ(PayloadOf<CGraphicTrackKey>(track, 0)->spriteIndex, 1) << "the first of two at one frame stays";
    EXPECT_EQ(PayloadOf<CGraphicTrackKey>(track, 1)->spriteIndex, 3);
    EXPECT_EQ(PayloadOf<CGraphicTrackKey>(track, 2)->spriteIndex, 5);
    EXPECT_EQ(PayloadOf<CGraphicTrackKey>(track, 2, 2)->spriteIndex, 6);
    EXPECT_EQ(store->keyframes[2]->channels->Count(), 2);
}

TEST_F(SequenceLoadTest, LinkedTracksFillTheStoreAtTheEndOfTheirChain)
{
    SequenceEntry sequence = Named("seq");
    sequence.tracks = {TrackOf(SequenceTrackKind::Real, "source", {KeyAt(0, RealKeyEntry{1.0f, -1, std::nullopt})}),
                       TrackOf(SequenceTrackKind::Real, "linked", {KeyAt(5, RealKeyEntry{2.0f, -1, std::nullopt})}),
                       TrackOf(SequenceTrackKind::Graphic, "other kind", {KeyAt(5, GraphicKeyEntry{2})})};
    // Ids count every track read in this process: the first track takes the next one.
    const uint32_t firstId = NextTrackId() + 1;
    // Tag type 0 links a track to another by id. The id has to be known before the file is built,
    // which is why the next one is worked out in advance.
    sequence.tracks[1].tags = {{0, firstId}};
    sequence.tracks[2].tags = {{0, firstId}};
    ASSERT_TRUE(LoadGame({sequence}));
    const std::vector<CSequenceBaseTrack*> tracks = TracksOf(SequenceAt(0));
    // If the id worked out above were not the first track's, the links would point elsewhere and
    // the counts below would mean nothing.
    ASSERT_EQ(tracks[0]->trackId, firstId);
    // The source holds its own key and the one written for the linked track, whose own store
    // exists but stays empty.
    EXPECT_EQ(tracks[0]->GetKeyframeStore()->GetKeyframeCount(), 2);
    EXPECT_EQ(tracks[1]->GetKeyframeStore()->GetKeyframeCount(), 0);
    EXPECT_FLOAT_EQ(PayloadOf<CRealTrackKey>(tracks[0], 1)->value, 2.0f);
    // Keys of another kind than the chain's store are dropped.
    EXPECT_EQ(tracks[0]->GetKeyframeStore()->GetKeyframeCount(), 2);
    EXPECT_EQ(tracks[2]->GetKeyframeStore()->GetKeyframeCount(), 0);
}

TEST_F(SequenceLoadTest, MessageAndMomentKeyframesSnapToTheEndWithLengthZero)
{
    struct Case {
        float frame;
        float stored;
    };
    // The limit lies between 0.0001 and 0.0003 before the end: 29.9999 becomes 30 and 29.9997
    // stays. A frame past the end is not pulled back, as 31 shows.
    const Case cases[] = {{29.9999f, 30.0f}, {29.9997f, 29.9997f}, {30.0f, 30.0f}, {31.0f, 31.0f}, {3.0f, 3.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        SequenceEntry sequence = Named("seq");
        sequence.length = 30.0f;
        sequence.messages = {KeyAt(c.frame, MessageKeyEntry{{"hello", std::nullopt, "bye"}}, 7.0f)};
        sequence.moments = {KeyAt(c.frame, MomentKeyEntry{"instance_create_depth", std::nullopt}, 5.0f)};
        ASSERT_TRUE(LoadGame({sequence}));
        const CSequence* s = SequenceAt(0);
        ASSERT_EQ(s->messageEventKeyframes->count, 1);
        ASSERT_EQ(s->momentKeyframes->count, 1);
        EXPECT_FLOAT_EQ(s->messageEventKeyframes->keyframes[0]->frame, c.stored);
        EXPECT_FLOAT_EQ(s->momentKeyframes->keyframes[0]->frame, c.stored);
        // Lengths of 7 and 5 were written; both are stored as 0 whether or not the frame snapped
        // to the end.
        EXPECT_EQ(s->messageEventKeyframes->keyframes[0]->length, 0.0f);
        EXPECT_EQ(s->momentKeyframes->keyframes[0]->length, 0.0f);
        const CMessageEventKey* message = s->messageEventKeyframes->keyframes[0]->channels->Find(0)->value;
        // The null string in the middle counts as an event and keeps its place, so code that walks
        // the events has to expect null entries.
        ASSERT_EQ(message->eventCount, 3);
        EXPECT_STREQ(message->events[0], "hello");
        EXPECT_EQ(message->events[1], nullptr);
        EXPECT_STREQ(message->events[2], "bye");
        EXPECT_STREQ(s->momentKeyframes->keyframes[0]->channels->Find(0)->value->eventName, "instance_create_depth");
    }
}

TEST_F(SequenceLoadTest, MomentCountsDecideWhetherANameFollows)
{
    struct Case {
        std::optional<std::string> event;
        int32_t count;
        const char* stored;
    };
    // A count above 0 means that one name follows, whatever the number, so 3 is read like 1. With
    // 0 or a negative count no name is read and the event name stays null.
    const Case cases[] = {{std::nullopt, 0, nullptr},
                          {"moment_fn", 1, "moment_fn"},
                          {"moment_fn", 3, "moment_fn"},
                          {std::nullopt, 1, nullptr},
                          {std::nullopt, -2, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        SequenceEntry sequence = Named("seq");
        sequence.moments = {KeyAt(1, MomentKeyEntry{c.event, c.count}), KeyAt(2, MomentKeyEntry{"after", 1})};
        ASSERT_TRUE(LoadGame({sequence}));
        const auto* moments = SequenceAt(0)->momentKeyframes;
        ASSERT_EQ(moments->count, 2) << "the keyframe after it was read from the right place";
        const char* name = moments->keyframes[0]->channels->Find(0)->value->eventName;
        if (c.stored == nullptr)
            EXPECT_EQ(name, nullptr);
        else
            EXPECT_STREQ(name, c.stored);
        EXPECT_STREQ(moments->keyframes[1]->channels->Find(0)->value->eventName, "after");
    }
}

TEST_F(SequenceLoadTest, EventFunctionEntriesCountWhenNamed)
{
    // Names can be resolved only against registered functions, so this has to come before the load
    // that builds the map.
    RegisterGameFunctionsOnce();
    int32_t create = -1;
    ASSERT_TRUE(Function_Find("instance_create_depth", &create));
    SequenceEntry sequence = Named("seq");
    sequence.eventFunctions = {
        {3, "instance_create_depth"},  // mapped
        {-1, "instance_create_depth"}, // counted, no entry
        {4, "no_such_function"},       // counted, no entry
        {5, std::nullopt},             // skipped
        {6, ""},                       // skipped
    };
    ASSERT_TRUE(LoadGame({sequence}));
    const CSequence* s = SequenceAt(0);
    // The counter is not the size of the map. The first three entries have a non-empty name and
    // are counted, but only the first has both a key that is not negative and a known function, so
    // it alone is mapped.
    EXPECT_EQ(s->eventFunctionCount, 3);
    EXPECT_EQ(s->eventFunctionMap.Count(), 1);
    ASSERT_NE(s->eventFunctionMap.Find(3), nullptr);
    // The map holds the function's index, not its name, so the name has been resolved by the time
    // the load ends.
    EXPECT_EQ(s->eventFunctionMap.Find(3)->value, create);
}
