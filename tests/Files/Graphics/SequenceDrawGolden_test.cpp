// Sequence elements drawn through Draw_LayerSequence on the headless OpenGL device and compared
// with golden images: transforms and colours of graphic tracks, disabled and invisible tracks,
// keyframe spans, clip masks and framed text.

#include "Files/Graphics/Graphics_DebugOverlay.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_IdMap.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Asset/Sprite_NineSliceData.h"
#include "Files/TimeLine/Sequence_Parameters.h"
#include "SequenceDrawFixture.h"
#include "support/GoldenImage.h"

#include <cstring>

namespace seqdraw {
namespace {
TEST_F(SequenceDrawGolden, GraphicTracksTakeTheElementTheSequenceOriginAndTheNodeTransforms)
{
    // Element turned a quarter and doubled about (16, 16), tinted; the node moves the box's origin
    // (its centre) onto the track position, as the evaluation does.
    auto* turned = SpriteTrack(SPR_BOX);
    TrackEvalNode* turnedNode = Node(turned);
    SetLocalMatrix(turnedNode, 0, 0, 1, 1, 0, 4, 4);
    Played& a = Play({{turned, turnedNode}}, 0);
    a.element.m_x = a.element.m_y = 16;
    a.element.m_scaleX = a.element.m_scaleY = 2;
    a.element.m_angle = 90;
    a.element.m_blend = 0xFF8080;
    Draw(a);

    // Frame 2 (blue) at head 2 of a sprite at the sequence's speed; node at (16, 0) stretched twice
    // downwards; sequence origin (8, 0); element at (40, 44).
    auto* moved = SpriteTrack(SPR_BOX);
    TrackEvalNode* movedNode = Node(moved);
    SetLocalMatrix(movedNode, 16, 0, 1, 2, 0, 4, 4);
    Played& b = Play({{moved, movedNode}}, 2);
    b.sequence->xorigin = 8;
    b.element.m_x = 40;
    b.element.m_y = 44;
    Draw(b);

    // Half the node's multiply colour plus a quarter of add in red, half alpha: over the grey.
    auto* tinted = SpriteTrack(SPR_RED);
    TrackEvalNode* tintedNode = Node(tinted);
    SetLocalMatrix(tintedNode, 48, 4);
    tintedNode->colormultiply[0] = 0.5f;
    tintedNode->coloradd[0] = 0.25f;
    tintedNode->colormultiply[3] = 0.5f;
    Draw(Play({{tinted, tintedNode}}, 0));

    // The quarter turn puts the mark bottom-left of the 16 x 16 box over (8, 8)-(24, 24).
    EXPECT_EQ(Pixel(9, 22), 0xFFFF8080u) << "white mark under the blend colour";
    EXPECT_EQ(Pixel(9, 9), 0xFF000080u) << "red under the blend colour";
    EXPECT_EQ(Pixel(7, 16), kBackground);
    EXPECT_EQ(Pixel(24, 16), kBackground);
    // Box 8 x 16 over (44, 36)-(52, 52), its mark 2 x 4 at the top-left.
    EXPECT_EQ(Pixel(44, 39), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(44, 40), 0xFFFF0000u);
    EXPECT_EQ(Pixel(51, 51), 0xFFFF0000u);
    EXPECT_EQ(Pixel(52, 51), kBackground);
    EXPECT_EQ(Pixel(51, 52), kBackground);
    // Red 255 x 0.75 = 191 at half alpha over 0x20: 111.
    EXPECT_EQ(Pixel(52, 8) & 0xFFFFFFu, 0x10106Fu);
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("sequence_graphic_tracks"), zvtest::kGoldenTolerance));
}

TEST_F(SequenceDrawGolden, DisabledAndInvisibleTracksDrawNothingBelowThemAndTheNextTrackKeepsItsNode)
{
    auto place = [](CSequenceBaseTrack* track, float x, float y) {
        TrackEvalNode* node = Node(track);
        SetLocalMatrix(node, x, y);
        return node;
    };
    auto* first = SpriteTrack(SPR_RED);
    auto* parameter = Sequence_CreateTrack(SEQUENCE_TRACK_REAL);
    auto* disabled = Sequence_CreateTrack(SEQUENCE_TRACK_GROUP);
    disabled->AddTag(new TagDisable());
    auto* underDisabled = SpriteTrack(SPR_RED);
    auto* invisible = SpriteTrack(SPR_RED);
    invisible->AddTag(new TagInvisible());
    auto* underInvisible = SpriteTrack(SPR_RED);
    auto* last = SpriteTrack(SPR_RED);
    Draw(Play({{first, place(first, 4, 4)},
               {parameter, nullptr},
               {disabled, nullptr, {{underDisabled, nullptr}}},
               {invisible, place(invisible, 4, 24), {{underInvisible, place(underInvisible, 20, 0)}}},
               {last, place(last, 44, 44)}},
              0));

    EXPECT_EQ(Pixel(6, 6), 0xFF0000FFu);
    EXPECT_EQ(Pixel(6, 26), kBackground) << "invisible track";
    EXPECT_EQ(Pixel(26, 26), kBackground) << "sub-track of the invisible track";
    EXPECT_EQ(Pixel(46, 46), 0xFF0000FFu) << "the last track at its own node";
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("sequence_hidden_tracks"), zvtest::kGoldenTolerance));
}

TEST_F(SequenceDrawGolden, StretchingKeyframesRunToTheNextAndTheLastKeyHoldsAtTheLength)
{
    // Frames 0-10 the red sprite (stretching), 10-20 the disc; the sequence is 20 long.
    const std::vector<KeyLayout> keys = {{0, 1, true}, {10, 10}};
    const struct {
        float head;
        float x;
    } cases[] = {{9.9f, 4}, {10, 20}, {20, 36}, {20.5f, 52}};
    for (const auto& c : cases) {
        auto* track = GraphicTrack(keys, {SPR_RED, SPR_DISC});
        TrackEvalNode* node = Node(track);
        SetLocalMatrix(node, c.x, 8);
        Draw(Play({{track, node}}, c.head, 20));
    }
    EXPECT_EQ(Pixel(8, 12), 0xFF0000FFu) << "9.9: still the stretching key";
    EXPECT_EQ(Pixel(28, 16), 0xFFFFFFFFu) << "10: the second key";
    EXPECT_EQ(Pixel(44, 16), 0xFFFFFFFFu) << "20: the last key, ending at the length";
    EXPECT_EQ(Pixel(60, 16), kBackground) << "20.5: past every key";
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("sequence_key_spans"), zvtest::kGoldenTolerance));
}

TEST_F(SequenceDrawGolden, NineSliceSpritesKeepTheirSlicesAtTheTracksScale)
{
    // The red box with guides 2 on every side, grown four times at (8, 8): its white corner mark
    // stays 2 x 2 while the box covers (8, 8)-(40, 40).
    CSprite* sprite = Sprite_Data(SPR_RED);
    auto* slices = new CNineSliceData();
    slices->m_left = slices->m_top = slices->m_right = slices->m_bottom = 2;
    slices->m_enabled = true;
    sprite->m_nineSlice = slices;
    auto* track = SpriteTrack(SPR_RED);
    TrackEvalNode* node = Node(track);
    SetLocalMatrix(node, 8, 8, 4, 4);
    Draw(Play({{track, node}}, 0));
    sprite->m_nineSlice = nullptr;
    delete slices;

    EXPECT_EQ(Pixel(9, 9), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(10, 10), 0xFF0000FFu) << "the mark keeps its size";
    EXPECT_EQ(Pixel(39, 39), 0xFF0000FFu);
    EXPECT_EQ(Pixel(40, 39), kBackground);
    EXPECT_EQ(Pixel(39, 40), kBackground);
}

// A clip mask whose mask shows the disc and whose subject shows the content, at the node.
TrackTree ClipMask(TrackEvalNode* node, TrackTree maskContent, std::vector<TrackTree> subjectContent)
{
    auto* clip = dynamic_cast<CSequenceClipMaskTrack*>(Sequence_CreateTrack(SEQUENCE_TRACK_CLIPMASK));
    auto* mask = Sequence_CreateTrack(SEQUENCE_TRACK_CLIPMASK_MASK);
    auto* subject = Sequence_CreateTrack(SEQUENCE_TRACK_CLIPMASK_SUBJECT);
    clip->mask = mask;
    clip->subject = subject;
    node->track = clip;
    return {clip, node, {{mask, Node(mask), {maskContent}}, {subject, Node(subject), std::move(subjectContent)}}};
}

// The sprite at (x, y) at the scales, turning about the node origin given.
TrackTree Scaled(int32_t sprite, float x, float y, float xScale, float yScale, float xOrigin = 0, float yOrigin = 0)
{
    auto* track = SpriteTrack(sprite);
    TrackEvalNode* node = Node(track);
    SetLocalMatrix(node, x, y, xScale, yScale, 0, xOrigin, yOrigin);
    return {track, node};
}

TEST_F(SequenceDrawGolden, ClipMasksShowTheirSubjectOnlyInsideTheMaskAndNest)
{
    // Left: the red box grown to 24 x 24 over (4, 4)-(28, 28), seen through the disc doubled about
    // (16, 16) (radius 12).
    TrackEvalNode* left = new TrackEvalNode();
    SetLocalMatrix(left, 0, 0);
    // Right: the disc about (44, 40) (radius 6) shows the box, green at head 1, grown over
    // (28, 24)-(60, 56); inside it a nested mask, a band over (28, 37)-(60, 43), shows red.
    TrackEvalNode* right = new TrackEvalNode();
    SetLocalMatrix(right, 0, 0);
    TrackTree nested =
        ClipMask(new TrackEvalNode(), Scaled(SPR_RED, 28, 37, 4, 0.75f), {Scaled(SPR_RED, 28, 24, 4, 4)});
    SetLocalMatrix(nested.node, 0, 0);
    Draw(Play({ClipMask(left, Scaled(SPR_DISC, 16, 16, 2, 2, 8, 8), {Scaled(SPR_RED, 4, 4, 3, 3)}),
               ClipMask(right, Scaled(SPR_DISC, 44, 40, 1, 1, 8, 8), {Scaled(SPR_BOX, 28, 24, 4, 4, 0, 0), nested})},
              1));
    EXPECT_EQ(SequenceDraw_ClipDepth(), 0);
    EXPECT_EQ(g_RenderStateManager.StackDepth(), 0u) << "the render states pushed once and popped";

    EXPECT_EQ(Pixel(16, 16), 0xFF0000FFu) << "inside the left disc";
    EXPECT_EQ(Pixel(6, 6), kBackground) << "the red box outside the disc";
    EXPECT_EQ(Pixel(44, 35), 0xFF00FF00u) << "the right disc above the band";
    EXPECT_EQ(Pixel(44, 40), 0xFF0000FFu) << "inside both masks";
    EXPECT_EQ(Pixel(54, 40), kBackground) << "the band outside the disc";
    EXPECT_EQ(Pixel(32, 30), kBackground) << "the green box outside the disc";
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("sequence_clip_masks"), zvtest::kGoldenTolerance));

    // The masks left the stencil clean: a box drawn over them shows whole.
    Draw(Play({Scaled(SPR_BOX, 0, 0, 8, 8, 0, 0)}, 3));
    EXPECT_EQ(Pixel(16, 16), 0xFF00FFFFu);
    EXPECT_EQ(Pixel(44, 40), 0xFF00FFFFu);
}

// A text track in the font showing the text from frame 0, wrapped and justified, at (4, 4), with
// its frame size and character spacing 1 in the node.
TrackTree TextTrack(const char* text, int32_t frameWidth, int32_t frameHeight, float x = 4, float y = 4)
{
    auto* track =
        KeyedTrack<CSequenceTextTrack, CTextTrackKey>(SEQUENCE_TRACK_TEXT, {{0, 100}}, [&](CTextTrackKey* key, size_t) {
            key->text = strdup(text);
            key->wrap = true;
            key->alignment = 3;
            key->fontIndex = 0;
        });
    TrackEvalNode* node = Node(track);
    SetLocalMatrix(node, x, y);
    node->presentMask = SequenceParameterBit(SEQUENCE_PARAM_FRAME_SIZE) |
                        SequenceParameterBit(SEQUENCE_PARAM_CHARACTER_SPACING) |
                        SequenceParameterBit(SEQUENCE_PARAM_LINE_SPACING);
    node->kind.reals[EVAL_NODE_FRAME_SIZE_X] = static_cast<float>(frameWidth);
    node->kind.reals[EVAL_NODE_FRAME_SIZE_Y] = static_cast<float>(frameHeight);
    node->kind.reals[EVAL_NODE_CHARACTER_SPACING] = 1;
    node->kind.reals[EVAL_NODE_LINE_SPACING] = 2;
    return {track, node};
}

constexpr const char* kText = "ab cd e abc de a bcd";

TEST_F(SequenceDrawGolden, FramedTextIsWrappedJustifiedAndClippedToItsFrame)
{
    // Lines "ab cd", "e abc", "de a", "bcd" at 0, 14, 28 and 42, 54 high with "e" 12 tall. In a frame
    // of 56 x 24 (marked one row further, to 25) the second line's "e" loses its last row and the
    // lines below are gone.
    Played& played = Play({TextTrack(kText, 56, 24)}, 0);
    played.element.m_blend = 0x00FFFF; // yellow
    GR_Profile_BeginFrame();
    GR_SetColour(0x123456);
    Draw(played);
    EXPECT_EQ(GR_GetColour() & 0xFFFFFFu, 0x123456u) << "the draw colour is put back";

    // The frame's own marker, then the text's, closed again.
    ASSERT_EQ(g_FrameProfile.count, 2);
    EXPECT_EQ(g_FrameProfile.depth, 1);
    EXPECT_STREQ(g_FrameProfile.markers[1].name, "Text");
    EXPECT_EQ(g_FrameProfile.markers[1].colour, 0xFFFF00u);
    GR_Profile_EndMarker();
    EXPECT_EQ(Pixel(5, 5), 0xFF00FFFFu) << "\"a\" of the first line";
    EXPECT_EQ(Pixel(5, 28), 0xFF00FFFFu) << "\"e\" of the second line, inside the frame";
    EXPECT_EQ(Pixel(5, 29), kBackground) << "\"e\" of the second line, below the frame";
    EXPECT_EQ(Pixel(5, 33), kBackground) << "the third line";
    EXPECT_EQ(SequenceDrawStack_Count(), 0);
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("sequence_text_clipped"), zvtest::kGoldenTolerance));
}

TEST_F(SequenceDrawGolden, TextWithinTwoPixelsOfItsFrameIsNotClipped)
{
    // The last line "ebcd" reaches the block's last row (local 53): drawn whole in a frame 52 high
    // (within 2 pixels); in a frame 51 high cut where the frame's area ends (rows 52 and 53 go).
    const struct {
        int32_t frameHeight;
        uint32_t lastRow;
    } cases[] = {{51, kBackground}, {52, 0xFFFFFFFFu}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frameHeight);
        GR_D3D_Clear(kBackground, 1.0f, 0, 3);
        Draw(Play({TextTrack("ab cd e abc de a ebcd", 56, c.frameHeight)}, 0));
        EXPECT_EQ(Pixel(5, 4 + 51), 0xFFFFFFFFu);
        EXPECT_EQ(Pixel(5, 4 + 53), c.lastRow);
    }
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("sequence_text_fits"), zvtest::kGoldenTolerance));
}

TEST_F(SequenceDrawGolden, AClippedTextLeavesNoMarkForTheNextOne)
{
    // The first text, whole in its frame, then the same text over it in a frame 10 high in red:
    // the second must stop at its own frame even where the first one drew.
    Draw(Play({TextTrack(kText, 56, 52)}, 0));
    Draw(Play({TextTrack(kText, 56, 24)}, 0));
    Played& second = Play({TextTrack(kText, 56, 10)}, 0);
    second.element.m_blend = 0x0000FF;
    Draw(second);
    EXPECT_EQ(Pixel(5, 5), 0xFF0000FFu) << "the red text in its frame";
    EXPECT_EQ(Pixel(5, 19), 0xFFFFFFFFu) << "the second line: the white text only";
}

TEST_F(SequenceDrawGolden, NestedSequencesPlayFromTheirKeyframeAndLoop)
{
    // The outer sequence shows the inner one from frame 10 for 20 frames. The inner one, 3 long,
    // looping, at the outer speed, shows the box at the frame of its head about its origin (4, 4);
    // the sequence track sits at (x, 12), so the box covers (x - 4, 8)-(x + 4, 16).
    const struct {
        float head;
        float x;
        uint32_t colour; // the box's frame colour, the background for none
    } cases[] = {
        {9, 6, kBackground},      // before the keyframe
        {11, 18, 0xFF00FF00u},    // inner head 1
        {12.5f, 30, 0xFFFF0000u}, // inner head 2.5
        {13, 42, 0xFF0000FFu},    // inner head 3 loops to 0
        {30, 54, kBackground},    // past the keyframe's span
    };
    for (const auto& c : cases) {
        CSequence* inner = SequenceManager_CreateSequence(&g_SequenceManager);
        inner->length = 3;
        inner->loopmode = 1;
        inner->xorigin = inner->yorigin = 4;
        auto* box = SpriteTrack(SPR_BOX);
        Sequence_AppendTrack(inner, &inner->lastTrack, &inner->firstTrack, box);
        auto* nested = KeyedTrack<CSequenceSequenceTrack, CSequenceTrackKey>(
            SEQUENCE_TRACK_SEQUENCE, {{10, 20}}, [&](CSequenceTrackKey* key, size_t) { key->sequence = inner->index; });
        TrackEvalNode* node = Node(nested);
        SetLocalMatrix(node, c.x, 12);
        Play({{nested, node}}, c.head);
        node->firstChild = Node(box);
        node->firstChild->parent = node;
        Draw(*m_played.back());
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        const auto x = static_cast<int32_t>(c.x);
        EXPECT_EQ(Pixel(x + 2, 13), c.colour);
        EXPECT_EQ(Pixel(x - 4, 8), c.colour == kBackground ? kBackground : 0xFFFFFFFFu) << "the mark";
        EXPECT_EQ(Pixel(x + 4, 13), kBackground);
    }
    EXPECT_EQ(SequenceDrawStack_Count(), 0);
}

TEST_F(SequenceDrawGolden, InstanceTracksDrawTheirRoomInstancesInRoomSpace)
{
    // Two instances of obj_shown (the red box) recorded for the two channels of the track's
    // keyframe; only the one still marked as driven by its sequence is drawn, at its room position
    // whatever the element's transform.
    auto* shown = new CInstance(40, 40, 100001, 0, false);
    auto* other = new CInstance(8, 40, 100002, 0, false);
    other->m_instanceFlags &= ~INSTANCE_DRAWN_BY_SEQUENCE;
    InstanceIdMap_Add(shown);
    InstanceIdMap_Add(other);

    auto* track = dynamic_cast<CSequenceInstanceTrack*>(Sequence_CreateTrack(SEQUENCE_TRACK_INSTANCE));
    auto* store = new CKeyFrameStore<CInstanceTrackKey*>();
    auto* channels = new Keyframe<CInstanceTrackKey*>::ChannelMap(8);
    CInstanceTrackKey* keys[2] = {new CInstanceTrackKey(), new CInstanceTrackKey()};
    for (int32_t channel = 0; channel < 2; ++channel) {
        keys[channel]->channel = channel;
        keys[channel]->objectIndex = 0;
        channels->Insert(channel, keys[channel]);
    }
    ASSERT_TRUE(store->AddKeyframe(0, 100, false, false, channels));
    track->keyframeStore = store;
    TrackEvalNode* node = Node(track);
    SetLocalMatrix(node, 5, 5);
    Played& played = Play({{track, node}}, 0);
    played.element.m_x = 3;
    played.element.m_scaleX = 2;
    const CInstance* instances[2] = {shown, other};
    for (int32_t channel = 0; channel < 2; ++channel) {
        KKObjectBase* path[] = {played.sequence, track, store->keyframes[0], keys[channel]};
        auto* record = new SequenceInstanceRecord();
        record->key = keys[channel];
        record->instanceId = instances[channel]->m_id;
        record->path = SequenceKeyPath_Copy(path, 4);
        played.instance->instanceRecords.Insert(&record->path, record);
    }
    Draw(played);

    EXPECT_EQ(Pixel(40, 40), 0xFFFFFFFFu) << "the red box's mark at the instance's position";
    EXPECT_EQ(Pixel(47, 47), 0xFF0000FFu);
    EXPECT_EQ(Pixel(48, 47), kBackground);
    EXPECT_EQ(Pixel(10, 42), kBackground) << "not driven by the sequence";
    EXPECT_EQ(SequenceDrawStack_Count(), 0);

    InstanceIdMap_Remove(shown);
    InstanceIdMap_Remove(other);
    delete shown;
    delete other;
}

} // namespace
} // namespace seqdraw
