// The script properties of a sequence instance: its sequence, head, direction, speed and volume with
// their checks, the read-only state, the evaluation nodes and the element id.
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_EvalNode.h"
#include "Files/TimeLine/Sequence_Instance.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Object/Object_Event.h"
#include "SequenceTestSupport.h"
#include "Sequence_ScriptSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {
// Gives each test a sequence of length 60 and an instance that plays it, and reaches the instance
// through its script properties.
class SequenceInstanceStructProperties : public SequenceGameTest {
protected:
    void SetUp() override
    {
        SequenceGameTest::SetUp();
        m_sequence = SequenceManager_CreateSequence(&g_SequenceManager);
        m_instance = CreateSequenceInstance(&g_SequenceManager);
        // These stop SetUp before the pointers are dereferenced below.
        ASSERT_NE(m_sequence, nullptr);
        ASSERT_NE(m_instance, nullptr);
        m_sequence->length = 60.0f;
        // The instance refers to its sequence by index, not by pointer, and -1 stands for none.
        m_instance->sequence = m_sequence->index;
    }

    // Reads a property that must succeed and be a number. The kind is checked because val is only
    // meaningful for a number.
    double ReadNumber(const char* name)
    {
        PropertyAccess read;
        ReadProperty(read, m_instance, name);
        EXPECT_TRUE(read.errors.empty()) << name;
        EXPECT_EQ(RValue_Kind(read.value), KIND_NUMBER) << name;
        return read.value.val;
    }

    // Returns the console lines, because the setters tested here report a refused value there and
    // not as a script error. A script error fails the test at once.
    std::vector<std::string> Write(const char* name, RValue value)
    {
        PropertyAccess write;
        WriteProperty(write, m_instance, name, value);
        EXPECT_TRUE(write.errors.empty()) << name;
        return write.console;
    }

    CSequence* m_sequence = nullptr;
    CSequenceInstance* m_instance = nullptr;
};
} // namespace

TEST_F(SequenceInstanceStructProperties, InstanceIsANativeStructWithItsPrototype)
{
    EXPECT_STREQ(m_instance->m_pClassName, "SequenceInstance");
    ASSERT_NE(m_instance->m_pPrototype, nullptr);
    EXPECT_STREQ(m_instance->m_pPrototype->m_pClassName, "SequenceInstancePrototype");
}

TEST_F(SequenceInstanceStructProperties, HeadPositionStaysWithinTheSequenceAndMovesBothHeads)
{
    // The stored head is limited to 0 up to the length of 60, both ends included: 1000 becomes 60
    // and -3 becomes 0. NaN, which compares false with every bound, must end as 0 too. The
    // expected values are exact in a float, so plain equality is enough.
    struct Case {
        double written;
        float stored;
    };
    const Case cases[] = {
        {12.5, 12.5f}, {1000, 60.0f}, {60, 60.0f}, {-3, 0.0f}, {std::numeric_limits<double>::quiet_NaN(), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        // Set to a value that no case stores, so a setter that moved only headPosition would be
        // caught.
        m_instance->previousHeadPosition = 7.0f;
        Write("headPosition", Number(c.written));
        EXPECT_EQ(m_instance->headPosition, c.stored);
        EXPECT_EQ(m_instance->previousHeadPosition, c.stored);
        EXPECT_EQ(ReadNumber("headPosition"), c.stored);
    }
    // With no sequence there is no length to limit the head, so 1000 is kept.
    m_instance->sequence = -1;
    Write("headPosition", Number(1000));
    EXPECT_EQ(m_instance->headPosition, 1000.0f) << "without a sequence only the lower bound holds";
}

TEST_F(SequenceInstanceStructProperties, DirectionSpeedAndVolumeFollowTheirRules)
{
    struct Case {
        const char* property;
        double written;
        double readBack;
    };
    // The order matters for headDirection: only the sign of a written value counts, and 0 leaves
    // the direction as it was. The first 0 therefore reads back the -1 from before it, and the
    // second the 1. speedScale takes negative values and zero unchanged, while volume is raised to
    // at least 0.
    const Case cases[] = {
        {"headDirection", -0.5, -1}, {"headDirection", 0, -1}, {"headDirection", 3, 1}, {"headDirection", 0, 1},
        {"speedScale", -2.5, -2.5},  {"speedScale", 0, 0},     {"volume", 0.5, 0.5},    {"volume", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.property) + " = " + std::to_string(c.written));
        EXPECT_TRUE(Write(c.property, Number(c.written)).empty());
        EXPECT_EQ(ReadNumber(c.property), c.readBack);
    }
}

TEST_F(SequenceInstanceStructProperties, StateFlagsAndTheGameVariablesAreReadOnlyNumbers)
{
    EXPECT_EQ(ReadNumber("paused"), 0);
    EXPECT_EQ(ReadNumber("finished"), 0);
    // Set on the fields directly, to show that the properties read the current state and give the
    // flags as 0 or 1.
    m_instance->paused = true;
    m_instance->finished = true;
    EXPECT_EQ(ReadNumber("paused"), 1);
    EXPECT_EQ(ReadNumber("finished"), 1);

    // These two properties read globals and not the instance, so a new value shows at once.
    g_AsyncLoadMap = 6;
    g_EventDataMap = 9;
    EXPECT_EQ(ReadNumber("async_load"), 6);
    EXPECT_EQ(ReadNumber("event_data"), 9);
    // The globals outlive the fixture, so they are set back to -1 for the tests that follow.
    g_AsyncLoadMap = -1;
    g_EventDataMap = -1;

    for (const char* name : {"paused", "finished", "activeTracks", "elementID", "async_load", "event_data"}) {
        const RValue* cell = PropertyCell(m_instance, name);
        ASSERT_NE(cell, nullptr);
        ASSERT_EQ(RValue_Kind(*cell), KIND_OBJECT);
    }
}

TEST_F(SequenceInstanceStructProperties, SequenceReadsAsTheStructOrTheIndex)
{
    PropertyAccess present;
    ReadProperty(present, m_instance, "sequence");
    ASSERT_EQ(RValue_Kind(present.value), KIND_OBJECT);
    EXPECT_EQ(present.value.pObj, m_sequence);

    // When the index names no sequence, the getter returns the raw number in place of a struct,
    // for -1 as well as for an unused index such as 40.
    m_instance->sequence = -1;
    EXPECT_EQ(ReadNumber("sequence"), -1);
    m_instance->sequence = 40;
    EXPECT_EQ(ReadNumber("sequence"), 40);
}

// The cases run in order on one instance. A refused value keeps the current index, the third case
// switches to the other sequence, and the fourth switches back, which is why the null object at
// the end must leave the first index in place. An accepted change prints a console line too, so
// console output alone does not mean a refusal.
TEST_F(SequenceInstanceStructProperties, SequenceIsChangedOnlyToAnExistingSequence)
{
    CSequence* other = SequenceManager_CreateSequence(&g_SequenceManager);
    ASSERT_NE(other, nullptr);
    struct Case {
        const char* what;
        RValue value;
        std::vector<std::string> console;
        int32_t stored;
    };
    std::vector<Case> cases;
    cases.push_back({"a missing index",
                     Number(9999),
                     {"sequence property - specified sequence does not exist"},
                     m_sequence->index});
    cases.push_back({"a track",
                     ObjectRef(Sequence_CreateTrack(SEQUENCE_TRACK_GROUP)),
                     {"sequence property - specified object is not a sequence"},
                     m_sequence->index});
    cases.push_back({"the other struct",
                     ObjectRef(other),
                     {"setting sequence ID " + std::to_string(other->index) + "!!!"},
                     other->index});
    cases.push_back({"the first index",
                     Number(m_sequence->index),
                     {"setting sequence ID " + std::to_string(m_sequence->index) + "!!!"},
                     m_sequence->index});
    // Value-initialised so that its object pointer is null, then marked as an object to get past
    // the number case.
    RValue null{};
    null.kind = KIND_OBJECT;
    cases.push_back({"a null object", null, {"sequence property - invalid sequence specified"}, m_sequence->index});
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set again for each case, to show that neither a refused nor an accepted change moves the
        // head.
        m_instance->headPosition = 5.0f;
        EXPECT_EQ(Write("sequence", c.value), c.console);
        EXPECT_EQ(m_instance->sequence, c.stored);
        EXPECT_EQ(m_instance->headPosition, 5.0f) << "nothing else is reset";
    }
}

TEST_F(SequenceInstanceStructProperties, ActiveTracksListTheTopLevelNodes)
{
    // With no nodes the whole property reads as an empty array, but asking for an element of it is
    // an error.
    PropertyAccess none;
    ReadProperty(none, m_instance, "activeTracks");
    EXPECT_TRUE(ObjectsOf(none.value).empty());
    PropertyAccess outside;
    ReadProperty(outside, m_instance, "activeTracks", 0);
    EXPECT_EQ(outside.errors, std::vector<std::string>{"trying to access index 0 from an array with 0 elements"});

    auto* first = new TrackEvalNode();
    auto* second = new TrackEvalNode();
    // The nodes form a singly linked list from activeTracks. The array follows it from the head,
    // so index 1 is the second node.
    first->next = second;
    m_instance->activeTracks = first;
    PropertyAccess both;
    ReadProperty(both, m_instance, "activeTracks");
    EXPECT_EQ(ObjectsOf(both.value), (std::vector<KKObjectBase*>{first, second}));
    PropertyAccess element;
    ReadProperty(element, m_instance, "activeTracks", 1);
    ASSERT_EQ(RValue_Kind(element.value), KIND_OBJECT);
    EXPECT_EQ(element.value.pObj, second);
}

TEST_F(SequenceInstanceStructProperties, ElementIdOfAnInstanceNoElementPlaysIsMinusOne)
{
    // A stale id. Reading the property also writes to the instance: when no element plays it, the
    // getter stores -1 in the field and returns that.
    m_instance->elementID = 77;
    EXPECT_EQ(ReadNumber("elementID"), -1);
    EXPECT_EQ(m_instance->elementID, -1);
    EXPECT_EQ(ReadNumber("elementID"), -1);
}

TEST_F(SequenceInstanceStructProperties, AnIndexedWriteIsRefused)
{
    // The last argument makes this a write to element 0. It bypasses the Write helper, which
    // expects no script errors, and speedScale must keep its initial 1.
    PropertyAccess write;
    WriteProperty(write, m_instance, "speedScale", Number(4), 0);
    EXPECT_EQ(write.errors, std::vector<std::string>{"trying to index a property which is not an array"});
    EXPECT_EQ(m_instance->speedScale, 1.0f);
}
