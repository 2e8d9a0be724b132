// Bone transforms that exported skeletons rely on, against positions worked by hand: shear, the
// inherit modes, the applied values recovered from a world transform, and the IK and transform
// constraints.

#include "SkeletonWriter.h"

#include "Files/Animation/Skeleton/Skeleton.h"
#include "Files/Animation/Skeleton/SkeletonJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace skel;
using skeleton_writer::SkeletonWriter;

namespace {
constexpr float kPoseTolerance = 1e-3f;

struct Posed {
    std::unique_ptr<SkeletonData> data;
    std::unique_ptr<Skeleton> skeleton;

    explicit Posed(const SkeletonWriter& writer)
    {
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
};

void ExpectMatrix(const Bone& bone, float a, float b, float c, float d)
{
    EXPECT_NEAR(bone.a, a, kPoseTolerance);
    EXPECT_NEAR(bone.b, b, kPoseTolerance);
    EXPECT_NEAR(bone.c, c, kPoseTolerance);
    EXPECT_NEAR(bone.d, d, kPoseTolerance);
}

void ExpectAt(const Bone& bone, float x, float y)
{
    EXPECT_NEAR(bone.worldX, x, kPoseTolerance);
    EXPECT_NEAR(bone.worldY, y, kPoseTolerance);
}

// Where the bone's far end lies.
void ExpectTip(const Bone& bone, float x, float y)
{
    EXPECT_NEAR(bone.worldX + bone.a * bone.data.length, x, kPoseTolerance);
    EXPECT_NEAR(bone.worldY + bone.c * bone.data.length, y, kPoseTolerance);
}
} // namespace

TEST(SkeletonPose, ShearTurnsEachAxisOnItsOwn)
{
    // shearY 30 turns the y axis to 120 degrees: a child 10 up lands at (-5, 8.660); shearX 30 turns
    // the x axis to 30 degrees: a child 10 along lands at (8.660, 5).
    Posed posed(SkeletonWriter()
                    .Bone("root")
                    .Bone("upward", "root", R"("shearY": 30)")
                    .Bone("up", "upward", R"("y": 10)")
                    .Bone("along", "root", R"("shearX": 30)")
                    .Bone("out", "along", R"("x": 10)"));
    ExpectAt(posed["up"], -5, 8.660f);
    ExpectAt(posed["out"], 8.660f, 5);
    ExpectMatrix(posed["upward"], 1, -0.5f, 0, 0.866f);
}

TEST(SkeletonPose, AttachmentVerticesFollowTheShear)
{
    // A box on the sheared bone: its corner 10 up lands where the y axis points, (-5, 8.660).
    Posed posed(
        SkeletonWriter()
            .Bone("root")
            .Bone("upward", "root", R"("shearY": 30, "x": 4)")
            .Slot("box", "upward", R"("attachment": "box")")
            .Attachment("box", "box", R"("type": "boundingbox", "vertexCount": 2, "vertices": [10, 0, 0, 10])"));
    const Slot& slot = *posed.skeleton->slots[0];
    float world[4] = {};
    static_cast<const VertexAttachment*>(slot.attachment)->ComputeWorldVertices(slot, 0, 4, world, 0, 2);
    EXPECT_NEAR(world[0], 14, kPoseTolerance);
    EXPECT_NEAR(world[1], 0, kPoseTolerance);
    EXPECT_NEAR(world[2], -1, kPoseTolerance);
    EXPECT_NEAR(world[3], 8.660f, kPoseTolerance);
}

TEST(SkeletonPose, InheritModesTakeOnlyWhatTheyName)
{
    struct Case {
        const char* mode;
        const char* parent; // the parent's fields
        const char* child;  // the child's further fields
        float a, b, c, d, x, y;
    };
    // Parent turned 90 degrees and scaled 2: its matrix is [0 -2; 2 0], and a child 10 along sits at
    // (0, 20). Parent scaled 2 and -2 (reflected): [2 0; 0 -2], the child at (20, 0).
    const char* turned = R"("rotation": 90, "scaleX": 2, "scaleY": 2)";
    const char* reflected = R"("scaleX": 2, "scaleY": -2)";
    const Case cases[] = {
        {"normal", turned, "", 0, -2, 2, 0, 0, 20},
        {"onlyTranslation", turned, "", 1, 0, 0, 1, 0, 20},
        {"noRotationOrReflection", turned, "", 2, 0, 0, 2, 0, 20},
        {"noScale", turned, "", 0, -1, 1, 0, 0, 20},
        {"noScaleOrReflection", turned, "", 0, -1, 1, 0, 0, 20},
        // The parent takes the child's own direction (30 degrees) to 120 degrees.
        {"noScale", turned, R"(, "rotation": 30)", -0.5f, -0.866f, 0.866f, -0.5f, 0, 20},
        {"onlyTranslation", reflected, "", 1, 0, 0, 1, 20, 0},
        {"noRotationOrReflection", reflected, "", 2, 0, 0, 2, 20, 0},
        {"noScale", reflected, "", 1, 0, 0, -1, 20, 0},
        {"noScaleOrReflection", reflected, "", 1, 0, 0, 1, 20, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.mode) + " under " + test.parent + test.child);
        Posed posed(
            SkeletonWriter()
                .Bone("root")
                .Bone("parent", "root", test.parent)
                .Bone("child", "parent", std::string(R"("x": 10, "transform": ")") + test.mode + '"' + test.child));
        ExpectMatrix(posed["child"], test.a, test.b, test.c, test.d);
        ExpectAt(posed["child"], test.x, test.y);
    }
}

TEST(SkeletonPose, AppliedValuesComeBackFromTheWorldTransform)
{
    struct Case {
        float x, y, rotation, scaleX, scaleY, shearX, shearY;
        float wantRotation, wantShearY; // shearX folds into the rotation and the y axis's shear
    };
    const Case cases[] = {
        {5, -3, 30, 2, 1.5f, 0, 0, 30, 0},
        {5, -3, 30, 2, -1.5f, 0, 20, 30, 20},
        {0, 7, -120, 0.5f, 3, 10, 0, -110, -10},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.rotation);
        // A parent turned and scaled unevenly: the child's local matrix is still recovered exactly.
        Posed posed(SkeletonWriter().Bone("root").Bone("parent", "root",
                                                       R"("rotation": 40, "scaleX": 1.5, "scaleY": 0.5, "x": 3)"));
        Bone child(*posed.data->bones[1], *posed.skeleton, posed.skeleton->bones[1].get());
        child.UpdateWorldTransformWith(test.x, test.y, test.rotation, test.scaleX, test.scaleY, test.shearX,
                                       test.shearY);
        const float a = child.a, b = child.b, c = child.c, d = child.d;
        child.UpdateAppliedTransform();
        EXPECT_NEAR(child.ax, test.x, kPoseTolerance);
        EXPECT_NEAR(child.ay, test.y, kPoseTolerance);
        EXPECT_NEAR(child.appliedRotation, test.wantRotation, kPoseTolerance);
        EXPECT_NEAR(child.ascaleX, test.scaleX, kPoseTolerance);
        EXPECT_NEAR(child.ascaleY, test.scaleY, kPoseTolerance);
        EXPECT_NEAR(child.ashearX, 0, kPoseTolerance);
        EXPECT_NEAR(child.ashearY, test.wantShearY, kPoseTolerance);
        child.UpdateWorldTransformWith(child.ax, child.ay, child.appliedRotation, child.ascaleX, child.ascaleY,
                                       child.ashearX, child.ashearY);
        ExpectMatrix(child, a, b, c, d);
    }
}

TEST(SkeletonIk, OneBonePointsAtTheTarget)
{
    struct Case {
        const char* constraint; // further fields
        float targetX, targetY;
        float rotation, scaleX, scaleY;
    };
    // The arm (length 50) at the origin; the target at (30, 40) lies 50 away at atan2(40, 30) =
    // 53.130 degrees.
    const Case cases[] = {
        {"", 30, 40, 53.130f, 1, 1},
        {R"(, "mix": 0.5)", 30, 40, 26.565f, 1, 1},
        {R"(, "stretch": true)", 60, 80, 53.130f, 2, 1},
        {R"(, "stretch": true, "uniform": true)", 60, 80, 53.130f, 2, 2},
        {R"(, "stretch": true)", 15, 20, 53.130f, 1, 1},
        {R"(, "compress": true)", 15, 20, 53.130f, 0.5f, 1},
        {R"(, "compress": true, "stretch": true, "mix": 0.5)", 60, 80, 26.565f, 1.5f, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.constraint);
        Posed posed(SkeletonWriter()
                        .Bone("root")
                        .Bone("arm", "root", R"("length": 50)")
                        .Bone("target", "root",
                              R"("x": )" + std::to_string(test.targetX) + R"(, "y": )" + std::to_string(test.targetY))
                        .Ik(std::string(R"("name": "aim", "bones": ["arm"], "target": "target")") + test.constraint));
        const Bone& arm = posed["arm"];
        EXPECT_NEAR(arm.appliedRotation, test.rotation, kPoseTolerance);
        EXPECT_NEAR(arm.WorldRotationX(), test.rotation, kPoseTolerance);
        EXPECT_NEAR(arm.ascaleX, test.scaleX, kPoseTolerance);
        EXPECT_NEAR(arm.ascaleY, test.scaleY, kPoseTolerance);
        EXPECT_FLOAT_EQ(arm.rotation, 0); // the local pose stays for the next frame
    }
}

TEST(SkeletonIk, AimsInTheParentsFrame)
{
    // Under a shoulder turned 90 degrees and scaled 2, the arm turns -36.870 degrees locally so that
    // it points at 53.130 degrees in the world.
    Posed posed(SkeletonWriter()
                    .Bone("root")
                    .Bone("shoulder", "root", R"("rotation": 90, "scaleX": 2, "scaleY": 2)")
                    .Bone("arm", "shoulder", R"("length": 10)")
                    .Bone("target", "root", R"("x": 30, "y": 40)")
                    .Ik(R"("name": "aim", "bones": ["arm"], "target": "target")"));
    EXPECT_NEAR(posed["arm"].appliedRotation, -36.870f, kPoseTolerance);
    EXPECT_NEAR(posed["arm"].WorldRotationX(), 53.130f, kPoseTolerance);
}

TEST(SkeletonIk, TwoBonesBendAtTheJointTheLawOfCosinesGives)
{
    struct Case {
        const char* constraint;
        float targetX, targetY;
        float jointX, jointY, tipX, tipY;
    };
    // Upper and lower arm, 50 each. The target at (60, 0): cos(A) = (50² + 60² - 50²) / (2·50·60) =
    // 0.6, so the upper arm turns 53.130 degrees and the joint sits at (30, -40) bending positively
    // (the lower arm turns +106.260 degrees), at (30, 40) the other way.
    const Case cases[] = {
        {"", 60, 0, 30, -40, 60, 0},
        {R"(, "bendPositive": false)", 60, 0, 30, 40, 60, 0},
        // Out of reach: the arm lies straight towards it, or stretches to it.
        {"", 120, 0, 50, 0, 100, 0},
        {R"(, "stretch": true)", 120, 0, 60, 0, 120, 0},
        // Softness 10: 100 away is 10 past the soft start, half of the 20 it takes to reach full
        // length, so the reach is 90 + 10 × (1 - 0.5²) = 97.5.
        {R"(, "softness": 10)", 100, 0, 48.75f, -11.110f, 97.5f, 0},
        // Straight up: the same triangle turned.
        {"", 0, 60, 40, 30, 0, 60},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.constraint) + " at " + std::to_string(test.targetX));
        Posed posed(SkeletonWriter()
                        .Bone("root")
                        .Bone("upper", "root", R"("length": 50)")
                        .Bone("lower", "upper", R"("length": 50, "x": 50)")
                        .Bone("target", "root",
                              R"("x": )" + std::to_string(test.targetX) + R"(, "y": )" + std::to_string(test.targetY))
                        .Ik(std::string(R"("name": "reach", "bones": ["upper", "lower"], "target": "target")") +
                            test.constraint));
        ExpectAt(posed["lower"], test.jointX, test.jointY);
        ExpectTip(posed["lower"], test.tipX, test.tipY);
    }
}

TEST(SkeletonIk, MixTurnsPartWayAndChildrenFollow)
{
    Posed posed(SkeletonWriter()
                    .Bone("root")
                    .Bone("upper", "root", R"("length": 50)")
                    .Bone("lower", "upper", R"("length": 50, "x": 50)")
                    .Bone("hand", "lower", R"("x": 50)")
                    .Bone("target", "root", R"("x": 60)")
                    .Ik(R"("name": "reach", "bones": ["upper", "lower"], "target": "target", "mix": 0.5)"));
    EXPECT_NEAR(posed["upper"].appliedRotation, -26.565f, kPoseTolerance);
    EXPECT_NEAR(posed["lower"].appliedRotation, 53.130f, kPoseTolerance);
    // The hand, a child of the lower arm, is placed after the constraint moved it.
    ExpectTip(posed["lower"], posed["hand"].worldX, posed["hand"].worldY);
}

TEST(SkeletonTransformConstraint, MovesBonesTowardsTheTarget)
{
    struct Case {
        const char* bone;       // the constrained bone's fields
        const char* constraint; // further fields
        float rotation, x, y, scaleX;
    };
    // The target stands at (100, 50) turned 90 degrees with scale 2 along its x axis.
    const Case cases[] = {
        {"", R"(, "translateMix": 0.5, "scaleMix": 0, "shearMix": 0)", 90, 50, 25, 1},
        {"", R"(, "x": 10, "scaleMix": 0)", 90, 100, 70, 1},
        {"", R"(, "rotateMix": 0, "translateMix": 0)", 0, 0, 0, 2},
        {R"("rotation": 30)", R"(, "relative": true, "translateMix": 0, "scaleMix": 0, "shearMix": 0)", 120, 0, 0, 1},
        {R"("rotation": 10)", R"(, "local": true, "rotateMix": 0.5, "translateMix": 0, "scaleMix": 0)", 50, 0, 0, 1},
        {R"("rotation": 10)", R"(, "local": true, "relative": true, "translateMix": 0, "scaleMix": 0)", 100, 0, 0, 1},
        {"", R"(, "local": true, "rotateMix": 0, "scaleMix": 0.5)", 0, 100, 50, 1.5f},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.bone) + test.constraint);
        Posed posed(SkeletonWriter()
                        .Bone("root")
                        .Bone("target", "root", R"("x": 100, "y": 50, "rotation": 90, "scaleX": 2)")
                        .Bone("follower", "root", test.bone)
                        .Bone("hand", "follower", R"("x": 10)")
                        .Transform(std::string(R"("name": "follow", "bones": ["follower"], "target": "target")") +
                                   test.constraint));
        const Bone& follower = posed["follower"];
        EXPECT_NEAR(follower.WorldRotationX(), test.rotation, kPoseTolerance);
        ExpectAt(follower, test.x, test.y);
        EXPECT_NEAR(follower.WorldScaleX(), test.scaleX, kPoseTolerance);
        // Children are placed from the constrained transform.
        ExpectAt(posed["hand"], follower.worldX + follower.a * 10, follower.worldY + follower.c * 10);
    }
}

TEST(SkeletonConstraints, RunInTheirOrder)
{
    // The transform constraint (order 0) copies the target's position before the IK constraint
    // (order 1) turns the arm at it: the arm starts at (0, 100) and points at (50, 100), so 0 degrees.
    Posed posed(SkeletonWriter()
                    .Bone("root")
                    .Bone("arm", "root", R"("length": 10)")
                    .Bone("anchor", "root", R"("y": 100)")
                    .Bone("target", "root", R"("x": 50, "y": 100)")
                    .Ik(R"("name": "aim", "order": 1, "bones": ["arm"], "target": "target")")
                    .Transform(R"("name": "hold", "order": 0, "bones": ["arm"], "target": "anchor",
                                  "rotateMix": 0, "scaleMix": 0, "shearMix": 0)"));
    ExpectAt(posed["arm"], 0, 100);
    EXPECT_NEAR(posed["arm"].WorldRotationX(), 0, kPoseTolerance);
}
