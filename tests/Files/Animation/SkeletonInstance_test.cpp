// Skeleton instances on the two-bone arm: frames and posing, track control, skins, slots, bones and
// the bounds tests, without a running game (no room: 30 frames per second).

#include "SkeletonFixture.h"

#include "Files/Animation/SkeletonInstance.h"
#include "Files/Animation/SkeletonSkin.h"
#include "Files/Animation/SkeletonSprite.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Files/Animation/Skeleton/AnimationState.h"
#include "Files/Animation/Skeleton/Attachment.h"
#include "Files/Animation/Skeleton/Atlas.h"
#include "Files/Animation/Skeleton/Skeleton.h"
#include "Files/Animation/Skeleton/SkeletonBounds.h"
#include "Files/Animation/Skeleton/SkeletonJson.h"
#include "support/BuiltinHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
struct ArmSprite {
    CSkeletonSprite sprite;

    ArmSprite()
    {
        skel::SetYDown(true);
        Load();
    }
    void Load() { LoadArm(sprite); }
    static void LoadArm(CSkeletonSprite& sprite)
    {
        sprite.atlas = skel::Atlas::Parse(skeleton_fixture::kAtlas, "", nullptr, sprite.error);
        sprite.json = std::make_unique<skel::SkeletonJson>(sprite.atlas.get());
        sprite.data = sprite.json->ReadSkeletonData(skeleton_fixture::kJson, std::strlen(skeleton_fixture::kJson));
    }
    ~ArmSprite() { skel::SetYDown(false); }
};

float TrackTime(const CSkeletonInstance& record)
{
    return record.state->GetCurrent(0)->trackTime;
}

double MapNumber(int32_t id, const char* key)
{
    RValue name{};
    KKSetString(&name, key);
    const DsMapEntry* entry = GetDsMap(id)->Find(name);
    RValue_Free(&name);
    return entry != nullptr ? entry->value.val : -12345.0;
}
} // namespace

TEST(SkeletonInstance, BuildsOnTheFirstAnimationWithTheDefaultSkin)
{
    ArmSprite arm;
    ASSERT_TRUE(CSkeletonSprite_IsLoaded(&arm.sprite));
    CSkeletonInstance record;
    CSkeletonInstance_Init(&record, &arm.sprite);
    ASSERT_NE(record.skeleton, nullptr);
    EXPECT_STREQ(CSkeletonInstance_GetAnimationName(&record, 0), "wave");
    EXPECT_TRUE(CSkeletonInstance_IsLooping(&record, 0));
    EXPECT_STREQ(CSkeletonInstance_GetSkinName(&record), "default");
    EXPECT_TRUE(record.dirty);
    EXPECT_FLOAT_EQ(CSkeletonInstance_GetFrameCount(&record, nullptr, 0), 30.0f);
    EXPECT_STREQ(CSkeletonInstance_GetAnimationName(&record, 3), "");

    CSkeletonInstance empty;
    CSkeletonInstance_Init(&empty, nullptr);
    EXPECT_EQ(empty.skeleton, nullptr);
    EXPECT_FLOAT_EQ(CSkeletonInstance_GetCurrentFrame(&empty, 0), 0.0f);
    CSkeletonInstance_Pose(&empty, 3, 0, 0, 1, 1, 0, nullptr, nullptr); // nothing to pose
}

TEST(SkeletonInstance, PosingMovesTheStateByTheFramesPassed)
{
    ArmSprite arm;
    CSkeletonInstance record;
    CSkeletonInstance_Init(&record, &arm.sprite);
    CSkeletonInstance_Pose(&record, 0, 100, 200, 1, 1, 0, nullptr, nullptr);
    EXPECT_FALSE(record.dirty);
    EXPECT_NEAR(TrackTime(record), 0.0f, kSkeletonTolerance);

    const struct {
        float frame;
        float time; // track time after the pose
        int direction;
    } steps[] = {
        {27, 0.9f, 0},             // a jump of more than half the frames: no direction
        {28, 0.9f + 1 / 30.0f, 1}, // one frame on
        {28, 0.9f + 1 / 30.0f, 1}, // the same pose: nothing
        {2, 0.9f + 5 / 30.0f, 0},  // wrapped forwards: 28 -> 32, four frames on
        {64, 0.9f + 7 / 30.0f, 1}, // 64 wraps to 4
        {65, 0.9f + 8 / 30.0f, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.frame);
        CSkeletonInstance_Pose(&record, step.frame, 100, 200, 1, 1, 0, nullptr, nullptr);
        EXPECT_NEAR(TrackTime(record), step.time, 1e-3f);
        EXPECT_EQ(record.direction, step.direction);
    }
    // Placement without a frame change does not move the state, only the skeleton.
    CSkeletonInstance_Pose(&record, 65, 50, 60, -2, 1, 30, nullptr, nullptr);
    EXPECT_NEAR(TrackTime(record), 0.9f + 8 / 30.0f, 1e-3f);
    EXPECT_FLOAT_EQ(record.skeleton->scaleX, -1.0f);
    EXPECT_FLOAT_EQ(record.skeleton->Root()->scaleX, 2.0f);
    EXPECT_FLOAT_EQ(record.skeleton->Root()->rotation, -30.0f); // one negative scale turns the angle round
    EXPECT_FLOAT_EQ(record.skeleton->x, 50.0f);
}

TEST(SkeletonInstance, FramesAndTracks)
{
    ArmSprite arm;
    CSkeletonInstance record;
    CSkeletonInstance_Init(&record, &arm.sprite);
    CSkeletonInstance_Pose(&record, 0, 0, 0, 1, 1, 0, nullptr, nullptr);
    CSkeletonInstance_SetFrame(&record, 0, 45);
    EXPECT_NEAR(TrackTime(record), 0.5f, kSkeletonTolerance);
    EXPECT_TRUE(record.dirty);
    EXPECT_NEAR(CSkeletonInstance_GetCurrentFrame(&record, 0), 15.0f, 1e-3f);

    // No mix between the two: the start resets the frame; with a mix it blends and keeps it.
    record.lastFrame = 12;
    EXPECT_FALSE(CSkeletonInstance_SetAnimation(&record, "reach", false, nullptr));
    EXPECT_FLOAT_EQ(record.lastFrame, 0.0f);
    EXPECT_FLOAT_EQ(CSkeletonInstance_GetFrameCount(&record, nullptr, 0), 60.0f);
    CSkeletonInstance_SetMix(&record, "reach", "wave", 0.2f);
    record.lastFrame = 12;
    EXPECT_TRUE(CSkeletonInstance_SetAnimation(&record, "wave", true, nullptr));
    EXPECT_FLOAT_EQ(record.lastFrame, 12.0f);
    EXPECT_FALSE(CSkeletonInstance_SetAnimation(&record, "nothing", true, nullptr));
    EXPECT_STREQ(CSkeletonInstance_GetAnimationName(&record, 0), "wave");

    EXPECT_FALSE(CSkeletonInstance_SetAnimationExt(&record, "nothing", 2, true, nullptr));
    EXPECT_STREQ(CSkeletonInstance_GetAnimationName(&record, 2), "");
    EXPECT_FALSE(CSkeletonInstance_SetAnimationExt(&record, "reach", 2, false, nullptr));
    EXPECT_STREQ(CSkeletonInstance_GetAnimationName(&record, 2), "reach");
    EXPECT_FALSE(CSkeletonInstance_IsFinished(&record, 2));
    record.state->GetCurrent(2)->trackTime = 2.0f;
    EXPECT_TRUE(CSkeletonInstance_IsFinished(&record, 2));
    CSkeletonInstance_ClearTrack(&record, 2);
    CSkeletonInstance_ClearTrack(&record, 99);
    EXPECT_STREQ(CSkeletonInstance_GetAnimationName(&record, 2), "");
}

TEST(SkeletonInstance, SkinsAttachmentsAndSlots)
{
    ArmSprite arm;
    CSkeletonInstance record;
    CSkeletonInstance_Init(&record, &arm.sprite);
    CSkeletonInstance_SetSkinByName(&record, "red");
    EXPECT_STREQ(CSkeletonInstance_GetSkinName(&record), "red");
    CSkeletonInstance_SetSkinByName(&record, "blue");
    EXPECT_STREQ(CSkeletonInstance_GetSkinName(&record), "red");
    EXPECT_STREQ(CSkeletonInstance_GetAttachmentName(&record, "fore"), "fore");

    CSkeletonInstance_SetAttachment(&record, "fore", nullptr);
    EXPECT_STREQ(CSkeletonInstance_GetAttachmentName(&record, "fore"), "");
    // Found in another skin than the current one.
    CSkeletonInstance_SetAttachment(&record, "fore", "fore");
    EXPECT_STREQ(CSkeletonInstance_GetAttachmentName(&record, "fore"), "fore");
    EXPECT_STREQ(CSkeletonInstance_FindAttachment(&record, "hitbox", "hitbox"), "hitbox");
    EXPECT_EQ(CSkeletonInstance_FindAttachment(&record, "hitbox", "nothing"), nullptr);

    skel::Color white;
    CSkeletonInstance_AddRegionAttachment(&record, "patch", "page", -1, 8, 4, 0, 0, 1, 1, 0, 0, 1, 1, 0, white);
    CSkeletonInstance_SetAttachment(&record, "upper", "patch");
    EXPECT_STREQ(CSkeletonInstance_GetAttachmentName(&record, "upper"), "patch");

    record.skeleton->FindSlot("upper")->color.Set(1, 0.5f, 0, 1);
    EXPECT_EQ(CSkeletonInstance_GetSlotColour(&record, "upper"), 0xFF007FFFu);
    EXPECT_EQ(CSkeletonInstance_GetSlotColour(&record, "nothing"), 0xFFFFFFFFu);
    CSkeletonInstance_SetSlotColour(&record, "upper", 0x0000FF);
    CSkeletonInstance_SetSlotAlpha(&record, "upper", 1.5f);
    EXPECT_EQ(CSkeletonInstance_GetSlotColour(&record, "upper"), 0xFF0000FFu);
    EXPECT_FLOAT_EQ(CSkeletonInstance_GetSlotAlpha(&record, "upper"), 1.0f);
    EXPECT_FLOAT_EQ(CSkeletonInstance_GetSlotAlpha(&record, "nothing"), 1.0f);

    // A copy keeps the skin, the made attachment and what the slots show.
    CSkeletonInstance copy;
    CSkeletonInstance_CopyFrom(&copy, &record);
    EXPECT_STREQ(CSkeletonInstance_GetSkinName(&copy), "red");
    EXPECT_STREQ(CSkeletonInstance_GetAttachmentName(&copy, "upper"), "patch");
    EXPECT_EQ(copy.createdAttachments.size(), 1u);
    EXPECT_NE(copy.createdAttachments[0], record.createdAttachments[0]);
}

// A made skin holds the attachments of the skins named, in order; the instances wearing it count
// their uses, and a skin set by name or a freed instance gives its use back.
TEST(SkeletonInstance, MadeSkinsAreSharedAndCounted)
{
    ArmSprite arm;
    CSkeletonInstance first;
    CSkeletonInstance second;
    CSkeletonInstance_Init(&first, &arm.sprite);
    CSkeletonInstance_Init(&second, &arm.sprite);
    const char* const names[] = {"red", "nothing", "default"};
    CSkeletonSkin* made = CSkeletonSkin_Create(&first, "mixed", names, 3);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->m_objectKind, OBJECT_KIND_SKELETON_SKIN);
    EXPECT_EQ(made->useCount, 0u);

    CSkeletonInstance_SetSkinObject(&first, made);
    CSkeletonInstance_SetSkinObject(&first, made);
    CSkeletonInstance_SetSkinObject(&second, made);
    EXPECT_EQ(made->useCount, 2u);
    EXPECT_STREQ(CSkeletonInstance_GetSkinName(&first), "mixed");
    // "default" was copied after "red", so the default upper arm replaced the red one.
    const auto* upper = dynamic_cast<const skel::RegionAttachment*>(
        made->skin->GetAttachment(first.skeleton->FindSlot("upper")->data.index, "upper"));
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(upper->path, "upper");
    EXPECT_STREQ(CSkeletonInstance_GetAttachmentName(&first, "fore"), "fore");

    CSkeletonInstance_SetSkinByName(&second, "red");
    EXPECT_EQ(made->useCount, 1u);
    EXPECT_STREQ(CSkeletonInstance_GetSkinName(&second), "red");
    CSkeletonInstance_Free(&first);
    EXPECT_EQ(made->useCount, 0u);
    RValue value{};
    value.pObj = made;
    value.kind = KIND_OBJECT;
    EXPECT_EQ(CSkeletonSkin_FromValue(&value), made);
    value.kind = KIND_NUMBER;
    EXPECT_EQ(CSkeletonSkin_FromValue(&value), nullptr);
    made->Free(false);
}

// A made skin holds attachments of its sprite's atlas: a skeleton of another sprite, or of the same
// sprite once its data was made again, does not wear it.
TEST(SkeletonInstance, MadeSkinsStayWithTheirSkeleton)
{
    ArmSprite arm;
    ArmSprite other;
    CSkeletonInstance maker;
    CSkeletonInstance_Init(&maker, &arm.sprite);
    const char* const names[] = {"red"};
    CSkeletonSkin* made = CSkeletonSkin_Create(&maker, "mixed", names, 1);
    CSkeletonInstance_Free(&maker);

    CSkeletonInstance foreign;
    CSkeletonInstance_Init(&foreign, &other.sprite);
    CSkeletonInstance_SetSkinObject(&foreign, made);
    EXPECT_STREQ(CSkeletonInstance_GetSkinName(&foreign), "default");
    EXPECT_EQ(made->useCount, 0u);

    CSkeletonSprite_Free(&arm.sprite);
    arm.Load();
    CSkeletonInstance reloaded;
    CSkeletonInstance_Init(&reloaded, &arm.sprite);
    CSkeletonInstance_SetSkinObject(&reloaded, made);
    EXPECT_STREQ(CSkeletonInstance_GetSkinName(&reloaded), "default");
    EXPECT_EQ(made->useCount, 0u);

    CSkeletonInstance own;
    CSkeletonInstance_Init(&own, &other.sprite);
    CSkeletonSkin* ownSkin = CSkeletonSkin_Create(&own, "mine", names, 1);
    CSkeletonInstance_SetSkinObject(&foreign, ownSkin);
    EXPECT_STREQ(CSkeletonInstance_GetSkinName(&foreign), "mine");
    EXPECT_EQ(ownSkin->useCount, 1u);
    CSkeletonInstance_Free(&foreign);
    made->Free(false);
    ownSkin->Free(false);
}

// A record deleted while a pose or draw still uses it (an event of the pose dropped the owner's
// skeleton) stays whole until the last use ends, and goes then (the sanitizer build sees a leak or a
// use after free).
TEST(SkeletonInstance, DeletedWhileInUseGoesWhenTheLastUseEnds)
{
    ArmSprite arm;
    auto* record = new CSkeletonInstance;
    CSkeletonInstance_Init(record, &arm.sprite);
    {
        const SkeletonInUse outer(record);
        {
            const SkeletonInUse inner(record);
            CSkeletonInstance_Delete(record);
            EXPECT_TRUE(record->deleteWhenUnused);
        }
        EXPECT_EQ(record->uses, 1);
        ASSERT_NE(record->skeleton, nullptr);
        CSkeletonInstance_Pose(record, 1, 0, 0, 1, 1, 0, nullptr, nullptr);
        EXPECT_TRUE(record->boundsPosed);
    }
    CSkeletonInstance_Delete(nullptr);

    auto* unused = new CSkeletonInstance;
    CSkeletonInstance_Init(unused, &arm.sprite);
    CSkeletonInstance_Delete(unused);
}

// A skeleton sprite deleted while a pose or draw of a skeleton built from it is under way (an
// Animation Event deleted the sprite) keeps its data whole until that use ends, and goes then.
TEST(SkeletonInstance, SpriteDeletedUnderAPoseGoesWhenThePoseEnds)
{
    auto* sprite = new CSkeletonSprite;
    ArmSprite::LoadArm(*sprite);
    ASSERT_TRUE(CSkeletonSprite_IsLoaded(sprite));
    CSkeletonInstance record;
    CSkeletonInstance_Init(&record, sprite);
    EXPECT_EQ(record.source, sprite);
    {
        const SkeletonInUse inUse(&record);
        EXPECT_EQ(sprite->uses, 1);
        Skeleton_DeleteWhenUnused(sprite);
        EXPECT_TRUE(sprite->deleteWhenUnused);
        ASSERT_NE(sprite->data, nullptr);
        CSkeletonInstance_Pose(&record, 7, 10, 20, 1, 1, 0, nullptr, nullptr);
        EXPECT_TRUE(record.boundsPosed);
    }
    // The record's data went with the sprite: only freeing it is left.
    CSkeletonInstance_Free(&record);
    EXPECT_EQ(record.source, nullptr);

    auto* unused = new CSkeletonSprite;
    Skeleton_DeleteWhenUnused(unused);
}

TEST(SkeletonInstance, BonesThroughMaps)
{
    ArmSprite arm;
    CSkeletonInstance record;
    CSkeletonInstance_Init(&record, &arm.sprite);
    CSkeletonInstance_Pose(&record, 0, 100, 200, 1, 1, 0, nullptr, nullptr);
    const int32_t map = CreateEmptyDsMap();
    ASSERT_TRUE(CSkeletonInstance_GetBoneState(&record, "fore", map));
    EXPECT_NEAR(MapNumber(map, "worldX"), 100.0, 1e-3);
    EXPECT_NEAR(MapNumber(map, "worldY"), 168.0, 1e-3);
    EXPECT_FALSE(CSkeletonInstance_GetBoneState(&record, "nothing", map));
    EXPECT_FALSE(CSkeletonInstance_GetBoneState(&record, "fore", map + 1000));

    // A world position 0.005 away counts as unchanged: "x" sets the local position.
    const int32_t near = CreateEmptyDsMap();
    DsMapAddDouble(near, "x", 40);
    DsMapAddDouble(near, "worldX", 100.005);
    ASSERT_TRUE(CSkeletonInstance_SetBoneState(&record, "fore", near));
    EXPECT_FLOAT_EQ(record.skeleton->FindBone("fore")->x, 40.0f);
    // A new world position is turned into the parent's space: 10 to the right on screen.
    const int32_t moved = CreateEmptyDsMap();
    DsMapAddDouble(moved, "worldX", 110);
    DsMapAddDouble(moved, "worldY", 168);
    ASSERT_TRUE(CSkeletonInstance_SetBoneState(&record, "fore", moved));
    EXPECT_NEAR(record.skeleton->FindBone("fore")->x, 32.0f, 1e-3f);
    EXPECT_NEAR(record.skeleton->FindBone("fore")->y, -10.0f, 1e-3f);

    ASSERT_TRUE(CSkeletonInstance_GetBoneData(&record, "fore", map));
    EXPECT_NEAR(MapNumber(map, "length"), 32.0, 1e-6);
    DestroyDsMap(map);
    DestroyDsMap(near);
    DestroyDsMap(moved);
}

TEST(SkeletonInstance, BoundsAndCollisions)
{
    ArmSprite arm;
    CSkeletonInstance record;
    CSkeletonInstance_Init(&record, &arm.sprite);
    float box[4] = {};
    EXPECT_FALSE(CSkeletonInstance_GetBoundingBox(&record, box, 16, 100, 1, 1, 0, 0)); // never posed
    const SkeletonPlacement at{0, 16, 100, 1, 1, 0};
    // The forearm's box stands upright above the upper arm: x 12..20, y 36..68.
    EXPECT_TRUE(CSkeletonInstance_CollidePoint(&record, at, 16, 50));
    EXPECT_FALSE(CSkeletonInstance_CollidePoint(&record, at, 30, 50));
    ASSERT_TRUE(CSkeletonInstance_GetBoundingBox(&record, box, 16, 100, 1, 1, 0, 0));
    EXPECT_FLOAT_EQ(box[0], 12);
    EXPECT_FLOAT_EQ(box[1], 36);
    EXPECT_FLOAT_EQ(box[2], 20);
    EXPECT_FLOAT_EQ(box[3], 68);
    EXPECT_TRUE(CSkeletonInstance_CollideLine(&record, at, 0, 50, 40, 50));
    EXPECT_FALSE(CSkeletonInstance_CollideLine(&record, at, 16, 40, 16, 60)); // wholly inside
    EXPECT_TRUE(CSkeletonInstance_CollideRectangle(&record, at, 10, 40, 30, 60));
    EXPECT_FALSE(CSkeletonInstance_CollideRectangle(&record, at, 0, 0, 100, 100)); // around it all
    EXPECT_TRUE(CSkeletonInstance_CollideEllipse(&record, at, 10, 40, 22, 60));
    EXPECT_FALSE(CSkeletonInstance_CollideEllipse(&record, at, 30, 40, 40, 60));

    CSkeletonInstance other;
    CSkeletonInstance_Init(&other, &arm.sprite);
    EXPECT_TRUE(CSkeletonInstance_CollideSkeleton(&record, at, &other, {0, 20, 100, 1, 1, 0}));
    EXPECT_FALSE(CSkeletonInstance_CollideSkeleton(&record, at, &other, {0, 40, 100, 1, 1, 0}));
    EXPECT_FALSE(CSkeletonInstance_CollideSkeleton(&record, at, &other, {0, 16, 80, 0.5f, 0.5f, 0})); // inside

    float minmax[4];
    ASSERT_TRUE(CSkeletonInstance_GetMinMax(&record, minmax));
    EXPECT_FLOAT_EQ(minmax[1], 36);
    EXPECT_EQ(CSkeletonInstance_GetBoundsCount(&record), 1);
    const char* name = nullptr;
    int32_t count = 0;
    std::vector<float> points;
    ASSERT_TRUE(CSkeletonInstance_GetBounds(&record, 0, &name, &count, &points));
    EXPECT_STREQ(name, "hitbox");
    EXPECT_EQ(count, 4);
    EXPECT_FALSE(CSkeletonInstance_GetBounds(&record, 1, &name, &count, &points));
}

// Event frames say why there are none: an animation that keys nothing has no timelines; one that
// keys bones only has no event timeline.
TEST(SkeletonSprite, EventFramesOfAnAnimationWithoutTimelinesOrEventsWarn)
{
    std::string json = skeleton_fixture::kJson;
    const std::string list = "\"animations\": {";
    json.insert(json.find(list) + list.size(), "\n  \"still\": {},");
    CSkeletonSprite sprite;
    sprite.atlas = skel::Atlas::Parse(skeleton_fixture::kAtlas, "", nullptr, sprite.error);
    sprite.json = std::make_unique<skel::SkeletonJson>(sprite.atlas.get());
    sprite.data = sprite.json->ReadSkeletonData(json.c_str(), json.size());
    ASSERT_NE(sprite.data, nullptr);
    ASSERT_NE(sprite.data->FindAnimation("still"), nullptr);
    struct Case {
        const char* animation;
        const char* warning;
    };
    const Case cases[] = {
        {"still", "WARNING: Animation \"still\" has no timelines"},
        {"reach", "WARNING: Could not find any events in animation \"reach\""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.animation);
        std::vector<float> frames{1.0f};
        const std::vector<std::string> console =
            ConsoleOf([&] { frames = CSkeletonSprite_GetEventFrames(&sprite, k.animation, "hit"); });
        EXPECT_TRUE(frames.empty());
        EXPECT_EQ(console, std::vector<std::string>{k.warning});
    }
}

TEST(SkeletonSprite, QueriesOnTheData)
{
    ArmSprite arm;
    EXPECT_FLOAT_EQ(CSkeletonSprite_GetAnimationDuration(&arm.sprite, "reach"), 2.0f);
    EXPECT_FLOAT_EQ(CSkeletonSprite_GetAnimationDuration(&arm.sprite, "nothing"), 0.0f);
    EXPECT_EQ(CSkeletonSprite_GetAnimationFrames(&arm.sprite, "wave"), 30);
    EXPECT_EQ(CSkeletonSprite_GetEventFrames(&arm.sprite, "wave", "hit"), std::vector<float>{15.0f});
    EXPECT_TRUE(CSkeletonSprite_GetEventFrames(&arm.sprite, "reach", "hit").empty());
    EXPECT_TRUE(CSkeletonSprite_GetEventFrames(&arm.sprite, "wave", "nothing").empty());
    EXPECT_EQ(CSkeletonSprite_GetAtlasPageCount(&arm.sprite), 1);
    EXPECT_EQ(CSkeletonSprite_GetAtlasPageTexture(&arm.sprite, 7), arm.sprite.atlas->pages[0].rendererObject);
    CSkeletonSprite none;
    EXPECT_EQ(CSkeletonSprite_GetAtlasPageTexture(&none, 0), -1);
    EXPECT_FALSE(CSkeletonSprite_GetPremultipliedAlpha(&none));
    none.premultiplied = true;
    EXPECT_TRUE(CSkeletonSprite_GetPremultipliedAlpha(&none));
    EXPECT_FALSE(CSkeletonSprite_GetPremultipliedAlpha(nullptr));
    EXPECT_FALSE(CSkeletonSprite_IsLoaded(&none));
}
