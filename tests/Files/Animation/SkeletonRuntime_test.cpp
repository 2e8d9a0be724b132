// The skeletal runtime on the two-bone arm: atlas and JSON reading, world transforms worked by hand,
// attachments' world vertices, skins, timelines, mixing, events, bounds and clipping.

#include "SkeletonFixture.h"

#include "Files/Animation/Skeleton/AnimationState.h"
#include "Files/Animation/Skeleton/Atlas.h"
#include "Files/Animation/Skeleton/Skeleton.h"
#include "Files/Animation/Skeleton/SkeletonBounds.h"
#include "Files/Animation/Skeleton/SkeletonClipping.h"
#include "Files/Animation/Skeleton/SkeletonJson.h"
#include "Files/Animation/Skeleton/Timelines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace skel;

namespace {
// What the two texture callbacks below saw. It travels through the atlas as the `user` pointer, so
// it must outlive the atlas that holds it.
struct TextureLog {
    std::vector<std::string> created;
    int disposed = 0;
};

void CreatePage(AtlasPage& page, const std::string& path, void* user)
{
    auto* log = static_cast<TextureLog*>(user);
    log->created.push_back(path);
    // Handles start at 41 (first page 1 + 40, second 42), so a handle that was never stored can't
    // pass for the first page's by being 0 or 1.
    page.rendererObject = static_cast<int>(log->created.size()) + 40;
}

void DisposePage(AtlasPage&, void* user)
{
    ++static_cast<TextureLog*>(user)->disposed;
}

// The data is declared after the atlas and so destroyed before it. Region attachments point at
// atlas regions through `region`, so swapping the two members would leave those pointers dangling
// during destruction.
struct Arm {
    std::unique_ptr<Atlas> atlas;
    std::unique_ptr<SkeletonData> data;

    Arm()
    {
        std::string error;
        atlas = Atlas::Parse(skeleton_fixture::kAtlas, "", nullptr, error);
        // googletest's ASSERT macros return from the function and can't be used in a constructor,
        // so a failed read is reported here and the test body still runs with a null pointer.
        EXPECT_TRUE(atlas) << error;
        SkeletonJson json(atlas.get());
        data = json.ReadSkeletonData(skeleton_fixture::kJson, std::strlen(skeleton_fixture::kJson));
        EXPECT_TRUE(data) << json.Error();
    }
};

class SkeletonRuntime : public ::testing::Test {
protected:
    // The y direction is shared by the whole process, and one test turns it over. Resetting it on
    // both sides keeps the tests independent of their order. `arm` is built in the fixture's
    // constructor, before this runs.
    void SetUp() override { SetYDown(false); }
    void TearDown() override { SetYDown(false); }
    Arm arm;
};
} // namespace

TEST(SkeletonAtlas, ReadsPagesRegionsAndTextureCoordinates)
{
    // The log and the callbacks sit outside the inner block: destroying the atlas calls
    // DisposePage, which still writes to the log.
    TextureLog log;
    const AtlasTextureCallbacks callbacks{CreatePage, DisposePage, &log};
    std::string error;
    {
        // A second page is appended to the fixture's text, so that a page change, a rotated region
        // and a second texture are covered by one parse.
        auto atlas = Atlas::Parse(std::string(skeleton_fixture::kAtlas) + "\nsecond.png\nsize: 8, 8\ndot\n  xy: 4, 4\n"
                                                                          "  size: 4, 4\n  rotate: true\n",
                                  "art/", &callbacks, error);
        ASSERT_TRUE(atlas) << error;
        ASSERT_EQ(atlas->pages.size(), 2u);
        // The directory is put in front of the page's name before the callback gets it, and pages
        // are created in the order of the text.
        EXPECT_EQ(log.created, (std::vector<std::string>{"art/arm.png", "art/second.png"}));
        EXPECT_EQ(atlas->pages[0].rendererObject, 41);
        const AtlasRegion* fore = atlas->FindRegion("fore");
        ASSERT_NE(fore, nullptr);
        // Compared by address: a region must point at its page's final place in `pages`, even
        // though another page was added after the region's own.
        EXPECT_EQ(fore->page, &atlas->pages[0]);
        EXPECT_FLOAT_EQ(fore->u, 0.5f);
        EXPECT_FLOAT_EQ(fore->v, 0.0f);
        EXPECT_FLOAT_EQ(fore->u2, 1.0f);
        EXPECT_FLOAT_EQ(fore->v2, 0.5f);
        EXPECT_EQ(fore->originalWidth, 32);
        const AtlasRegion* dot = atlas->FindRegion("dot");
        ASSERT_NE(dot, nullptr);
        EXPECT_TRUE(dot->rotate);
        EXPECT_EQ(dot->page, &atlas->pages[1]);
        EXPECT_EQ(atlas->FindRegion("missing"), nullptr);
    }
    // The atlas died with the block above, and both pages were given back, one call for each.
    EXPECT_EQ(log.disposed, 2);
}

TEST(SkeletonAtlas, MalformedTextIsAClearError)
{
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "Atlas has no pages"},
        {"page.png\nformat: RGBA8888\nregion\n  xy: 0, 0\n  size: 1, 1\n", "Atlas line 3: the page has no size"},
        {"page.png\nsize: 0, 4\n", "Atlas line 2: bad page size"},
        {"page.png\nsize: 8, 8\nregion\n  xy: 0, zero\n  size: 1, 1\n", "Atlas line 4: bad region value"},
        {"page.png\nsize: 8, 8\nregion\n  size: 1, 1\n", "Atlas line 4: a region lacks its xy or size"},
        {"size: 8, 8\n", "Atlas line 1: expected a page image name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        // Failure is a null atlas plus the message. Passing no callbacks is allowed, so the text
        // can be checked without textures.
        EXPECT_EQ(Atlas::Parse(c.text, "", nullptr, error), nullptr);
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(SkeletonRuntime, ReadsBonesSlotsSkinsEventsAndAnimations)
{
    const SkeletonData& data = *arm.data;
    ASSERT_EQ(data.bones.size(), 3u);
    EXPECT_EQ(data.bones[2]->parent, data.bones[1].get());
    EXPECT_FLOAT_EQ(data.bones[1]->rotation, 90.0f);
    ASSERT_EQ(data.slots.size(), 3u);
    EXPECT_EQ(data.slots[1]->blendMode, BlendMode::Additive);
    // Colours are read as hex bytes and kept as fractions of 255, so a byte of 128 gives about
    // 0.502.
    EXPECT_FLOAT_EQ(data.slots[1]->color.g, 128.0f / 255.0f);
    ASSERT_EQ(data.skins.size(), 2u);
    // `defaultSkin` is a second pointer to an entry of `skins`, not a skin of its own.
    EXPECT_EQ(data.defaultSkin, data.skins[0].get());
    // Attachments are looked up by slot index and name together, so the index here must match the
    // slot's place in `data.slots`.
    EXPECT_EQ(data.defaultSkin->GetAttachment(1, "fore")->type, AttachmentType::Mesh);
    EXPECT_EQ(data.defaultSkin->GetAttachment(2, "hitbox")->type, AttachmentType::BoundingBox);
    ASSERT_NE(data.FindEvent("hit"), nullptr);
    EXPECT_EQ(data.FindEvent("hit")->stringValue, "whack");
    const Animation* wave = data.FindAnimation("wave");
    ASSERT_NE(wave, nullptr);
    EXPECT_FLOAT_EQ(wave->duration, 1.0f);
    EXPECT_FLOAT_EQ(data.FindAnimation("reach")->duration, 2.0f);
    const EventTimeline* events = wave->Events();
    ASSERT_NE(events, nullptr);
    ASSERT_EQ(events->keys.size(), 2u);
    EXPECT_EQ(events->keys[0].intValue, 7);
    EXPECT_FLOAT_EQ(events->keys[0].floatValue, 2.5f);
    // An event key holds its string as an optional: "not given" stays distinct from an empty
    // string, while the event's own data still carries "whack".
    EXPECT_FALSE(events->keys[0].stringValue.has_value());
    EXPECT_EQ(data.FindAnimation("reach")->Events(), nullptr);

    const auto* mesh = static_cast<const MeshAttachment*>(data.defaultSkin->GetAttachment(1, "fore"));
    // Four vertices with a u and a v each give 8 values; two triangles give 6 indices.
    ASSERT_EQ(mesh->uvs.size(), 8u);
    // Mesh coordinates are stored relative to the page, not the region: the first vertex lands on
    // (0.5, 0.5), which is the `u` and `v2` of the atlas region "fore".
    EXPECT_FLOAT_EQ(mesh->uvs[0], 0.5f);
    EXPECT_FLOAT_EQ(mesh->uvs[1], 0.5f);
    EXPECT_EQ(mesh->triangles.size(), 6u);
}

TEST_F(SkeletonRuntime, MalformedSkeletonsAreClearErrors)
{
    // The two weighted cases turn on array length. With `vertexCount` 3 a plain list would hold 6
    // numbers; 5 numbers are therefore read as weighted, and the leading 2 promises two bones of
    // four numbers each, more than there are. In the next case one vertex would need 2 plain
    // numbers, so 5 mean weighted, and bone 9 doesn't exist in a skeleton of one bone. The mesh
    // case has 3 vertices, so index 5 is out of range.
    const struct {
        const char* json;
        const char* error;
    } cases[] = {
        {"{\"bones\": [", "Invalid JSON: "},
        {"[1, 2]", "The skeleton is not a JSON object"},
        {"{}", "The skeleton has no bones"},
        {R"({"bones": [{"name": "root"}, {"name": "a", "parent": "b"}]})", "Parent bone not found: b"},
        {R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "x"}]})", "Bone not found: x"},
        {R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
            "skins": [{"name": "default", "attachments": {"s": {"a": {"path": "nowhere"}}}}]})",
         "Region not found: nowhere"},
        {R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
            "skins": [{"name": "default", "attachments": {"s": {"m": {"type": "mesh", "path": "fore",
            "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 5], "vertices": [0, 0, 1, 0, 1, 1]}}}}]})",
         "A triangle of mesh m names a vertex it lacks"},
        {R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
            "skins": [{"name": "default", "attachments": {"s": {"b": {"type": "boundingbox", "vertexCount": 3,
            "vertices": [2, 0, 0, 0, 1]}}}}]})",
         "Bad weighted vertices of attachment b"},
        {R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
            "skins": [{"name": "default", "attachments": {"s": {"b": {"type": "boundingbox", "vertexCount": 1,
            "vertices": [1, 9, 0, 0, 1]}}}}]})",
         "Bad bone of a weighted vertex of attachment b"},
        {R"({"bones": [{"name": "root"}], "animations": {"a": {"events": [{"time": 0, "name": "nope"}]}}})",
         "Event not found: nope"},
        {R"({"bones": [{"name": "root"}], "animations": {"a": {"bones": {"root": {"rotate": [{"time": 1},
            {"time": 0.5}]}}}}})",
         "Keys must be in time order from 0"},
        {R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "color": "fff"}]})",
         "Bad colour: fff"},
        // Found by the skeleton fuzzer: skins that are neither a list nor an object.
        {R"({"bones": [{"name": "root"}], "skins": 5})", "The skins are neither a list nor an object"},
        {R"({"bones": [{"name": "root"}], "skins": "default"})", "The skins are neither a list nor an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // A new reader for each case, so that an error left from the case before can't satisfy the
        // check.
        SkeletonJson json(arm.atlas.get());
        EXPECT_EQ(json.ReadSkeletonData(c.json, std::strlen(c.json)), nullptr);
        // `rfind(text, 0) == 0` means "starts with". The prefix is enough because the JSON parser
        // adds its own details after "Invalid JSON: ".
        EXPECT_EQ(json.Error().rfind(c.error, 0), 0u) << json.Error();
    }
}

TEST_F(SkeletonRuntime, ReadsOnlyTheGivenLength)
{
    // The text goes on past the given length, so a reader that looked for the terminating null
    // instead would meet the garbage and fail.
    const std::string text = std::string(skeleton_fixture::kJson) + "garbage that is not JSON";
    SkeletonJson json(arm.atlas.get());
    EXPECT_NE(json.ReadSkeletonData(text.data(), std::strlen(skeleton_fixture::kJson)), nullptr) << json.Error();
}

TEST_F(SkeletonRuntime, WorldTransformsMatchHandWorkedValues)
{
    Skeleton skeleton(*arm.data);
    skeleton.UpdateWorldTransform();
    // These references are kept across the later updates, which write new transforms into the same
    // bones.
    const Bone& upper = *skeleton.FindBone("upper");
    const Bone& fore = *skeleton.FindBone("fore");
    // Upper turned 90°: its x axis points along world y.
    EXPECT_NEAR(upper.a, 0.0f, kSkeletonTolerance);
    // The matrix is [a b; c d]: (a, c) is the bone's x axis in the world and (b, d) its y axis. At
    // 90° that is cos, -sin, sin, cos = 0, -1, 1, 0.
    EXPECT_NEAR(upper.b, -1.0f, kSkeletonTolerance);
    EXPECT_NEAR(upper.c, 1.0f, kSkeletonTolerance);
    EXPECT_NEAR(upper.d, 0.0f, kSkeletonTolerance);
    EXPECT_NEAR(fore.worldX, 0.0f, kSkeletonTolerance);
    // The forearm sits at (32, 0) on the upper arm, whose x axis is (0, 1), which gives (0, 32).
    EXPECT_NEAR(fore.worldY, 32.0f, kSkeletonTolerance);
    EXPECT_NEAR(fore.WorldRotationX(), 90.0f, kSkeletonTolerance);

    // Placed at (100, 200) with y pointing down: the arm points up the screen.
    SetYDown(true);
    // With y down, the 32 units upwards are subtracted: 200 - 32 = 168. The new position has no
    // effect until the transforms are updated again.
    skeleton.x = 100;
    skeleton.y = 200;
    skeleton.UpdateWorldTransform();
    EXPECT_NEAR(fore.worldX, 100.0f, kSkeletonTolerance);
    EXPECT_NEAR(fore.worldY, 168.0f, kSkeletonTolerance);
    EXPECT_NEAR(upper.c, -1.0f, kSkeletonTolerance);

    // Mirrored by the skeleton's x scale, scaled by the root's.
    skeleton.scaleX = -1;
    // The root's scale doubles the upper arm's reach to 64, so the forearm starts at 200 - 64 =
    // 136. The arm stands upright on x = 100, which is why the mirroring leaves its x alone.
    // Turning the forearm changes its axes but not its origin.
    skeleton.Root()->scaleX = 2;
    skeleton.Root()->scaleY = 2;
    skeleton.FindBone("fore")->rotation = 90;
    skeleton.UpdateWorldTransform();
    EXPECT_NEAR(fore.worldX, 100.0f, kSkeletonTolerance);
    EXPECT_NEAR(fore.worldY, 136.0f, kSkeletonTolerance);
    // The scale is a length, so it stays +2 although the skeleton is mirrored.
    EXPECT_NEAR(fore.WorldScaleX(), 2.0f, kSkeletonTolerance);

    float localX = 0, localY = 0;
    // The inverse path: (100, 136) is the forearm's origin, 64 world units along the upper arm,
    // and dividing by the scale of 2 brings back the local 32.
    upper.WorldToLocal(100, 136, localX, localY);
    EXPECT_NEAR(localX, 32.0f, kSkeletonTolerance);
    EXPECT_NEAR(localY, 0.0f, kSkeletonTolerance);
}

TEST_F(SkeletonRuntime, AttachmentsGiveWorldVertices)
{
    Skeleton skeleton(*arm.data);
    skeleton.UpdateWorldTransform();
    const Slot& upperSlot = *skeleton.FindSlot("upper");
    ASSERT_NE(upperSlot.attachment, nullptr);
    const auto& region = static_cast<const RegionAttachment&>(*upperSlot.attachment);
    float corners[8];
    // Writes four x, y pairs starting at index 0 with a stride of 2. The upper arm takes a local
    // (x, y) to (-y, x), so the local corner (0, -4) becomes (4, 0), and (32, 4) becomes (-4, 32).
    region.ComputeWorldVertices(upperSlot.bone, corners, 0, 2);
    const float expected[8] = {4, 0, -4, 0, -4, 32, 4, 32};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(corners[i], expected[i], kSkeletonTolerance) << i;
    // Same corner order as the positions: local lower left, upper left, upper right, lower right.
    // The lower corners have the larger v because v grows down the page.
    const float uvs[8] = {0, 0.25f, 0, 0, 0.5f, 0, 0.5f, 0.25f};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(region.uvs[i], uvs[i]) << i;

    const Slot& foreSlot = *skeleton.FindSlot("fore");
    const auto& mesh = static_cast<const MeshAttachment&>(*foreSlot.attachment);
    float mesh_vertices[8];
    // Takes the slot rather than the bone, since a mesh may have weights or a deform. The forearm
    // maps a local (x, y) to (-y, x + 32).
    mesh.ComputeWorldVertices(foreSlot, 0, 8, mesh_vertices, 0, 2);
    EXPECT_NEAR(mesh_vertices[0], 8.0f, kSkeletonTolerance); // (0, -8) on fore
    EXPECT_NEAR(mesh_vertices[1], 32.0f, kSkeletonTolerance);
    EXPECT_NEAR(mesh_vertices[4], -8.0f, kSkeletonTolerance); // (32, 8)
    EXPECT_NEAR(mesh_vertices[5], 64.0f, kSkeletonTolerance);

    // Weighted halfway between the root and the forearm's origin.
    VertexAttachment weighted("w", AttachmentType::BoundingBox);
    // `bones` reads as a count followed by that many bone indices: 2 bones, numbers 0 and 2.
    // `vertices` holds x, y and weight for each of them, so the point is 0.5 * (0, 0) + 0.5 * (0,
    // 32) = (0, 16).
    weighted.bones = {2, 0, 2};
    weighted.vertices = {0, 0, 0.5f, 0, 0, 0.5f};
    // Counted in floats, not vertices: one point is 2.
    weighted.worldVerticesLength = 2;
    float point[2];
    weighted.ComputeWorldVertices(foreSlot, 0, 2, point, 0, 2);
    EXPECT_NEAR(point[0], 0.0f, kSkeletonTolerance);
    EXPECT_NEAR(point[1], 16.0f, kSkeletonTolerance);
}

TEST_F(SkeletonRuntime, SkinsSwapTheirAttachments)
{
    Skeleton skeleton(*arm.data);
    Slot& upper = *skeleton.FindSlot("upper");
    const Attachment* plain = upper.attachment;
    ASSERT_NE(plain, nullptr);
    // Changing the skin also replaces what the slot shows at once, by finding the new skin's
    // attachment under the same name.
    EXPECT_TRUE(skeleton.SetSkinByName("red"));
    const auto* red = static_cast<const RegionAttachment*>(upper.attachment);
    EXPECT_NE(red, plain);
    EXPECT_EQ(red->region->name, "upper-red");
    // An unknown name is refused and leaves the current skin in place.
    EXPECT_FALSE(skeleton.SetSkinByName("blue"));
    EXPECT_EQ(skeleton.skin, arm.data->FindSkin("red"));
    // The forearm shows the default skin's mesh whatever the skin.
    EXPECT_EQ(skeleton.GetAttachment(1, "fore"), arm.data->defaultSkin->GetAttachment(1, "fore"));

    Skin combined("combined");
    combined.CopySkin(*arm.data->defaultSkin);
    // Order matters: a later copy overwrites an entry with the same slot and name. Red's "upper"
    // replaces the default one, so the total stays at 3. The entries share the attachments, hence
    // the equal pointers.
    combined.CopySkin(*arm.data->FindSkin("red"));
    EXPECT_EQ(combined.GetAttachment(0, "upper"), red);
    EXPECT_EQ(combined.Entries().size(), 3u);
}

TEST_F(SkeletonRuntime, TimelinesFollowTheirCurves)
{
    Skeleton skeleton(*arm.data);
    AnimationStateData stateData(*arm.data);
    AnimationState state(stateData);
    state.SetAnimation(0, arm.data->FindAnimation("reach"), false);
    // Update moves the track's time and Apply writes the pose. The checks read the bones' local
    // values, so no world transform is needed.
    state.Update(1.0f);
    state.Apply(skeleton);
    const Bone& upper = *skeleton.FindBone("upper");
    EXPECT_NEAR(upper.rotation, 0.0f, kSkeletonTolerance); // stepped: held at the first key
    EXPECT_NEAR(upper.x, 5.0f, kSkeletonTolerance);
    EXPECT_NEAR(upper.y, 10.0f, kSkeletonTolerance);
    // "reach" has keyed the forearm's slot to show nothing by this time.
    EXPECT_EQ(skeleton.FindSlot("fore")->attachment, nullptr);
    state.Update(5.0f); // past the end of a non-looping animation: held at the last key
    state.Apply(skeleton);
    EXPECT_NEAR(upper.rotation, 90.0f, kSkeletonTolerance);
    EXPECT_NEAR(upper.y, 20.0f, kSkeletonTolerance);

    Curve ease{Curve::Bezier, 0.25f, 0.0f, 0.75f, 1.0f};
    // The control points mirror each other about the middle, so half the time gives half the way.
    // The curve starts and ends flat, which puts it below the straight line in the first half and
    // above it in the second.
    EXPECT_NEAR(ease.Percent(0.5f), 0.5f, 1e-3f);
    EXPECT_LT(ease.Percent(0.25f), 0.25f);
    EXPECT_GT(ease.Percent(0.75f), 0.75f);
}

TEST_F(SkeletonRuntime, MixingBlendsFromThePreviousAnimation)
{
    Skeleton skeleton(*arm.data);
    AnimationStateData stateData(*arm.data);
    stateData.SetMixByName("wave", "reach", 0.5f);
    // A pair with an unknown animation name is dropped, so one mix is left.
    stateData.SetMixByName("wave", "nothing", 1.0f);
    EXPECT_EQ(stateData.Mixes().size(), 1u);
    AnimationState state(stateData);
    state.SetAnimation(0, arm.data->FindAnimation("wave"), true);
    state.Update(0.5f);
    state.Apply(skeleton);
    EXPECT_NEAR(skeleton.FindBone("fore")->rotation, 45.0f, kSkeletonTolerance);

    TrackEntry* reach = state.SetAnimation(0, arm.data->FindAnimation("reach"), true);
    ASSERT_NE(reach, nullptr);
    // The duration comes from the (wave, reach) pair, and the old entry lives on as `mixingFrom`
    // until the mix is over.
    EXPECT_FLOAT_EQ(reach->mixDuration, 0.5f);
    ASSERT_NE(reach->mixingFrom, nullptr);
    state.Update(0.25f);
    state.Apply(skeleton);
    // Wave goes on running while it is mixed out: it is at 0.75 now, and 0.75 * 90 = 67.5.
    EXPECT_NEAR(skeleton.FindBone("fore")->rotation, 67.5f, kSkeletonTolerance);  // wave alone keys the forearm
    EXPECT_NEAR(skeleton.FindBone("upper")->rotation, 45.0f, kSkeletonTolerance); // halfway from 90 to reach's 0
    // Reach is 0.25 in and moves x by 5 a second, so it asks for 1.25; the mix stands at 0.25 /
    // 0.5, and half of that is 0.625.
    EXPECT_NEAR(skeleton.FindBone("upper")->x, 0.625f, kSkeletonTolerance);
    state.Update(0.25f);
    // The mix time has reached 0.5. Update lets the old entry go by itself, without another Apply.
    EXPECT_EQ(reach->mixingFrom, nullptr);

    // Without a configured mix the new entry replaces the old outright.
    TrackEntry* wave = state.SetAnimation(0, arm.data->FindAnimation("wave"), true);
    // Mixes have a direction: wave to reach was set, reach to wave was not.
    EXPECT_FLOAT_EQ(wave->mixDuration, 0.0f);
    EXPECT_EQ(wave->mixingFrom, nullptr);
    TrackEntry* empty = state.SetEmptyAnimation(0, 0);
    EXPECT_EQ(empty->animation->name, "<empty>");
    state.ClearTrack(0);
    EXPECT_EQ(state.GetCurrent(0), nullptr);
    // Asking for a track that was never used gives null, just like a cleared one.
    EXPECT_EQ(state.GetCurrent(5), nullptr);
}

TEST_F(SkeletonRuntime, EventsReachTheListenerOncePerPass)
{
    Skeleton skeleton(*arm.data);
    AnimationStateData stateData(*arm.data);
    AnimationState state(stateData);
    struct Heard {
        std::string name;
        int track;
        float time;
    };
    std::vector<Heard> heard;
    state.listener = [&](AnimationState&, EventType type, TrackEntry& entry, const Event* event) {
        // Animation events are the one type this test lets through, so a listener call of another
        // type would fail it. Being inside a lambda, the ASSERT leaves the lambda and not the
        // test.
        ASSERT_EQ(type, EventType::Event);
        heard.push_back({event->data->name, entry.trackIndex, event->time});
    };
    state.SetAnimation(2, arm.data->FindAnimation("wave"), true);
    state.Apply(skeleton);
    // At time 0 nothing has been passed yet.
    EXPECT_TRUE(heard.empty());
    state.Update(0.6f);
    state.Apply(skeleton);
    state.Apply(skeleton); // the same time again passes nothing
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].name, "hit");
    EXPECT_EQ(heard[0].track, 2);
    // The pass runs over the end of the loop and into the next round as far as 0.1, and it must
    // report "step" once without repeating "hit".
    state.Update(0.5f); // 1.1: past the loop's end
    state.Apply(skeleton);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].name, "step");
    // The track falls from 1.1 to 0.3, yet inside the loop that looks like a step forward from 0.1
    // to 0.3. The direction has to be judged on the unlooped time.
    state.Update(-0.8f); // backwards: nothing
    state.Apply(skeleton);
    EXPECT_EQ(heard.size(), 2u);
}

// A listener that starts an animation on a track beyond the others (the track list grows under the
// pass) sees it posed in the same pass.
TEST_F(SkeletonRuntime, AnimationsTheListenerStartsApplyInTheSamePass)
{
    Skeleton skeleton(*arm.data);
    AnimationStateData stateData(*arm.data);
    AnimationState state(stateData);
    int heard = 0;
    state.listener = [&](AnimationState& from, EventType, TrackEntry&, const Event*) {
        ++heard;
        // Track 40 is far past the one in use, so the list has to grow while Apply is walking it;
        // a reference into the list held over the listener call could go stale.
        from.SetAnimation(40, arm.data->FindAnimation("reach"), false);
    };
    state.SetAnimation(0, arm.data->FindAnimation("wave"), true);
    state.Update(0.6f);
    // Read before the first Apply, while the bone still has its setup rotation.
    const float setup = skeleton.FindBone("upper")->rotation;
    state.Apply(skeleton);
    EXPECT_EQ(heard, 1);
    // The conditional gives an empty string when the track has no entry, so a failure is reported
    // instead of a null pointer being followed.
    ASSERT_STREQ(state.GetCurrent(40) != nullptr ? state.GetCurrent(40)->animation->name.c_str() : "", "reach");
    // "reach" holds the upper arm a quarter turn back from its setup angle from its first key on.
    EXPECT_NEAR(skeleton.FindBone("upper")->rotation, setup - 90, kSkeletonTolerance);
}

TEST_F(SkeletonRuntime, BoundsHoldTheBoundingBoxPolygons)
{
    Skeleton skeleton(*arm.data);
    skeleton.UpdateWorldTransform();
    SkeletonBounds bounds;
    bounds.Update(skeleton, true);
    ASSERT_EQ(bounds.Count(), 1);
    EXPECT_EQ(bounds.boundingBoxes[0]->name, "hitbox");
    EXPECT_NEAR(bounds.minX, -4.0f, kSkeletonTolerance);
    EXPECT_NEAR(bounds.maxX, 4.0f, kSkeletonTolerance);
    EXPECT_NEAR(bounds.minY, 32.0f, kSkeletonTolerance);
    EXPECT_NEAR(bounds.maxY, 64.0f, kSkeletonTolerance);
    // The result is the index of the polygon that was hit, with -1 for none; 0 is a hit and must
    // not be read as false.
    EXPECT_EQ(bounds.ContainsPoint(0, 48), 0);
    EXPECT_EQ(bounds.ContainsPoint(10, 48), -1);
    EXPECT_EQ(bounds.IntersectsSegment(-10, 48, 10, 48), 0);
    EXPECT_EQ(bounds.IntersectsSegment(0, 40, 0, 50), -1); // wholly inside: no edge crossed
    EXPECT_EQ(bounds.IntersectsSegment(10, 0, 10, 100), -1);

    skeleton.FindSlot("hitbox")->attachment = nullptr;
    // Polygons are gathered afresh from what the slots show, so the one from the first Update must
    // be gone.
    bounds.Update(skeleton, true);
    EXPECT_EQ(bounds.Count(), 0);
    EXPECT_EQ(bounds.ContainsPoint(0, 48), -1);
}

TEST_F(SkeletonRuntime, ClippingCutsTrianglesToThePolygon)
{
    Skeleton skeleton(*arm.data);
    skeleton.UpdateWorldTransform();
    // A 10 x 10 square on the root, clockwise; the clip turns it round.
    ClippingAttachment clip("clip");
    clip.vertices = {0, 0, 0, 10, 10, 10, 10, 0};
    clip.worldVerticesLength = 8;
    // Clipping lasts until ClipEnd is given this slot.
    clip.endSlot = arm.data->slots[1].get();
    // A slot made by hand on the root bone, which isn't moved or turned here, so the clip's own
    // coordinates are also its world coordinates.
    Slot rootSlot(*arm.data->slots[0], *skeleton.bones[0], skeleton);
    SkeletonClipping clipper;
    clipper.ClipStart(rootSlot, clip);
    ASSERT_TRUE(clipper.IsClipping());
    // A triangle half outside the square: (0, 0), (20, 0), (0, 20) keeps the square's lower-left half.
    const float vertices[6] = {0, 0, 20, 0, 0, 20};
    const float uvs[6] = {0, 0, 1, 0, 0, 1};
    const uint16_t triangle[3] = {0, 1, 2};
    clipper.ClipTriangles(vertices, 6, triangle, 3, uvs, 2);
    // Four corners make 8 floats. More are allowed, because the triangle's long side x + y = 20
    // runs exactly through the corner (10, 10).
    ASSERT_GE(clipper.clippedVertices.size(), 8u);
    float area = 0;
    const std::vector<float>& v = clipper.clippedVertices;
    for (size_t t = 0; t < clipper.clippedTriangles.size(); t += 3) {
        // The indices count vertices while the positions are stored as x, y pairs, so each index
        // is doubled.
        const size_t a = clipper.clippedTriangles[t] * 2u, b = clipper.clippedTriangles[t + 1] * 2u,
                     c = clipper.clippedTriangles[t + 2] * 2u;
        // Half the cross product of two edges. The absolute value makes the sum independent of the
        // winding.
        area += std::abs((v[b] - v[a]) * (v[c + 1] - v[a + 1]) - (v[c] - v[a]) * (v[b + 1] - v[a + 1])) / 2;
    }
    EXPECT_NEAR(area, 100.0f, 1e-3f); // the square lies wholly inside the triangle
    for (size_t i = 0; i < v.size(); i += 2) {
        // u runs from 0 to 1 over 20 units of x, so a clipped corner at x = 10 must get 0.5. This
        // shows that new vertices have interpolated coordinates.
        EXPECT_NEAR(clipper.clippedUVs[i], v[i] / 20, kSkeletonTolerance);
        EXPECT_LE(v[i], 10.0f + kSkeletonTolerance);
    }
    // Not the end slot, so the clip stays on.
    clipper.ClipEnd(*skeleton.slots[0]);
    EXPECT_TRUE(clipper.IsClipping());
    clipper.ClipEnd(*skeleton.slots[1]);
    EXPECT_FALSE(clipper.IsClipping());
}

namespace {
// Three boxes on the root: deformed (a plain one and a weighted one) and drawn in a keyed order.
const char* const kDeformJson = R"({
 "bones": [{"name": "root"}],
 "slots": [{"name": "s0", "bone": "root", "attachment": "box0"}, {"name": "s1", "bone": "root", "attachment": "box1"},
           {"name": "s2", "bone": "root", "attachment": "box2"}],
 "skins": {"default": {
  "s0": {"box0": {"type": "boundingbox", "vertexCount": 4, "vertices": [0, 0, 4, 0, 4, 4, 0, 4]}},
  "s1": {"box1": {"type": "boundingbox", "vertexCount": 1, "vertices": [7, 7]}},
  "s2": {"box2": {"type": "boundingbox", "vertexCount": 1, "vertices": [1, 0, 2, 3, 1]}}}},
 "animations": {"bend": {
  "deform": {"default": {
   "s0": {"box0": [{"time": 0}, {"time": 1, "offset": 2, "vertices": [10, 20]}]},
   "s2": {"box2": [{"time": 0, "vertices": [1, 1]}, {"time": 1, "vertices": [3, 3]}]}}},
  "drawOrder": [{"time": 0, "offsets": [{"slot": "s2", "offset": -2}]}, {"time": 2}]
 }}
})";

// Each name is followed by a space, the last one too, so the expected strings end in a space.
std::string DrawOrderNames(const Skeleton& skeleton)
{
    std::string names;
    for (const Slot* slot : skeleton.drawOrder)
        names += slot->data.name + " ";
    return names;
}
} // namespace

// Deform keys move a plain attachment's vertices from its own shape and a weighted one's by offsets,
// eased between keys; draw-order keys move slots from their setup places and back.
TEST_F(SkeletonRuntime, DeformAndDrawOrderTimelines)
{
    // Bounding boxes have no texture region, so the reader manages without an atlas.
    SkeletonJson json(nullptr);
    const auto data = json.ReadSkeletonData(kDeformJson, std::strlen(kDeformJson));
    ASSERT_NE(data, nullptr) << json.Error();
    // The deform ends at 1 but the last draw-order key is at 2, and the latest key sets the
    // duration.
    EXPECT_FLOAT_EQ(data->FindAnimation("bend")->duration, 2.0f);
    Skeleton skeleton(*data);
    skeleton.UpdateWorldTransform();
    data->FindAnimation("bend")->Apply(skeleton, 0, 0.5f, false, nullptr, 1);
    const Slot& s0 = *skeleton.FindSlot("s0");
    float box[8];
    static_cast<const VertexAttachment*>(s0.attachment)->ComputeWorldVertices(s0, 0, 8, box, 0, 2);
    // Halfway between no change and (10, 20) is (5, 10). The key's offset of 2 skips the first x,
    // y pair, so the second vertex goes from (4, 0) to (9, 10) and the others stay.
    const float expected[8] = {0, 0, 9, 10, 4, 4, 0, 4};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(box[i], expected[i], kSkeletonTolerance) << i;
    const Slot& s2 = *skeleton.FindSlot("s2");
    float point[2];
    static_cast<const VertexAttachment*>(s2.attachment)->ComputeWorldVertices(s2, 0, 2, point, 0, 2);
    // The weighted point starts at (2, 3); the offsets (1, 1) and (3, 3) are at (2, 2) halfway,
    // which gives (4, 5).
    EXPECT_NEAR(point[0], 4.0f, kSkeletonTolerance);
    EXPECT_NEAR(point[1], 5.0f, kSkeletonTolerance);
    // s2 moves two places forward, from 2 to 0, and the slots without an offset fill the remaining
    // places in their old order.
    EXPECT_EQ(DrawOrderNames(skeleton), "s2 s0 s1 ");

    data->FindAnimation("bend")->Apply(skeleton, 0.5f, 2.0f, false, nullptr, 1);
    // A key without offsets stands for the setup order.
    EXPECT_EQ(DrawOrderNames(skeleton), "s0 s1 s2 ");
    // Back to the setup pose: the attachments' own vertices.
    skeleton.SetSlotsToSetupPose();
    static_cast<const VertexAttachment*>(s0.attachment)->ComputeWorldVertices(s0, 0, 8, box, 0, 2);
    EXPECT_NEAR(box[2], 4.0f, kSkeletonTolerance);

    // Why they fail: offset 7 plus 2 values runs past the 8 floats of box0; s0 moved by 3 leaves
    // the places 0 to 2; s0 moved by 1 and s1 by 0 both claim place 1; and s2 listed before s0
    // breaks the slot order.
    const struct {
        const char* animation;
        const char* error;
    } cases[] = {
        {R"("deform": {"default": {"s0": {"box0": [{"time": 0, "offset": 7, "vertices": [1, 2]}]}}})",
         "Bad deform of attachment box0"},
        {R"("deform": {"nobody": {}})", "Skin not found: nobody"},
        {R"("deform": {"default": {"s0": {"box1": [{"time": 0}]}}})", "Deform of an attachment without vertices: box1"},
        {R"("drawOrder": [{"time": 0, "offsets": [{"slot": "s0", "offset": 3}]}])", "Bad draw order offset of slot s0"},
        {R"("drawOrder": [{"time": 0, "offsets": [{"slot": "s0", "offset": 1}, {"slot": "s1", "offset": 0}]}])",
         "Bad draw order offset of slot s1"},
        {R"("drawOrder": [{"time": 0, "offsets": [{"slot": "s2", "offset": 0}, {"slot": "s0", "offset": 0}]}])",
         "The draw order offsets are not in slot order"},
    };
    std::string base = kDeformJson;
    // Keeps the bones, slots and skins and cuts the text just before its animations, so that each
    // case can add its own. The three closing braces below end the animation, the list of
    // animations and the skeleton.
    base.resize(base.find("\"animations\""));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.animation);
        const std::string text = base + "\"animations\": {\"a\": {" + c.animation + "}}}";
        SkeletonJson broken(nullptr);
        EXPECT_EQ(broken.ReadSkeletonData(text.data(), text.size()), nullptr);
        EXPECT_EQ(broken.Error(), c.error);
    }
}
