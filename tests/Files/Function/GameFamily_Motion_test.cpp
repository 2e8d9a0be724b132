/*
 * These tests run the movement, distance and path built-ins on a self made for the purpose and
 * read the outcome from its position, speed and direction fields or from the returned number. Most
 * are tables of inputs with exact answers. The two move_random tests deal with chance instead: one
 * replays the random generator to count its draws, the other repeats the call and checks bounds.
 * Calls without a self are covered as well.
 */
#include "GameFamily_Fixture.h"

#include "Platform/Random.h"

#include <cmath>
#include <cstring>

// A wrap shifts by the room size plus twice the margin, and only once self is beyond the margin.
// With margin 10, x -5 stays, -11 becomes -11 + 660 = 649, and 651 becomes -9. An axis whose flag
// is 0 is left alone however far out it is.
TEST_F(GameFamilyTest, MoveWrapBringsSelfInFromTheOtherSide)
{
    struct Case {
        float x, y;
        int horizontal, vertical;
        float margin;
        float wantX, wantY;
    };
    // The room is 640 x 480.
    const Case cases[] = {
        {-1, 5, 1, 1, 0, 639, 5},      {641, 5, 1, 1, 0, 1, 5},     {-5, 5, 1, 1, 10, -5, 5},
        {-11, 5, 1, 1, 10, 649, 5},    {651, 5, 1, 0, 10, -9, 5},   {-1, -1, 0, 1, 0, -1, 479},
        {700, 500, 0, 0, 0, 700, 500}, {320, 481, 1, 1, 0, 320, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " margin " << c.margin);
        CInstance* self = Make(3, c.x, c.y);
        const BuiltinCall call = CallBuiltin("move_wrap", {c.horizontal, c.vertical, c.margin}, self);
        EXPECT_TRUE(call.errors.empty());
        EXPECT_EQ(self->m_x, c.wantX);
        EXPECT_EQ(self->m_y, c.wantY);
    }
}

TEST_F(GameFamilyTest, MoveRandomGivesUpAfterAHundredTries)
{
    // Scaled by 100, the solid 16 x 16 Wall covers 1600 x 1600 from the room's corner, so no
    // position in the 640 x 480 room is free and every try fails.
    CInstance* floor = Make(1, 0, 0);
    floor->SetImageXScale(100);
    floor->SetImageYScale(100);
    CInstance* self = Make(0, 7, 7);
    RandomSavedState before{}, after{}, expected{};
    Random_Save(&before);
    CallBuiltin("move_random", {0, 0}, self);
    Random_Save(&after);
    EXPECT_EQ(self->m_x, 7.0f);
    EXPECT_EQ(self->m_y, 7.0f);
    // Self's 16 x 16 box stays in the room: x in [0, 624), y in [0, 464).
    Random_Restore(&before);
    // Replays 100 pairs of draws, x before y, from the saved state. Ending in the same state shows
    // that the built-in made that many tries and then stopped.
    for (int attempt = 0; attempt < 100; ++attempt) {
        Random_Int(624);
        Random_Int(464);
    }
    Random_Save(&expected);
    EXPECT_EQ(std::memcmp(&after, &expected, sizeof after), 0);
}

TEST_F(GameFamilyTest, MoveRandomPlacesOnTheGridInsideTheRoom)
{
    // The start at 7 is off the 32 grid, so a call that left self in place would fail the checks.
    CInstance* self = Make(0, 7, 7);
    for (int i = 0; i < 50; ++i) {
        CallBuiltin("move_random", {32, 32}, self);
        EXPECT_EQ(std::fmod(self->m_x, 32.0f), 0.0f);
        EXPECT_EQ(std::fmod(self->m_y, 32.0f), 0.0f);
        EXPECT_GE(self->m_x, 0.0f);
        EXPECT_LT(self->m_x, 624.0f);
        EXPECT_GE(self->m_y, 0.0f);
        EXPECT_LT(self->m_y, 464.0f);
    }
}

TEST_F(GameFamilyTest, DistancesMeasureFromTheBoundingBox)
{
    CInstance* self = Make(0, 10, 10); // box 10..26
    struct Case {
        double x, y, distance;
    };
    // The distance goes to the nearest point of the box. From (0, 0) that is the corner (10, 10),
    // giving the root of 200; a point on the edge, such as (26, 26), gives 0.
    const Case cases[] = {{15, 15, 0}, {26, 26, 0}, {30, 10, 4}, {0, 0, std::sqrt(200.0)}, {10, 29.5, 3.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_DOUBLE_EQ(CallBuiltin("distance_to_point", {c.x, c.y}, self).Number(), c.distance);
    }
    EXPECT_EQ(CallBuiltin("distance_to_object", {-1}, self).Number(), 1000000.0);
    EXPECT_EQ(CallBuiltin("distance_to_object", {4}, self).Number(), 1000000.0);
    Make(1, 28.7f, 12); // 2.7 to the right, overlapping vertically
    Make(1, 10, 60);    // 34 below
    // The gap of 2.7 comes back as 2, so its fraction is dropped, while distance_to_point above
    // keeps 3.5. The next call, with -3, gives 2 and not 0, so self is left out of its own search.
    EXPECT_EQ(CallBuiltin("distance_to_object", {1}, self).Number(), 2.0);
    EXPECT_EQ(CallBuiltin("distance_to_object", {-3}, self).Number(), 2.0);
    CInstance* diagonal = Make(2, -10, -10); // box -10..6: 4 left and 4 above
    EXPECT_FLOAT_EQ(static_cast<float>(CallBuiltin("distance_to_object", {diagonal->m_id}, self).Number()),
                    std::sqrt(32.0f));
}

TEST_F(GameFamilyTest, MotionSetAndAddCombineVectors)
{
    CInstance* self = Make(3, 0, 0);
    // Direction 90 points up and y grows downwards, hence vspeed -5. Adding 5 towards 0 then gives
    // the vector (5, -5), with a length of about 7.07 and direction 45.
    CallBuiltin("motion_add", {90, 5}, self);
    EXPECT_NEAR(self->m_vspeed, -5.0f, 1e-5);
    EXPECT_NEAR(self->m_hspeed, 0.0f, 1e-5);
    CallBuiltin("motion_add", {0, 5}, self);
    EXPECT_NEAR(self->m_speed, std::sqrt(50.0f), 1e-4);
    EXPECT_NEAR(self->m_direction, 45.0f, 1e-4);
    // Set replaces the motion instead of adding to it, and -90 is brought into range as 270.
    CallBuiltin("motion_set", {-90, 3}, self);
    EXPECT_EQ(self->m_direction, 270.0f);
    EXPECT_EQ(self->m_speed, 3.0f);
    CallBuiltin("move_towards_point", {0, -10, 2}, self);
    EXPECT_NEAR(self->m_direction, 90.0f, 1e-4);
    EXPECT_EQ(self->m_speed, 2.0f);
    // A self that is no instance is left alone.
    for (const char* name : {"motion_set", "motion_add", "move_wrap", "move_random", "path_end"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(CallBuiltin(name, {1, 1, 1}).errors.empty());
    }
    EXPECT_EQ(CallBuiltin("distance_to_object", {-3}).Number(), 1000000.0);
}

TEST_F(GameFamilyTest, PathEndKeepsThePosition)
{
    CInstance* self = Make(3, 40, 50);
    // No path was started, so ending one must leave the index at -1 and not move self.
    CallBuiltin("path_end", {}, self);
    EXPECT_EQ(self->GetPathIndex(), -1);
    EXPECT_EQ(self->m_x, 40.0f);
    EXPECT_EQ(self->m_y, 50.0f);
}

TEST_F(GameFamilyTest, PlaceSnappedAllowsAThousandth)
{
    struct Case {
        float x, y;
        double hsnap, vsnap;
        double snapped;
    };
    // An offset of 0.0005 from 64 passes and 0.002 fails. A snap of 0 or below switches its axis
    // off, which is why (5, 5) counts as snapped with 0 and -1. Otherwise both axes must fit.
    const Case cases[] = {
        {64.0005f, 7, 32, 0, 1}, {64.002f, 7, 32, 0, 0}, {64, 7, 32, 32, 0},  {64, 96, 32, 32, 1}, {48, 96, 32, 32, 0},
        {5, 5, 0, -1, 1},        {96, -32, 32, 32, 1},   {80, 96, 32, 32, 0}, {16, 0, 32, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " snaps " << c.hsnap << "," << c.vsnap);
        CInstance* self = Make(3, c.x, c.y);
        EXPECT_EQ(CallBuiltin("place_snapped", {c.hsnap, c.vsnap}, self).Number(), c.snapped);
    }
    EXPECT_EQ(CallBuiltin("place_snapped", {32, 32}).Number(), 0.0);
}
