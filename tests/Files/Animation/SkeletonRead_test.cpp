// Reading exported skeletons: linked meshes, the timelines of shear, two colours and constraints,
// clear errors naming what the data asks for that does not exist, and the bounds on how large a
// skeleton may be.

#include "SkeletonFixture.h"
#include "SkeletonWriter.h"

#include "Files/Animation/Skeleton/Atlas.h"
#include "Files/Animation/Skeleton/Skeleton.h"
#include "Files/Animation/Skeleton/SkeletonJson.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace skel;
using skeleton_writer::SkeletonWriter;

namespace {
// Holds the outcome of one read, good or bad: data is null when the reader refuses the JSON, and
// error then carries its message. The atlas is declared before data and so destroyed after it,
// which keeps it alive for as long as the data could refer to it.
struct Read {
    std::unique_ptr<Atlas> atlas;
    std::unique_ptr<SkeletonData> data;
    std::string error;

    explicit Read(const std::string& json)
    {
        atlas = Atlas::Parse(skeleton_fixture::kAtlas, "", nullptr, error);
        SkeletonJson reader(atlas.get());
        data = reader.ReadSkeletonData(json.data(), json.size());
        // The reader lives only in this constructor, so its message is copied out for the test to
        // compare later.
        error = reader.Error();
    }
};

// A 32 by 16 quad of two triangles, with v = 1 along its lower edge. The braces are left out so
// that a test can paste these fields into an attachment of its own naming.
const char* const kMesh = R"("type": "mesh", "uvs": [0, 1, 1, 1, 1, 0, 0, 0], "triangles": [0, 1, 2, 2, 3, 0],
                             "vertices": [0, -8, 32, -8, 32, 8, 0, 8], "hull": 4)";
} // namespace

// The links form a chain, "still" to "copy" to "fore", so a parent that is itself a linked mesh
// has to resolve too.
TEST(SkeletonRead, LinkedMeshesShareTheirParentsShape)
{
    // The deform key skips one number and adds 4 to the next, which is the y of the first vertex:
    // -8 becomes -4.
    const std::string json = R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
        "skins": [{"name": "default", "attachments": {"s": {"fore": {)" +
                             std::string(kMesh) + R"(},
            "copy": {"type": "linkedmesh", "parent": "fore", "path": "upper"},
            "still": {"type": "linkedmesh", "parent": "copy", "path": "upper", "deform": false}}}}],
        "animations": {"bend": {"deform": {"default": {"s": {"fore": [{"time": 0, "offset": 1, "vertices": [4]}]}}}}}})";
    Read read(json);
    // An ASSERT rather than an EXPECT, because the lines below dereference the data.
    ASSERT_TRUE(read.data) << read.error;
    const Skin& skin = *read.data->defaultSkin;
    const auto& parent = static_cast<const MeshAttachment&>(*skin.GetAttachment(0, "fore"));
    const auto& copy = static_cast<const MeshAttachment&>(*skin.GetAttachment(0, "copy"));
    const auto& still = static_cast<const MeshAttachment&>(*skin.GetAttachment(0, "still"));
    EXPECT_EQ(copy.vertices, parent.vertices);
    EXPECT_EQ(copy.triangles, parent.triangles);
    // Four vertices of two numbers each, although neither "still" nor the "copy" it links to lists
    // vertices in the JSON.
    EXPECT_EQ(still.worldVerticesLength, 8);
    // Its own region: "upper" spans u 0..0.5, v 0..0.25 of the 64 x 32 page.
    EXPECT_NEAR(copy.uvs[0], 0, kSkeletonTolerance);
    // The mesh's first uv is (0, 1), so v comes to 0 + 1 × 0.25; the second is (1, 1), so its u
    // comes to 0 + 1 × 0.5. Texture coordinates are thus worked out for the linked mesh's own
    // region, not taken over from the parent.
    EXPECT_NEAR(copy.uvs[1], 0.25f, kSkeletonTolerance);
    EXPECT_NEAR(copy.uvs[2], 0.5f, kSkeletonTolerance);
    // Deform keys are matched by this identity: "copy" answers to keys made for "fore", while
    // "deform": false leaves "still" answering only to its own.
    EXPECT_EQ(copy.DeformSource(), &parent);
    EXPECT_EQ(still.DeformSource(), &still);

    // The parent's deform keys bend the linked mesh that follows them, not the one that does not.
    Skeleton skeleton(*read.data);
    Slot& slot = *skeleton.slots[0];
    for (const MeshAttachment* shown : {&copy, &still}) {
        slot.attachment = const_cast<MeshAttachment*>(shown);
        // Both passes share one slot, so the offsets left by "copy" must go before "still" is
        // shown, or they could move its vertices as well.
        slot.deform.clear();
        slot.deformAttachment = nullptr;
        // Time 0 falls exactly on the single key, so its offsets count in full.
        read.data->FindAnimation("bend")->Apply(skeleton, -1, 0, false, nullptr, 1);
        skeleton.UpdateWorldTransform();
        float world[8] = {};
        // Writes 8 numbers as x, y pairs, so world[1] is the y of the first vertex. The root bone
        // is at its defaults, which makes world and local positions equal.
        shown->ComputeWorldVertices(slot, 0, 8, world, 0, 2);
        EXPECT_FLOAT_EQ(world[1], shown == &copy ? -4.0f : -8.0f);
    }
}

// Keys lie at 0 and 1 and the pose is sampled at 0.5, so blended values come out as the mean of
// their two keys. Flags cannot be blended and hold from the earlier key.
TEST(SkeletonRead, ShearTwoColourAndConstraintTimelines)
{
    const std::string json =
        SkeletonWriter()
            .Bone("root")
            .Bone("arm", "root", R"("length": 50)")
            .Bone("target", "root", R"("x": 30, "y": 40)")
            .Slot("s", "arm")
            .Ik(R"("name": "aim", "bones": ["arm"], "target": "target")")
            .Transform(R"("name": "copy", "bones": ["arm"], "target": "target", "rotateMix": 0)")
            .Animation("go",
                       R"("bones": {"arm": {"shear": [{"time": 0, "x": 0, "y": 0}, {"time": 1, "x": 20, "y": 40}]}},
                "slots": {"s": {"twoColor": [{"time": 0, "light": "ff000080", "dark": "00ff00"},
                                             {"time": 1, "light": "0000ffff", "dark": "0000ff"}]}},
                "ik": {"aim": [{"time": 0, "mix": 0, "bendPositive": false, "stretch": true},
                               {"time": 1, "mix": 1}]},
                "transform": {"copy": [{"time": 0, "rotateMix": 0.25, "translateMix": 0.5, "scaleMix": 0, "shearMix": 0}]})")
            .Json();
    Read read(json);
    ASSERT_TRUE(read.data) << read.error;
    Skeleton skeleton(*read.data);
    read.data->FindAnimation("go")->Apply(skeleton, -1, 0.5f, false, nullptr, 1);
    const Bone& arm = *skeleton.FindBone("arm");
    EXPECT_NEAR(arm.shearX, 10, kSkeletonTolerance);
    EXPECT_NEAR(arm.shearY, 20, kSkeletonTolerance);
    const Slot& slot = *skeleton.slots[0];
    EXPECT_NEAR(slot.color.r, 0.5f, kSkeletonTolerance);
    EXPECT_NEAR(slot.color.b, 0.5f, kSkeletonTolerance);
    // The light alpha goes from hex 80, which is 128 of 255, to full: (0.502 + 1) / 2 is about
    // 0.751.
    EXPECT_NEAR(slot.color.a, (128 / 255.0f + 1) / 2, kSkeletonTolerance);
    // The slot has no dark colour in its setup, so this flag can only come from the timeline.
    EXPECT_TRUE(slot.hasDark);
    EXPECT_NEAR(slot.dark.g, 0.5f, kSkeletonTolerance);
    EXPECT_NEAR(slot.dark.b, 0.5f, kSkeletonTolerance);
    const IkConstraint& ik = *skeleton.ikConstraints[0];
    EXPECT_NEAR(ik.mix, 0.5f, kSkeletonTolerance);
    // The first key bends negatively and the second leaves the field out, so -1 shows that the
    // earlier key still rules halfway to the next.
    EXPECT_EQ(ik.bendDirection, -1);
    EXPECT_TRUE(ik.stretch);
    const TransformConstraint& transform = *skeleton.transformConstraints[0];
    // With a single key at time 0, its values hold unchanged at every later time.
    EXPECT_NEAR(transform.rotateMix, 0.25f, kSkeletonTolerance);
    EXPECT_NEAR(transform.translateMix, 0.5f, kSkeletonTolerance);
    // Setting the setup pose brings the constraints back to their data.
    skeleton.SetToSetupPose();
    // The references taken above are read again here, so the reset has to change the constraints
    // in place. The IK data gives no mix and gets 1, while the transform data asks for a rotateMix
    // of 0.
    EXPECT_FLOAT_EQ(ik.mix, 1);
    EXPECT_EQ(ik.bendDirection, 1);
    EXPECT_FLOAT_EQ(transform.rotateMix, 0);
}

TEST(SkeletonRead, WhatTheDataAsksForThatDoesNotExistIsNamed)
{
    const std::string bones = R"("bones": [{"name": "root"}, {"name": "arm", "parent": "root"}])";
    // Left open after the bone's name, so a case can add a faulty field or close the slot and go
    // on to skins, paths or animations.
    const std::string slot = R"(, "slots": [{"name": "s", "bone": "arm")";
    struct Case {
        std::string json;
        const char* error;
    };
    // Each case has a single fault, so the message can only be about that. In the last two, five
    // numbers for one vertex are more than a plain x, y pair and are read as weighted: a bone
    // count, then bone, x, y and weight. The 1e30 stands first as the count, then as the bone, and
    // fits no integer index.
    const Case cases[] = {
        {"{" + bones + R"(, "pose": {}})", "Unknown part of the skeleton: pose"},
        {R"({"bones": [{"name": "root", "transform": "sideways"}]})", "Unknown transform mode of bone root: sideways"},
        {"{" + bones + slot + R"(, "blend": "glow"}]})", "Unknown blend mode of slot s: glow"},
        {"{" + bones + slot + R"(}], "skins": [{"name": "default", "attachments": {"s": {"a": {"type": "sprite"}}}}]})",
         "Unknown attachment type: sprite"},
        {"{" + bones + slot +
             R"(}], "skins": [{"name": "default", "attachments": {"s": {"a": {"type": "linkedmesh", "parent": "b", "path": "upper"}}}}]})",
         "Parent mesh not found: b (of linked mesh a)"},
        {"{" + bones + R"(, "ik": [{"name": "i", "bones": ["arm"], "target": "hand"}]})", "Bone not found: hand"},
        {"{" + bones + R"(, "ik": [{"name": "i", "bones": ["root", "root", "arm"], "target": "arm"}]})",
         "IK constraint i has more than two bones"},
        {"{" + bones + R"(, "ik": [{"name": "i", "bones": ["arm", "root"], "target": "arm"}]})",
         "The second bone of IK constraint i is not a child of the first"},
        {"{" + bones + slot + R"(}], "path": [{"name": "p", "bones": ["arm"], "target": "s", "rotateMode": "spin"}]})",
         "Unknown rotate mode of path constraint p: spin"},
        {"{" + bones + R"(, "path": [{"name": "p", "bones": ["arm"], "target": "s"}]})", "Slot not found: s"},
        {"{" + bones + R"(, "animations": {"a": {"bones": {"arm": {"wobble": []}}}}})",
         "Unknown timeline of bone arm: wobble"},
        {"{" + bones + slot + R"(}], "animations": {"a": {"slots": {"s": {"rgba": []}}}}})",
         "Unknown timeline of slot s: rgba"},
        {"{" + bones + R"(, "animations": {"a": {"ik": {"i": []}}}})", "IK constraint not found: i"},
        {"{" + bones + R"(, "animations": {"a": {"physics": {}}}})", "Unknown part of animation a: physics"},
        {"{" + bones + slot +
             R"(}], "skins": [{"name": "default", "attachments": {"s": {"p": {"type": "path", "vertexCount": 6,
                 "vertices": [0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1]}}}}]})",
         "Path p does not give one length per curve"},
        {"{" + bones + slot +
             R"(}], "skins": [{"name": "default", "attachments": {"s": {"p": {"type": "path", "vertexCount": 1,
                 "lengths": [1], "vertices": [1e30, 0, 0, 0, 0]}}}}]})",
         "Bad weighted vertices of attachment p"},
        {"{" + bones + slot +
             R"(}], "skins": [{"name": "default", "attachments": {"s": {"p": {"type": "path", "vertexCount": 1,
                 "lengths": [1], "vertices": [1, 1e30, 0, 0, 0]}}}}]})",
         "Bad bone of a weighted vertex of attachment p"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.json);
        Read read(test.json);
        EXPECT_FALSE(read.data);
        // The whole message is compared, so a change of wording in the reader has to be made here
        // too.
        EXPECT_EQ(read.error, test.error);
    }
}

TEST(SkeletonRead, TooLargeSkeletonsAreRefusedBeforeTheyFillMemory)
{
    // A million keys would take about a gigabyte as parsed JSON: refused from a count of the text.
    std::string keys;
    // A key takes at most 26 characters, so a million stay below 26 million, well within the 40
    // MiB reserved, and the string never has to grow.
    keys.reserve(40u << 20);
    for (int i = 0; i < 1000000; ++i)
        keys += (i == 0 ? "" : ",") + std::string(R"({"time":)") + std::to_string(i) + R"(,"angle":1})";
    Read many(R"({"bones": [{"name": "root"}], "animations": {"a": {"bones": {"root": {"rotate": [)" + keys + "]}}}}}");
    EXPECT_FALSE(many.data);
    // Only the start of the message is matched, as the estimate that follows depends on how the
    // reader counts.
    EXPECT_NE(many.error.find("The skeleton is too large: reading its JSON would take about"), std::string::npos)
        << many.error;

    // Small keys that each stand for a whole vertex list: bounded by the numbers the data would hold.
    std::string vertices;
    // 2000 numbers make the 1000 plain vertices declared below; the remainder by 7 keeps each to
    // one digit and the text short.
    for (int i = 0; i < 2000; ++i)
        vertices += (i == 0 ? "" : ",") + std::to_string(i % 7);
    std::string deformKeys;
    // Keys with only a time: 20000 of them come to under 300,000 characters, yet at 2000 numbers
    // each they stand for 40 million. The text is too small for the first bound, so the second has
    // to catch it.
    for (int i = 0; i < 20000; ++i)
        deformKeys += (i == 0 ? "" : ",") + std::string(R"({"time":)") + std::to_string(i) + "}";
    Read wide(R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
        "skins": [{"name": "default", "attachments": {"s": {"box": {"type": "boundingbox", "vertexCount": 1000,
        "vertices": [)" +
              vertices + R"(]}}}}], "animations": {"a": {"deform": {"default": {"s": {"box": [)" + deformKeys +
              "]}}}}}}");
    EXPECT_FALSE(wide.data);
    // The wording differs from that of the JSON estimate, which proves that the bound on the data
    // did the refusing.
    EXPECT_NE(wide.error.find("The skeleton is too large: its data would hold more than"), std::string::npos)
        << wide.error;
}
