/*
 * Checks the lines that dumping track views prints: a count line, then a frame rate line and a
 * track count line for each record in array order. An empty list still answers true.
 */
#include "support/BuiltinHarness.h"

#include "Files/TimeLine/Sequence_TrackView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(SequenceTrackView, DumpPrintsTheCountThenEachRecordsFrameRateAndTrackCount)
{
    // The second record has 0 tracks, and its count line is still expected.
    const TrackView views[] = {{30, 2}, {60, 0}};
    bool answer = false;
    const std::vector<std::string> lines = ConsoleOf([&] { answer = TrackView_Dump(views); });
    EXPECT_TRUE(answer);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"TrackView count : 2", "TrackView frameRate : 30", "TrackView trackCount : 2",
                                        "TrackView frameRate : 60", "TrackView trackCount : 0"}));
}

TEST(SequenceTrackView, DumpOfAnEmptyListPrintsOnlyTheCount)
{
    bool answer = false;
    const std::vector<std::string> lines = ConsoleOf([&] { answer = TrackView_Dump({}); });
    EXPECT_TRUE(answer);
    EXPECT_EQ(lines, (std::vector<std::string>{"TrackView count : 0"}));
}
