// The script properties of a sequence asset: the settings with their checks, the event keyframe
// arrays and the track list, read and assigned as a script does.
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/TimeLine/Sequence_Track.h"
#include "SequenceTestSupport.h"
#include "Sequence_ScriptSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {
// The same text is expected for a read and for a write with an index, on plain settings as well as
// on the keyframe arrays.
const std::string kNotAnArray = "trying to index a property which is not an array";

// SetUp gives each test its own sequence, created in the manager's table after the base fixture is
// ready. The tests change it directly or through PropertyAccess records and then compare both
// views, the script's and the members'.
class SequenceStructProperties : public SequenceGameTest {
protected:
    void SetUp() override
    {
        SequenceGameTest::SetUp();
        m_sequence = SequenceManager_CreateSequence(&g_SequenceManager);
        ASSERT_NE(m_sequence, nullptr);
    }

    // A wrong kind is reported with the property's name but does not stop the test, since EXPECT
    // carries on and val is returned regardless. The number is copied out before the record
    // releases the value.
    double ReadNumber(const char* name)
    {
        PropertyAccess read;
        ReadProperty(read, m_sequence, name);
        EXPECT_EQ(RValue_Kind(read.value), KIND_NUMBER) << name;
        return read.value.val;
    }

    // The pointers are collected before the record releases the array. A value that is no array
    // comes back from ObjectsOf as one null entry, so an empty result really means an empty track
    // list.
    std::vector<KKObjectBase*> ReadTracks()
    {
        PropertyAccess read;
        ReadProperty(read, m_sequence, "tracks");
        return ObjectsOf(read.value);
    }

    CSequenceBaseTrack* AddGroupTrack()
    {
        CSequenceBaseTrack* track = Sequence_CreateTrack(SEQUENCE_TRACK_GROUP);
        m_sequence->AddTrack(track);
        return track;
    }

    CSequence* m_sequence = nullptr;
};
} // namespace

TEST_F(SequenceStructProperties, SequenceIsANativeStructWithItsPrototype)
{
    EXPECT_STREQ(m_sequence->m_pClassName, "Sequence");
    ASSERT_NE(m_sequence->m_pPrototype, nullptr);
    EXPECT_STREQ(m_sequence->m_pPrototype->m_pClassName, "SequencePrototype");
    // ReadProperty and WriteProperty look their accessor cell up on the prototype, so a name
    // missing here would make the tests below fail for want of a cell.
    for (const char* name : {"name", "loopmode", "playbackSpeed", "playbackSpeedType", "length", "xorigin", "yorigin",
                             "volume", "messageEventKeyframes", "momentKeyframes", "tracks", "toString"})
        EXPECT_NE(m_sequence->m_pPrototype->FindProperty(name), nullptr) << name;
}

TEST_F(SequenceStructProperties, NumberSettingsAreStoredWithTheirChecks)
{
    struct Case {
        const char* property;
        double written;
        double readBack;
        std::vector<std::string> console;
    };
    // The rows run in order on one sequence, so a refused write reads back what the row before
    // left: loopmode 3 and -1 both still read 2. The fraction in 1.7 is cut off to 1. A negative
    // length or volume is stored as 0 without a console line, while playbackSpeed and xorigin keep
    // their sign.
    const Case cases[] = {
        {"loopmode", 2, 2, {}},
        {"loopmode", 3, 2, {"Trying to set loopmode property of sequence to out-of-bounds value 3.000000"}},
        {"loopmode", -1, 2, {"Trying to set loopmode property of sequence to out-of-bounds value -1.000000"}},
        {"loopmode", 1.7, 1, {}},
        {"playbackSpeed", -2, -2, {}},
        {"playbackSpeedType", 1, 1, {}},
        {"playbackSpeedType",
         2,
         1,
         {"Trying to set playbackSpeedType property of sequence to out-of-bounds value 2.000000"}},
        {"length", 12.5, 12.5, {}},
        {"length", -5, 0, {}},
        {"xorigin", -7.5, -7.5, {}},
        {"yorigin", 3, 3, {}},
        {"volume", 0.25, 0.25, {}},
        {"volume", -1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.property) + " = " + std::to_string(c.written));
        PropertyAccess write;
        WriteProperty(write, m_sequence, c.property, Number(c.written));
        // An out-of-bounds setting gives a console line only; it must not raise a script error.
        EXPECT_TRUE(write.errors.empty());
        EXPECT_EQ(write.console, c.console);
        // Exact comparison works because 12.5, -7.5 and 0.25 have exact binary forms, so storing
        // them in a narrower float loses nothing.
        EXPECT_EQ(ReadNumber(c.property), c.readBack);
    }
    // The members hold what the last accepted rows wrote, which shows that the accessors reach the
    // fields themselves: length went from 12.5 to 0 and the speed stayed at -2.
    EXPECT_EQ(m_sequence->length, 0.0f);
    EXPECT_EQ(m_sequence->playbackSpeed, -2.0f);
}

TEST_F(SequenceStructProperties, NameIsReadAsAStringAndReplacedByACopy)
{
    // A new sequence has a null name, yet a script must get a string value and not undefined.
    PropertyAccess unnamed;
    ReadProperty(unnamed, m_sequence, "name");
    ASSERT_EQ(RValue_Kind(unnamed.value), KIND_STRING);
    EXPECT_STREQ(unnamed.value.pRefString->m_pText, "");

    RValue text = Text("intro");
    PropertyAccess write;
    // WriteProperty releases the value before it returns, so text is spent after this call and the
    // name compared below has to outlive it.
    WriteProperty(write, m_sequence, "name", text);
    ASSERT_NE(m_sequence->name, nullptr);
    EXPECT_STREQ(m_sequence->name, "intro");

    PropertyAccess named;
    ReadProperty(named, m_sequence, "name");
    ASSERT_EQ(RValue_Kind(named.value), KIND_STRING);
    EXPECT_STREQ(named.value.pRefString->m_pText, "intro");
}

TEST_F(SequenceStructProperties, AScalarGivenAnIndexIsRefusedAndUnchanged)
{
    // Set to something other than the 1 written below, so that a write slipping past the index
    // check would show.
    m_sequence->length = 8.0f;
    PropertyAccess read;
    ReadProperty(read, m_sequence, "length", 0);
    EXPECT_EQ(read.errors, std::vector<std::string>{kNotAnArray});

    // The number 1 is a valid loopmode, so there the index alone can be the reason for the
    // refusal.
    for (const char* property : {"name", "loopmode", "playbackSpeed", "length", "volume"}) {
        SCOPED_TRACE(property);
        PropertyAccess write;
        WriteProperty(write, m_sequence, property, Number(1), 1);
        EXPECT_EQ(write.errors, std::vector<std::string>{kNotAnArray});
    }
    EXPECT_EQ(m_sequence->length, 8.0f);
    EXPECT_EQ(m_sequence->loopmode, 0);
    EXPECT_EQ(m_sequence->name, nullptr);

    // The keyframe arrays can only be read whole. Even index 0 gets the scalar's error, unlike the
    // tracks property, which does accept an index.
    PropertyAccess keyframe;
    ReadProperty(keyframe, m_sequence, "messageEventKeyframes", 0);
    EXPECT_EQ(keyframe.errors, std::vector<std::string>{kNotAnArray});
}

TEST_F(SequenceStructProperties, TracksReadFromTheLastAppendedWithRangeChecks)
{
    CSequenceBaseTrack* a = AddGroupTrack();
    CSequenceBaseTrack* b = AddGroupTrack();
    // The script's order is the reverse of the order of appending: b was added last and is entry
    // 0.
    EXPECT_EQ(ReadTracks(), (std::vector<KKObjectBase*>{b, a}));

    PropertyAccess first;
    ReadProperty(first, m_sequence, "tracks", 0);
    ASSERT_EQ(RValue_Kind(first.value), KIND_OBJECT);
    EXPECT_EQ(first.value.pObj, b);

    // With two tracks the valid indices are 0 and 1, so 2 is the first one outside. The -1 below
    // must fail in the same way and not be taken for ARRAY_INDEX_NO_INDEX, which would return the
    // whole list.
    PropertyAccess outside;
    ReadProperty(outside, m_sequence, "tracks", 2);
    EXPECT_EQ(outside.errors, std::vector<std::string>{"trying to access index 2 from an array with 2 elements"});
    PropertyAccess negative;
    ReadProperty(negative, m_sequence, "tracks", -1);
    EXPECT_EQ(negative.errors, std::vector<std::string>{"trying to access index -1 from an array with 2 elements"});
}

TEST_F(SequenceStructProperties, AssigningTheTracksBackReversesThem)
{
    CSequenceBaseTrack* a = AddGroupTrack();
    CSequenceBaseTrack* b = AddGroupTrack();
    CSequenceBaseTrack* c = AddGroupTrack();
    PropertyAccess read;
    ReadProperty(read, m_sequence, "tracks");
    ASSERT_EQ(ObjectsOf(read.value), (std::vector<KKObjectBase*>{c, b, a}));
    // The record releases read.value and WriteProperty releases what it is given, so the write
    // needs a reference of its own. Passing read.value directly would release the array twice.
    RValue same{};
    RValue_Copy(&same, &read.value);
    PropertyAccess write;
    WriteProperty(write, m_sequence, "tracks", same);
    EXPECT_TRUE(write.errors.empty());
    // Assignment appends the entries in array order while reading starts at the last one. The
    // array c, b, a therefore makes c the first track and a the last, and reads back as a, b, c.
    EXPECT_EQ(ReadTracks(), (std::vector<KKObjectBase*>{a, b, c}));
    EXPECT_EQ(m_sequence->firstTrack, c);
    EXPECT_EQ(m_sequence->lastTrack, a);
    // Both ends had a neighbour before, b in each case. A link left over from the old order would
    // turn the list into a loop.
    EXPECT_EQ(c->prevTrack, nullptr);
    EXPECT_EQ(a->nextTrack, nullptr);
}

TEST_F(SequenceStructProperties, AssigningFewerTracksDropsTheOthersFromTheList)
{
    CSequenceBaseTrack* a = AddGroupTrack();
    CSequenceBaseTrack* b = AddGroupTrack();
    PropertyAccess write;
    WriteProperty(write, m_sequence, "tracks", ObjectArray({b}));
    EXPECT_EQ(ReadTracks(), (std::vector<KKObjectBase*>{b}));
    // The dropped track is only unlinked and can still be inspected here. Its link to b and b's
    // link back to it must both be cleared, or a walk from b would reach a track that is no longer
    // in the list.
    EXPECT_EQ(a->nextTrack, nullptr);
    EXPECT_EQ(b->prevTrack, nullptr);

    PropertyAccess empty;
    // An empty array is a valid assignment that empties the list, in contrast to a value that is
    // no array, which is ignored.
    WriteProperty(empty, m_sequence, "tracks", ObjectArray({}));
    EXPECT_TRUE(ReadTracks().empty());
    EXPECT_EQ(m_sequence->firstTrack, nullptr);
}

TEST_F(SequenceStructProperties, BadTrackAssignmentsChangeNothing)
{
    CSequenceBaseTrack* a = AddGroupTrack();
    CSequenceBaseTrack* b = AddGroupTrack();
    struct Case {
        const char* what;
        RValue value;
        int32_t index;
        std::vector<std::string> errors;
    };
    std::vector<Case> cases;
    // The sequence is an object too, so checking for an object reference is not enough; the entry
    // has to be a track.
    cases.push_back({"the sequence itself first",
                     ObjectArray({m_sequence, a}),
                     ARRAY_INDEX_NO_INDEX,
                     {"Entry 0 in array passed to tracks property is not a track"}});
    // ObjectArray takes objects only, so the array is built from two tracks and its second item is
    // then overwritten with a number.
    RValue mixed = ObjectArray({a, b});
    RValue_SetNumber(mixed.pArray->GetItem(1), 4);
    cases.push_back({"a number second",
                     mixed,
                     ARRAY_INDEX_NO_INDEX,
                     {"Entry 1 in array passed to tracks property is not a track"}});
    // The links are members of the track itself, so a track can stand in the list only once. The
    // error names the repeat, entry 2, and not the first occurrence.
    cases.push_back({"a track twice",
                     ObjectArray({a, b, a}),
                     ARRAY_INDEX_NO_INDEX,
                     {"Entry 2 in array passed to tracks property repeats an earlier track"}});
    // A value that is no array is ignored without an error.
    cases.push_back({"the number 5", Number(5), ARRAY_INDEX_NO_INDEX, {}});
    cases.push_back(
        {"one element", ObjectRef(a), 0, {"Can't currently set an individual element of the tracks property"}});
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        PropertyAccess write;
        WriteProperty(write, m_sequence, "tracks", c.value, c.index);
        EXPECT_EQ(write.errors, c.errors);
        // Entries 1 and 2 are bad in some cases although valid ones precede them, so the whole
        // array has to be checked before the list is touched. Otherwise the order or the number of
        // tracks would differ here.
        EXPECT_EQ(ReadTracks(), (std::vector<KKObjectBase*>{b, a}));
    }
}

TEST_F(SequenceStructProperties, EventKeyframesReadAsTheStoresKeyframes)
{
    auto* store = m_sequence->momentKeyframes;
    // Added with frame 4 before frame 1: AddKeyframe keeps the store ordered by frame, so the
    // later addition becomes entry 0. The read must return the store's own keyframe objects in
    // that order.
    ASSERT_TRUE(store->AddKeyframe(4, 1, false, false, OnePayload(new CMomentEventKey())));
    ASSERT_TRUE(store->AddKeyframe(1, 1, false, false, OnePayload(new CMomentEventKey())));
    PropertyAccess read;
    ReadProperty(read, m_sequence, "momentKeyframes");
    EXPECT_EQ(ObjectsOf(read.value), (std::vector<KKObjectBase*>{store->keyframes[0], store->keyframes[1]}));
    EXPECT_EQ(static_cast<CKeyframeBase*>(ObjectsOf(read.value)[0])->frame, 1.0f);

    PropertyAccess messages;
    ReadProperty(messages, m_sequence, "messageEventKeyframes");
    EXPECT_TRUE(ObjectsOf(messages.value).empty());

    // Clearing the pointer is what makes the store missing; left dangling, the accessors would
    // work on freed memory. A read then answers -1, but an assignment is an error, even with an
    // empty array.
    delete m_sequence->messageEventKeyframes;
    m_sequence->messageEventKeyframes = nullptr;
    PropertyAccess missing;
    ReadProperty(missing, m_sequence, "messageEventKeyframes");
    ASSERT_EQ(RValue_Kind(missing.value), KIND_NUMBER);
    EXPECT_EQ(missing.value.val, -1);
    PropertyAccess corrupt;
    WriteProperty(corrupt, m_sequence, "messageEventKeyframes", ObjectArray({}));
    EXPECT_EQ(corrupt.errors, std::vector<std::string>{"Sequence data is corrupted"});
}

TEST_F(SequenceStructProperties, AssignedKeyframesAreStoredInTheArraysOrder)
{
    auto* store = m_sequence->momentKeyframes;
    ASSERT_TRUE(store->AddKeyframe(1, 1, false, false, OnePayload(new CMomentEventKey())));
    auto* later = new Keyframe<CMomentEventKey*>();
    later->frame = 9;
    auto* middle = new Keyframe<CMomentEventKey*>();
    middle->frame = 5;
    // Taken before the assignment, which may replace the store's pointer array.
    KKObjectBase* first = store->keyframes[0];
    PropertyAccess write;
    // The frames are 9, 1 and 5 in array order. Unlike AddKeyframe, the assignment does not sort,
    // so they stay in that order, and a keyframe already in the store may be passed again.
    WriteProperty(write, m_sequence, "momentKeyframes", ObjectArray({later, first, middle}));
    EXPECT_TRUE(write.errors.empty());
    ASSERT_EQ(store->count, 3);
    EXPECT_EQ(store->capacity, 4);
    EXPECT_EQ(store->keyframes[0], later);
    EXPECT_EQ(store->keyframes[1], first);
    EXPECT_EQ(store->keyframes[2], middle);

    PropertyAccess ignored;
    // A number is ignored and must not empty the store.
    WriteProperty(ignored, m_sequence, "momentKeyframes", Number(5));
    EXPECT_TRUE(ignored.errors.empty());
    EXPECT_EQ(store->count, 3);
}

TEST_F(SequenceStructProperties, BadKeyframeAssignmentsChangeNothing)
{
    auto* store = m_sequence->messageEventKeyframes;
    ASSERT_TRUE(store->AddKeyframe(2, 1, false, false, OnePayload(new CMessageEventKey())));
    KKObjectBase* kept = store->keyframes[0];
    // A keyframe of another payload kind would be read as the store's kind by the evaluation.
    auto* graphic = new Keyframe<CGraphicTrackKey*>();
    const std::string invalid = "Invalid value found in keyframe array passed to keyframes property";
    struct Case {
        const char* what;
        RValue value;
        int32_t index;
        std::vector<std::string> errors;
    };
    std::vector<Case> cases;
    cases.push_back(
        {"a track", ObjectArray({Sequence_CreateTrack(SEQUENCE_TRACK_GROUP)}), ARRAY_INDEX_NO_INDEX, {invalid}});
    // The first entry is valid and already stored, so the refusal has to come from checking the
    // second one before anything is replaced.
    cases.push_back({"a keyframe of graphic keys", ObjectArray({kept, graphic}), ARRAY_INDEX_NO_INDEX, {invalid}});
    cases.push_back(
        {"one element", ObjectRef(kept), 0, {"Can't currently set an individual element of the keyframes property"}});
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        PropertyAccess write;
        WriteProperty(write, m_sequence, "messageEventKeyframes", c.value, c.index);
        EXPECT_EQ(write.errors, c.errors);
        ASSERT_EQ(store->count, 1);
        EXPECT_EQ(store->keyframes[0], kept);
    }
}

TEST_F(SequenceStructProperties, AssignedTracksStayAliveThroughACollection)
{
    CSequenceBaseTrack* dropped = AddGroupTrack();
    CSequenceBaseTrack* kept = Sequence_CreateTrack(SEQUENCE_TRACK_GROUP);
    const Watched droppedWatch(dropped);
    const Watched keptWatch(kept);
    {
        // The record ends with this block, so nothing it holds can count as a reference during the
        // collection. From then on kept is reachable through the sequence's list alone.
        PropertyAccess write;
        WriteProperty(write, m_sequence, "tracks", ObjectArray({kept}));
    }
    CollectEverything();
    EXPECT_TRUE(keptWatch.Alive());
    EXPECT_FALSE(droppedWatch.Alive()) << "a track no longer in the list is left to the collector";
    EXPECT_EQ(ReadTracks(), (std::vector<KKObjectBase*>{kept}));
}
