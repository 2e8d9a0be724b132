/*
 * Checks animation curves from two sides: curve records read from a game file into the curve
 * table, and channels built in code whose points are baked into a polyline and evaluated. LoadGame
 * supplies the first test; the others use MakeChannel and need no file records. The channel type
 * picks the way of baking: 0 keeps straight lines between the points, 1 gives smooth pieces and 2
 * bezier pieces. No test deletes what it makes, since the fixture's teardown runs a full
 * collection.
 */
#include "Files/TimeLine/Sequence_Queries.h"
#include "SequenceLoadSupport.h"

#include <cmath>

namespace {
AnimCurveEntry CurveNamed(const char* name, std::vector<CurveChannelEntry> channels = {})
{
    AnimCurveEntry curve;
    curve.name = name;
    curve.channels = std::move(channels);
    return curve;
}

// A channel made in code, with its control points (posx, value).
CAnimCurveChannel* MakeChannel(int32_t type, std::vector<std::pair<float, float>> points, int32_t iterations = 16)
{
    auto* channel = new CAnimCurveChannel();
    channel->type = type;
    channel->iterations = iterations;
    for (const auto& [x, y] : points) {
        auto* point = new CCurvePoint();
        point->posx = x;
        point->value = y;
        channel->AddPoint(point);
    }
    return channel;
}

std::vector<CurveBakedPoint> Baked(CAnimCurveChannel* channel)
{
    int32_t count = 0;
    const CurveBakedPoint* points = channel->GetBakedPoints(&count);
    return std::vector<CurveBakedPoint>(points, points + count);
}
} // namespace

TEST_F(SequenceLoadTest, CurveRecordsEnterTheTableAtTheirEntry)
{
    CurveChannelEntry bezier = ChannelThrough(2, {}, 4);
    bezier.name = "shape";
    // ChannelThrough fills in only positions and values, so the points are replaced here: each
    // lists posx, value, the in handle and the out handle, x before y.
    bezier.points = {{0.0f, 1.0f, -0.1f, -0.2f, 0.3f, 0.4f}, {1.0f, 2.0f, -0.5f, -0.6f, 0.7f, 0.8f}};
    ASSERT_TRUE(LoadGame({}, {CurveNamed("curve_a", {bezier, ChannelThrough(0, {})}), std::nullopt,
                              CurveNamed("curve_twin"), CurveNamed("curve_twin")}));
    EXPECT_EQ(g_AnimCurveManager.curveCount, 4);
    const CAnimCurve* a = CurveAt(0);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->name, "curve_a");
    ASSERT_EQ(a->channelCount, 2);
    const CAnimCurveChannel* shape = a->channels[0];
    EXPECT_STREQ(shape->name, "shape");
    EXPECT_EQ(shape->type, 2);
    EXPECT_EQ(shape->iterations, 4);
    ASSERT_EQ(shape->pointCount, 2);
    const CCurvePoint* p = shape->points[1];
    EXPECT_FLOAT_EQ(p->posx, 1.0f);
    EXPECT_FLOAT_EQ(p->value, 2.0f);
    EXPECT_FLOAT_EQ(p->inHandleX, -0.5f);
    EXPECT_FLOAT_EQ(p->inHandleY, -0.6f);
    EXPECT_FLOAT_EQ(p->outHandleX, 0.7f);
    EXPECT_FLOAT_EQ(p->outHandleY, 0.8f);
    EXPECT_EQ(a->channels[1]->pointCount, 0) << "a channel of no points";
    EXPECT_EQ(a->channels[1]->name, nullptr);

    // The missing entry still takes up slot 1 as a nameless curve without channels, so later
    // curves keep their index.
    const CAnimCurve* empty = CurveAt(1);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->name, nullptr);
    EXPECT_EQ(empty->channelCount, 0);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(CurveAt(i)->index, i);
        EXPECT_EQ(CurveAt(i)->createdInIDE, 1);
    }
    EXPECT_EQ(CurveAt(3)->channelCount, 0) << "a curve of no channels";

    EXPECT_EQ(AnimCurveManager_Find("curve_twin"), 2);
    EXPECT_EQ(AnimCurveManager_Find("curve_a"), 0);
    EXPECT_EQ(AnimCurveManager_Find("nothing"), -1);
    EXPECT_TRUE(AnimCurveManager_Exists(1));
    EXPECT_FALSE(AnimCurveManager_Exists(4));
    EXPECT_STREQ(AnimCurveManager_GetName(3), "curve_twin");
    EXPECT_EQ(AnimCurveManager_GetName(-1), nullptr);
    EXPECT_TRUE(AnimCurveManager_Contains(a));
}

TEST_F(SequenceLoadTest, BezierChannelsBakeStepsPerPairAndTheEndPoint)
{
    CAnimCurveChannel* straight = MakeChannel(2, {{0.0f, 0.0f}, {1.0f, 2.0f}});
    const std::vector<CurveBakedPoint> line = Baked(straight);
    // One pair of points times two times the default 16 iterations, plus the end point, makes 33.
    ASSERT_EQ(line.size(), 33u);
    for (size_t i = 0; i < line.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(line[i].y, 2.0f * line[i].x, 1e-5f) << "all handles 0: on the line";
    }
    // Handles are offsets from their own point, so zero handles put the inner control points on
    // the end points and x becomes t * t * (3 - 2t), about 0.00287 here.
    EXPECT_FLOAT_EQ(line[1].x, (1.0f / 32) * (1.0f / 32) * (3.0f - 2.0f / 32)) << "the cubic's ease at t = 1/32";
    EXPECT_FLOAT_EQ(line.back().x, 1.0f);

    CAnimCurveChannel* three = MakeChannel(2, {{0, 0}, {0.5f, 1}, {1, 0}}, 3);
    EXPECT_EQ(Baked(three).size(), 13u) << "(3 - 1) x 2 x 3 + 1";

    CAnimCurveChannel* handles = MakeChannel(2, {{0, 0}, {1, 0}}, 1);
    // One iteration gives the steps t = 0, 0.5 and 1. The handles are set before the first bake,
    // so no MarkChanged is needed.
    handles->points[0]->outHandleY = 1.0f;
    handles->points[1]->inHandleY = 1.0f;
    const std::vector<CurveBakedPoint> bulge = Baked(handles);
    ASSERT_EQ(bulge.size(), 3u);
    EXPECT_FLOAT_EQ(bulge[1].x, 0.5f);
    EXPECT_FLOAT_EQ(bulge[1].y, 0.75f) << "3 x 1 x 0.25 x 0.5 + 3 x 1 x 0.5 x 0.25";
}

TEST_F(SequenceLoadTest, SmoothChannelsBakeMonotonePiecesInTheirOwnUnits)
{
    CAnimCurveChannel* smooth = MakeChannel(1, {{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.25f}});
    const std::vector<CurveBakedPoint> points = Baked(smooth);
    // Smooth pieces take 16 steps each, not twice that as bezier pairs do: 2 x 16 + 1 = 33, and
    // the second piece starts at index 16.
    ASSERT_EQ(points.size(), 33u);
    EXPECT_FLOAT_EQ(points.front().x, 0.0f);
    EXPECT_FLOAT_EQ(points.back().x, 1.0f);
    EXPECT_FLOAT_EQ(points.back().y, 0.25f);
    EXPECT_FLOAT_EQ(points[16].x, 0.5f) << "the second piece starts at the middle point";
    EXPECT_NEAR(points[16].y, 1.0f, 1e-5f);
    for (size_t i = 1; i < points.size(); ++i)
        EXPECT_GE(points[i].x, points[i - 1].x) << i;

    // The normalisation of the values is undone: each piece starts at its point's own value.
    struct Case {
        float first, second;
    };
    for (const Case c : {Case{0.2f, 0.7f}, Case{-5.0f, -3.0f}, Case{10.0f, 40.0f}}) {
        SCOPED_TRACE(c.first);
        const std::vector<CurveBakedPoint> two = Baked(MakeChannel(1, {{0, c.first}, {1, c.second}}, 4));
        ASSERT_EQ(two.size(), 5u);
        // For -5 and -3 the five points must start at -5, pass -4 in the middle and end at -3,
        // which fails if either the scale or the offset of the values is not put back.
        EXPECT_NEAR(two[0].y, c.first, 1e-5f);
        EXPECT_FLOAT_EQ(two[4].y, c.second);
        // Two points make a straight piece.
        EXPECT_NEAR(two[2].y, (c.first + c.second) / 2, 1e-4f * std::fabs(c.second - c.first));
    }
}

TEST_F(SequenceLoadTest, ShapedChannelsOfOnePointPrintAndBakeNothing)
{
    struct Case {
        int32_t type;
        const char* message;
    };
    const Case cases[] = {
        {1, "Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required\n"},
        {2, "Cannot evaluate bezier animation curve, a minimum of 2 points is required\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CAnimCurveChannel* channel = MakeChannel(c.type, {{0.5f, 3.0f}});
        // gtest allows one capture of stdout at a time; Take ends it before the next pass starts
        // another, and it must follow Baked, which does the printing.
        PrintedText printed;
        EXPECT_TRUE(Baked(channel).empty());
        EXPECT_EQ(printed.Take(), c.message);
    }
}

TEST_F(SequenceLoadTest, ChannelsEvaluateOnTheirPolylineAndFollowChanges)
{
    CAnimCurveChannel* linear = MakeChannel(0, {{0, 0}, {0.5f, 10}, {1, 0}});
    struct Case {
        float x, value;
    };
    // Outside the points the end values hold, so -1 and 2 both give 0; at 0.25, halfway between 0
    // and 10, the value is 5.
    for (const Case c : {Case{-1, 0}, Case{0, 0}, Case{0.25f, 5}, Case{0.5f, 10}, Case{0.75f, 5}, Case{2, 0}}) {
        SCOPED_TRACE(c.x);
        EXPECT_FLOAT_EQ(linear->Evaluate(c.x), c.value);
    }
    EXPECT_FALSE(linear->NeedsBake());
    linear->points[1]->value = 20;
    // Writing to value alone tells the channel nothing; MarkChanged makes the next Evaluate bake
    // again, and 0.25 then lies halfway to 20.
    linear->points[1]->MarkChanged();
    EXPECT_FLOAT_EQ(linear->Evaluate(0.25f), 10.0f);
    EXPECT_FALSE(linear->NeedsBake());

    // A parent that gathers changes rebakes the channel on the way.
    auto* curve = new CAnimCurve();
    curve->AddChannel(linear);
    curve->MarkChanged();
    linear->points[1]->value = 4;
    linear->points[1]->MarkChanged();
    EXPECT_TRUE(curve->IsChangedSince(curve->changeSerial - 1));
    int32_t count = 0;
    EXPECT_FLOAT_EQ(linear->GetBakedPoints(&count)[1].y, 4.0f);

    EXPECT_FLOAT_EQ(MakeChannel(0, {})->Evaluate(0.5f), 0.0f) << "no points";
    EXPECT_FLOAT_EQ(MakeChannel(0, {{0.3f, 7}})->Evaluate(0.9f), 7.0f) << "one point";
    // Two points at one x leave no width to interpolate over; the first point's value wins.
    EXPECT_FLOAT_EQ(MakeChannel(0, {{0.5f, 1}, {0.5f, 3}})->Evaluate(0.5f), 1.0f) << "a vertical step";
}
