#pragma once
// Sequence elements drawn headless on the OpenGL device: a game file with the sprites and the font
// the tracks show, and builders of sequences, tracks, keyframes and evaluation nodes whose
// matrices and colours are set by hand as the evaluation sets them.

#include "Files/Code/GC_Collector.h"
#include "Files/Font/FontTestSupport.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_SequenceDraw.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Graphics_API/GraphicsFixture.h"
#include "Files/Graphics_API/Graphics_Support_Colour.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Runner/LoaderTestSupport.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_EvalNode.h"
#include "Files/TimeLine/Sequence_Instance.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/TimeLine/Sequence_Tags.h"
#include "Files/TimeLine/Sequence_Track.h"
#include "support/GameFileBuilder.h"
#include "support/GameFileBuilder_Font.h"
#include "support/GameFileBuilder_Object.h"
#include "support/GameFileBuilder_Sprite.h"
#include "support/GameFileBuilder_Texture.h"

#include <cstring>
#include <string>
#include <vector>

namespace seqdraw {

constexpr uint32_t kPageWidth = 64, kPageHeight = 64;
constexpr uint32_t kBackground = 0xFF202020;

// Sprite indices of the test file.
enum : int32_t {
    SPR_BOX = 0,  // 8 x 8, origin (4, 4), frames red, green, blue, yellow, each with a white 2 x 2 mark top-left
    SPR_RED = 1,  // one frame: the red box, origin (0, 0)
    SPR_DISC = 2, // 16 x 16 white disc of radius 6 about (8, 8), transparent around it, origin (8, 8)
};

inline BuiltGameFile BuildSequenceDrawFile()
{
    GameFileBuilder b;
    TexturePageEntries entries;
    std::vector<uint32_t> texels(kPageWidth * kPageHeight, 0);
    auto put = [&](int32_t x, int32_t y, uint32_t colour) {
        texels[static_cast<size_t>(y) * kPageWidth + static_cast<size_t>(x)] = colour;
    };

    FontRecordEntry font;
    font.name = "fnt_boxes";
    font.faceName = "Boxes";
    font.size = 10;
    // Space 5, "a" to "e" 10 wide, white 6 x 10 boxes one column in ("e" 8 x 12); line height 12.
    font.glyphs = {Glyph(32, 5, 0, 0), Glyph('a', 10), Glyph('b', 10),
                   Glyph('c', 10),     Glyph('d', 10), Glyph('e', 10, 8, 12)};
    for (const RenderedGlyph& glyph : font.glyphs)
        for (int32_t y = glyph.y; y < glyph.y + glyph.h; ++y)
            for (int32_t x = glyph.x; x < glyph.x + glyph.w; ++x)
                put(x, y, 0xFFFFFFFFu);
    font.entry = entries.Add(
        b,
        {.width = 64, .height = 32, .cropWidth = 64, .cropHeight = 32, .fullWidth = 64, .fullHeight = 32, .page = 0});

    const uint32_t frameColours[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF00FFFFu};
    SpriteEntry box;
    box.name = "spr_box";
    box.width = box.height = 8;
    box.bboxRight = box.bboxBottom = 7;
    box.xOrigin = box.yOrigin = 4;
    for (int16_t f = 0; f < 4; ++f) {
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
                put(8 * f + x, 32 + y, x < 2 && y < 2 ? 0xFFFFFFFFu : frameColours[f]);
        box.frames.push_back(entries.Add(b, {.x = static_cast<int16_t>(8 * f),
                                             .y = 32,
                                             .width = 8,
                                             .height = 8,
                                             .cropWidth = 8,
                                             .cropHeight = 8,
                                             .fullWidth = 8,
                                             .fullHeight = 8,
                                             .page = 0}));
    }
    SpriteEntry red = box;
    red.name = "spr_red";
    red.xOrigin = red.yOrigin = 0;
    red.frames = {box.frames[0]};

    SpriteEntry disc;
    disc.name = "spr_disc";
    disc.width = disc.height = 16;
    disc.bboxRight = disc.bboxBottom = 15;
    disc.xOrigin = disc.yOrigin = 8;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - 8.0f, dy = static_cast<float>(y) + 0.5f - 8.0f;
            if (dx * dx + dy * dy <= 36.0f)
                put(32 + x, 40 + y, 0xFFFFFFFFu);
        }
    disc.frames.push_back(entries.Add(b, {.x = 32,
                                          .y = 40,
                                          .width = 16,
                                          .height = 16,
                                          .cropWidth = 16,
                                          .cropHeight = 16,
                                          .fullWidth = 16,
                                          .fullHeight = 16,
                                          .page = 0}));

    WriteSprites(b, {box, red, disc});
    ObjectEntry shown;
    shown.name = "obj_shown"; // drawn with spr_red
    shown.sprite = SPR_RED;
    WriteObjects(b, {shown}, 17);
    WriteFonts(b, {font});
    WriteTexturePageEntries(b, entries);
    WriteRawTexturePage(b, kPageWidth, kPageHeight, texels);
    b.StringChunk();
    return b.Finish();
}

// T(-xorigin, -yorigin) x S(scale) x Rz(rotation) x T(position), as the evaluation builds a
// node's local matrix.
inline void SetLocalMatrix(TrackEvalNode* node, float x, float y, float xScale = 1, float yScale = 1,
                           float rotation = 0, float xOrigin = 0, float yOrigin = 0)
{
    Matrix origin, scale, turn, position;
    Matrix::SetIdentity(origin);
    origin.m[12] = -xOrigin;
    origin.m[13] = -yOrigin;
    Matrix::SetIdentity(scale);
    scale.m[0] = xScale;
    scale.m[5] = yScale;
    Matrix::SetRotationZ(turn, rotation);
    Matrix::SetIdentity(position);
    position.m[12] = x;
    position.m[13] = y;
    const Matrix local = origin * scale * turn * position;
    std::memcpy(node->matrix, local.m, sizeof(node->matrix));
}

// A node with an identity matrix and neutral colours.
inline TrackEvalNode* Node(CSequenceBaseTrack* track)
{
    auto* node = new TrackEvalNode();
    node->track = track;
    SetLocalMatrix(node, 0, 0);
    return node;
}

template <typename Key> typename Keyframe<Key*>::ChannelMap* OnePayload(Key* key)
{
    auto* map = new typename Keyframe<Key*>::ChannelMap(1);
    key->channel = 0;
    map->Insert(0, key);
    return map;
}

struct KeyLayout {
    float frame;
    float length;
    bool stretch = false;
};

// A track of the class whose store holds one keyframe per layout, each with the payload made for it.
template <typename Track, typename Key, typename Make>
Track* KeyedTrack(int32_t type, const std::vector<KeyLayout>& keys, Make make)
{
    auto* track = dynamic_cast<Track*>(Sequence_CreateTrack(type));
    auto* store = new CKeyFrameStore<Key*>();
    for (size_t i = 0; i < keys.size(); ++i) {
        Key* key = new Key();
        make(key, i);
        EXPECT_TRUE(store->AddKeyframe(keys[i].frame, keys[i].length, keys[i].stretch, false, OnePayload(key)));
    }
    track->keyframeStore = store;
    return track;
}

// A graphic track showing the sprites in turn, one per keyframe.
inline CSequenceGraphicTrack* GraphicTrack(const std::vector<KeyLayout>& keys, const std::vector<int32_t>& sprites)
{
    return KeyedTrack<CSequenceGraphicTrack, CGraphicTrackKey>(
        SEQUENCE_TRACK_GRAPHIC, keys, [&](CGraphicTrackKey* key, size_t i) { key->spriteIndex = sprites[i]; });
}

// A graphic track showing one sprite over the whole of a sequence of length 100.
inline CSequenceGraphicTrack* SpriteTrack(int32_t sprite)
{
    return GraphicTrack({{0, 100}}, {sprite});
}

// A track and its node, and the pairs below them, listed in the order the walk visits them.
struct TrackTree {
    CSequenceBaseTrack* track;
    TrackEvalNode* node; // null for a track that has none (parameter and disabled tracks)
    std::vector<TrackTree> children = {};
};

// Appends tracks so that the walk (from the last appended) meets them in the order given, and
// links each level's nodes in that order; returns the first node of the level.
inline TrackEvalNode* LinkLevel(std::vector<TrackTree>& level, KKObjectBase* owner, CSequenceBaseTrack** last,
                                CSequenceBaseTrack** first, TrackEvalNode* parent)
{
    for (auto it = level.rbegin(); it != level.rend(); ++it)
        Sequence_AppendTrack(owner, last, first, it->track);
    TrackEvalNode* head = nullptr;
    TrackEvalNode** slot = &head;
    for (TrackTree& entry : level) {
        if (entry.node != nullptr) {
            entry.node->parent = parent;
            *slot = entry.node;
            slot = &entry.node->next;
        }
        TrackEvalNode* children =
            LinkLevel(entry.children, entry.track, &entry.track->lastSubTrack, &entry.track->firstSubTrack, entry.node);
        for (TrackTree& child : entry.children)
            child.track->parentTrack = entry.track;
        if (entry.node != nullptr)
            entry.node->firstChild = children;
    }
    return head;
}

struct Played {
    CSequence* sequence;
    CSequenceInstance* instance;
    CLayerSequenceElement element;
};

class SequenceDrawGolden : public GlScreen<kBackground> {
protected:
    void SetUp() override
    {
        GlScreen::SetUp();
        if (HasFatalFailure())
            return;
        ResetLoaderState();
        GR_SetDepth(0);
        g_RenderStateManager.SetAllSamplersFilter(false);
        g_GameMajorVersion = 2;
        g_GeneralSettings.formatVersion = 17;
        m_data = BuildSequenceDrawFile().bytes;
        ASSERT_TRUE(ProcessGameChunks(m_data.data(), static_cast<uint32_t>(m_data.size())));
    }
    void TearDown() override
    {
        m_played.clear();
        Sequences_Shutdown();
        GC_Collect(4);
        GC_FullCollect();
        GR_SetAlpha(1);
        GR_SetColour(0xFFFFFF);
        GR_Text_Shutdown();
        Font_Shutdown();
        Sprite_Free();
        ResetLoaderState();
        GR_Texture_FreeAll();
        g_GeneralSettings.formatVersion = 0;
        g_GameMajorVersion = 0;
        GlScreen::TearDown();
    }

    // A sequence of the tracks, played by an instance at the head, shown by an element.
    Played& Play(std::vector<TrackTree> tracks, float head, float length = 100)
    {
        CSequence* sequence = SequenceManager_CreateSequence(&g_SequenceManager);
        sequence->length = length;
        CSequenceInstance* instance = CreateSequenceInstance(&g_SequenceManager);
        instance->sequence = sequence->index;
        instance->headPosition = instance->previousHeadPosition = head;
        instance->activeTracks = LinkLevel(tracks, sequence, &sequence->lastTrack, &sequence->firstTrack, nullptr);
        m_played.push_back(std::make_unique<Played>(Played{sequence, instance, {}}));
        Played& played = *m_played.back();
        played.element.m_instanceIndex = instance->index;
        played.element.m_sequenceIndex = sequence->index;
        return played;
    }
    void Draw(Played& played)
    {
        const ViewAreaBounds view{0, 0, 64, 64};
        Draw_LayerSequence(view, nullptr, &played.element);
        GR_D3D_Flush();
    }

    std::vector<uint8_t> m_data;
    std::vector<std::unique_ptr<Played>> m_played;
};

} // namespace seqdraw
