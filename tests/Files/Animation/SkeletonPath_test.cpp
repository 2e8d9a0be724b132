// Path constraints against places worked by hand: a chain of three 50-long bones on a straight path
// from (0, 0) to (300, 0) whose handles lie evenly along it, so that distance along the path is
// simply x; and the tangent where a curve leaves its first point.

#include "SkeletonWriter.h"

#include "Files/Animation/Skeleton/Skeleton.h"
#include "Files/Animation/Skeleton/SkeletonJson.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace skel;
using skeleton_writer::SkeletonWriter;

namespace {
constexpr float kPathTolerance = 2e-3f;

// Points of three vertices each: the handle before, the point, the handle after.
const char* const kStraightPath =
    R"("type": "path", "vertexCount": 6, "vertices": [-100, 0, 0, 0, 100, 0, 200, 0, 300, 0, 400, 0],
       "lengths": [300])";

struct Chain {
    std::unique_ptr<SkeletonData> data;
    std::unique_ptr<Skeleton> skeleton;

    Chain(const std::string& constraint, const std::string& trackBone = "", const char* path = kStraightPath,
          const char* first = R"("length": 50, "rotation": 90)")
    {
        SkeletonWriter writer;
        writer.Bone("root")
            .Bone("track", "root", trackBone)
            .Bone("c1", "root", first)
            .Bone("c2", "c1", R"("length": 50, "x": 50)")
            .Bone("c3", "c2", R"("length": 50, "x": 50)")
            .Slot("track", "track", R"("attachment": "line")")
            .Attachment("track", "line", path)
            .Path(R"("name": "follow", "bones": ["c1", "c2", "c3"], "target": "track")" + constraint);
        SkeletonJson reader(nullptr);
        const std::string json = writer.Json();
        data = reader.ReadSkeletonData(json.data(), json.size());
        if (data == nullptr) {
            ADD_FAILURE() << reader.Error();
            return;
        }
        skeleton = std::make_unique<Skeleton>(*data);
        skeleton->UpdateWorldTransform();
    }
    const Bone& operator[](const char* name) const { return *skeleton->FindBone(name); }

    void Expect(const char* name, float x, float y, float rotation) const
    {
        SCOPED_TRACE(name);
        const Bone& bone = (*this)[name];
        EXPECT_NEAR(bone.worldX, x, kPathTolerance);
        EXPECT_NEAR(bone.worldY, y, kPathTolerance);
        EXPECT_NEAR(bone.WorldRotationX(), rotation, kPathTolerance);
    }
};
} // namespace

TEST(SkeletonPath, ChainFollowsThePath)
{
    struct Case {
        const char* constraint;
        float x1, x2, x3, rotation;
    };
    const Case cases[] = {
        // Percent position 0.1 of 300 is 30; length spacing puts each bone its length further on.
        {R"(, "position": 0.1)", 30, 80, 130, 0},
        {R"(, "positionMode": "fixed", "position": 30)", 30, 80, 130, 0},
        {R"(, "positionMode": "fixed", "position": 30, "spacing": 10)", 30, 90, 150, 0},
        {R"(, "positionMode": "fixed", "position": 30, "spacingMode": "fixed", "spacing": 20)", 30, 50, 70, 0},
        {R"(, "position": 0.1, "spacingMode": "percent", "spacing": 0.1)", 30, 60, 90, 0},
        {R"(, "position": 0.1, "rotateMode": "chain")", 30, 80, 130, 0},
        // Before the start and past the end the path goes on straight.
        {R"(, "positionMode": "fixed", "position": -20)", -20, 30, 80, 0},
        {R"(, "positionMode": "fixed", "position": 220)", 220, 270, 320, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.constraint);
        Chain chain(test.constraint);
        chain.Expect("c1", test.x1, 0, test.rotation);
        chain.Expect("c2", test.x2, 0, test.rotation);
        chain.Expect("c3", test.x3, 0, test.rotation);
    }
}

TEST(SkeletonPath, MixesPlaceAndTurnPartWay)
{
    // The chain starts upright (90 degrees): half the rotate mix leaves it at 45.
    Chain half(R"(, "position": 0.1, "rotateMix": 0.5, "translateMix": 0)");
    half.Expect("c1", 0, 0, 45);
    Chain none(R"(, "position": 0.1, "rotateMix": 0, "translateMix": 0.5)");
    none.Expect("c1", 15, 0, 90);
}

TEST(SkeletonPath, FollowsThePathBoneAndScalesTheChain)
{
    // The path's bone turned 90 degrees carries the path upwards.
    Chain turned(R"(, "position": 0.1)", R"("rotation": 90)");
    turned.Expect("c1", 0, 30, 90);
    turned.Expect("c3", 0, 130, 90);
    // Chain scale: 100 apart, each 50-long bone stretches to twice its length.
    Chain scaled(R"(, "positionMode": "fixed", "spacingMode": "fixed", "spacing": 100, "rotateMode": "chainScale")");
    EXPECT_NEAR(scaled["c1"].WorldScaleX(), 2, kPathTolerance);
    scaled.Expect("c2", 100, 0, 0);
}

TEST(SkeletonPath, TangentWhereTheCurveLeavesItsPoint)
{
    // The curve leaves (0, 0) towards its handle at (0, 100): straight up, 90 degrees; at its end it
    // arrives at (100, 0) from the handle at (100, 100), heading down (-90 degrees).
    const char* curve = R"("type": "path", "vertexCount": 6,
                           "vertices": [0, -100, 0, 0, 0, 100, 100, 100, 100, 0, 100, -100], "lengths": [200])";
    Chain start(R"(, "positionMode": "fixed", "spacingMode": "fixed", "spacing": 0)", "", curve, R"("length": 50)");
    start.Expect("c1", 0, 0, 90);
    Chain end(R"(, "position": 1, "spacingMode": "fixed")", "", curve, R"("length": 50)");
    end.Expect("c1", 100, 0, -90);
}

TEST(SkeletonPath, TimelinesKeyPositionSpacingAndMix)
{
    SkeletonJson reader(nullptr);
    const std::string json =
        SkeletonWriter()
            .Bone("root")
            .Bone("track", "root")
            .Bone("c1", "root", R"("length": 50)")
            .Slot("track", "track", R"("attachment": "line")")
            .Attachment("track", "line", kStraightPath)
            .Path(R"("name": "follow", "bones": ["c1"], "target": "track", "positionMode": "fixed")")
            .Animation("slide", R"("path": {"follow": {
                "position": [{"time": 0, "position": 0}, {"time": 1, "position": 200}],
                "mix": [{"time": 0, "rotateMix": 1, "translateMix": 0.5}]}})")
            .Json();
    const auto data = reader.ReadSkeletonData(json.data(), json.size());
    ASSERT_TRUE(data) << reader.Error();
    Skeleton skeleton(*data);
    data->FindAnimation("slide")->Apply(skeleton, -1, 0.25f, false, nullptr, 1);
    skeleton.UpdateWorldTransform();
    // Position 50 with half the translate mix: halfway from 0.
    EXPECT_NEAR(skeleton.FindBone("c1")->worldX, 25, kPathTolerance);
    EXPECT_FLOAT_EQ(skeleton.pathConstraints[0]->position, 50);
}
