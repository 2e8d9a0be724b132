// The two sequence tracks that draw through the stencil buffer: clip masks, whose mask sub-tracks
// mark where their subject sub-tracks show, and texts clipped to their frame.

#include "Files/Graphics/Graphics_DebugOverlay.h"
#include "Files/Graphics/Graphics_SequenceDraw.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Graphics/Graphics_Text_Element.h"
#include "Files/Graphics_API/Graphics_Support_Colour.h"
#include "Files/Graphics_API/Graphics_Support_States.h"
#include "Files/Graphics_API/Graphics_Support_Vertices.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Files/TimeLine/Sequence_ActiveKey.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_EvalNode.h"
#include "Files/TimeLine/Sequence_Parameters.h"
#include "Files/TimeLine/Sequence_Track.h"

#include <algorithm>
#include <string>

namespace {
constexpr uint32_t RS_DEPTH_WRITE = 4;
constexpr uint32_t RS_ALPHA_TEST = 5;
constexpr uint32_t RS_ALPHA_REFERENCE = 10;
constexpr uint32_t RS_ALPHA_FUNCTION = 11;
constexpr uint32_t RS_COLOUR_WRITE = 24;
constexpr uint32_t RS_STENCIL_ENABLE = 25;
constexpr uint32_t RS_STENCIL_PASS = 28;
constexpr uint32_t RS_STENCIL_FUNCTION = 29;
constexpr uint32_t RS_STENCIL_REFERENCE = 30;
constexpr uint32_t CMP_EQUAL = 3;
constexpr uint32_t CMP_LESS_EQUAL = 4;
constexpr uint32_t CMP_GREATER = 5;
constexpr uint32_t OP_KEEP = 1;
constexpr uint32_t OP_ZERO = 2;
constexpr uint32_t OP_REPLACE = 3;
constexpr uint32_t OP_INCREMENT = 7;
constexpr uint32_t OP_DECREMENT = 8;
constexpr uint32_t PROFILE_TEXT_COLOUR = 0xFFFF00;

int32_t g_ClipDepth = 0;

void SetState(uint32_t key, uint32_t value)
{
    g_RenderStateManager.SetRenderState(key, value);
}

// Only pixels of the drawing that are not fully transparent count.
void AlphaTestOn()
{
    SetState(RS_ALPHA_TEST, 1);
    SetState(RS_ALPHA_REFERENCE, 0);
    SetState(RS_ALPHA_FUNCTION, CMP_GREATER);
}

// Drawing that only changes the stencil where it equals the reference.
void SetMaskStates(uint32_t reference, uint32_t operation)
{
    AlphaTestOn();
    SetState(RS_STENCIL_ENABLE, 1);
    SetState(RS_STENCIL_FUNCTION, CMP_EQUAL);
    SetState(RS_COLOUR_WRITE, 0);
    SetState(RS_DEPTH_WRITE, 0);
    SetState(RS_STENCIL_REFERENCE, reference);
    SetState(RS_STENCIL_PASS, operation);
}

// Drawing as it was before the outermost mask, shown only where the stencil equals the reference.
void SetSubjectStates(uint32_t reference)
{
    const RenderStateManager& states = g_RenderStateManager;
    for (uint32_t key : {RS_COLOUR_WRITE, RS_DEPTH_WRITE, RS_ALPHA_TEST, RS_ALPHA_REFERENCE, RS_ALPHA_FUNCTION})
        SetState(key, states.PeekPrevState(key));
    SetState(RS_STENCIL_ENABLE, 1);
    SetState(RS_STENCIL_FUNCTION, CMP_EQUAL);
    SetState(RS_STENCIL_REFERENCE, reference);
    SetState(RS_STENCIL_PASS, OP_KEEP);
}

struct ClipPart {
    CSequenceBaseTrack* track = nullptr;
    TrackEvalNode* node = nullptr;
};

void DrawClipPart(const SequenceDrawScope& scope, const ClipPart& part)
{
    SequenceDrawStack_Push(part.track);
    Draw_SequenceTrackList(scope, part.node != nullptr ? part.node->firstChild : nullptr, part.track->lastSubTrack);
    SequenceDrawStack_Pop();
}

// The render states a framed text changes, as they were before it.
struct TextClipBase {
    uint32_t stencilReference, stencilEnable, stencilFunction, stencilPass;
    uint32_t colourWrite, depthWrite, alphaTest, alphaReference, alphaFunction;

    static TextClipBase Capture()
    {
        const RenderStateManager& s = g_RenderStateManager;
        return {s.GetRenderState(RS_STENCIL_REFERENCE), s.GetRenderState(RS_STENCIL_ENABLE),
                s.GetRenderState(RS_STENCIL_FUNCTION),  s.GetRenderState(RS_STENCIL_PASS),
                s.GetRenderState(RS_COLOUR_WRITE),      s.GetRenderState(RS_DEPTH_WRITE),
                s.GetRenderState(RS_ALPHA_TEST),        s.GetRenderState(RS_ALPHA_REFERENCE),
                s.GetRenderState(RS_ALPHA_FUNCTION)};
    }
    void RestoreAlphaTest() const
    {
        SetState(RS_ALPHA_TEST, alphaTest);
        SetState(RS_ALPHA_REFERENCE, alphaReference);
        SetState(RS_ALPHA_FUNCTION, alphaFunction);
    }
    void Apply() const
    {
        SetState(RS_STENCIL_REFERENCE, stencilReference);
        SetState(RS_STENCIL_ENABLE, stencilEnable);
        SetState(RS_STENCIL_FUNCTION, stencilFunction);
        SetState(RS_STENCIL_PASS, stencilPass);
        SetState(RS_COLOUR_WRITE, colourWrite);
        SetState(RS_DEPTH_WRITE, depthWrite);
        RestoreAlphaTest();
    }
};

// A white rectangle over the frame, one pixel wider and taller, at the drawing depth.
void DrawFrameArea(int32_t width, int32_t height)
{
    const float right = static_cast<float>(width + 1), bottom = static_cast<float>(height + 1);
    const float z = GR_GetDepth();
    if (ColourVertex* v = AllocColourVertices(PR_TRIANGLESTRIP, 4)) {
        v[0] = {0, 0, z, 0xFFFFFFFFu};
        v[1] = {right, 0, z, 0xFFFFFFFFu};
        v[2] = {0, bottom, z, 0xFFFFFFFFu};
        v[3] = {right, bottom, z, 0xFFFFFFFFu};
    }
    GR_D3D_Flush();
}

// The lines cut at their frame: the frame's area is marked in the stencil, the lines drawn where it
// is marked, and the mark taken away again.
void DrawLinesClipped(const TStringList& lines, int32_t frameWidth, int32_t frameHeight, float characterSpacing)
{
    const TextClipBase base = TextClipBase::Capture();
    const bool alphaTestWasOff = base.alphaTest == 0;
    SetState(RS_STENCIL_ENABLE, 1);
    SetState(RS_STENCIL_REFERENCE, 1);
    SetState(RS_STENCIL_FUNCTION, CMP_GREATER);
    SetState(RS_STENCIL_PASS, OP_REPLACE);
    SetState(RS_COLOUR_WRITE, 0);
    SetState(RS_DEPTH_WRITE, 0);
    if (alphaTestWasOff)
        AlphaTestOn();
    DrawFrameArea(frameWidth, frameHeight);

    // The lines leave the mark as it is, so that taking it away clears the whole frame.
    SetState(RS_STENCIL_PASS, OP_KEEP);
    SetState(RS_STENCIL_FUNCTION, CMP_LESS_EQUAL);
    SetState(RS_COLOUR_WRITE, base.colourWrite);
    SetState(RS_DEPTH_WRITE, base.depthWrite);
    base.RestoreAlphaTest();
    Text_DrawLines(0, 0, lines, characterSpacing);
    GR_D3D_Flush();

    if (alphaTestWasOff)
        AlphaTestOn();
    SetState(RS_STENCIL_PASS, OP_ZERO);
    SetState(RS_STENCIL_FUNCTION, CMP_EQUAL);
    SetState(RS_COLOUR_WRITE, 0);
    SetState(RS_DEPTH_WRITE, 0);
    DrawFrameArea(frameWidth, frameHeight);
    base.Apply();
}

// The draw font, colour and alpha, put back when it goes.
class SavedTextState {
public:
    SavedTextState() : m_font(GR_Text_GetFont()), m_colour(GR_GetColour()), m_alpha(GR_GetAlpha()) {}
    ~SavedTextState()
    {
        GR_Text_SetFont(m_font);
        GR_SetColour(m_colour);
        GR_SetAlpha(m_alpha);
    }
    SavedTextState(const SavedTextState&) = delete;
    SavedTextState& operator=(const SavedTextState&) = delete;

private:
    int32_t m_font;
    uint32_t m_colour;
    double m_alpha;
};

// A text metric of the node's kind block when its parameter was evaluated, else 0.
float NodeMetric(const TrackEvalNode* node, int32_t parameter, int32_t slot)
{
    return (node->presentMask & SequenceParameterBit(parameter)) != 0 ? node->kind.reals[slot] : 0.0f;
}
} // namespace

int32_t SequenceDraw_ClipDepth()
{
    return g_ClipDepth;
}

void Draw_SequenceClipMaskTrack(const SequenceDrawScope& scope, CSequenceBaseTrack* track, TrackEvalNode* node)
{
    ClipPart mask, subject;
    TrackEvalNode* child = node->firstChild;
    for (CSequenceBaseTrack* sub = track->lastSubTrack; sub != nullptr; sub = sub->prevTrack) {
        if (!SequenceTrack_HasEvalNode(sub))
            continue;
        if (sub->type == SEQUENCE_TRACK_CLIPMASK_MASK && mask.track == nullptr)
            mask = {sub, child};
        else if (sub->type == SEQUENCE_TRACK_CLIPMASK_SUBJECT && subject.track == nullptr)
            subject = {sub, child};
        child = child != nullptr ? child->next : nullptr;
    }
    // Without a mask nothing of the subject would show; without a subject there is nothing to show.
    if (mask.track == nullptr || subject.track == nullptr)
        return;

    // The mask's visible pixels raise the stencil from this depth to the next, the subject shows
    // where it reached the next depth, and the mask drawn again lowers it back. A mask inside the
    // subject works one depth further in.
    const auto depth = static_cast<uint32_t>(g_ClipDepth);
    if (depth == 0)
        g_RenderStateManager.PushStates();
    SetMaskStates(depth, OP_INCREMENT);
    ++g_ClipDepth;
    DrawClipPart(scope, mask);
    SetSubjectStates(depth + 1);
    DrawClipPart(scope, subject);
    SetMaskStates(depth + 1, OP_DECREMENT);
    DrawClipPart(scope, mask);
    --g_ClipDepth;
    if (depth == 0)
        g_RenderStateManager.PopStates();
    else
        SetSubjectStates(depth);
}

void Draw_SequenceTextTrack(const SequenceDrawScope& scope, CSequenceBaseTrack* track, TrackEvalNode* node)
{
    auto* store = dynamic_cast<CKeyFrameStore<CTextTrackKey*>*>(track->GetEffectiveKeyframeStore());
    const int32_t index = KeyframeStore_FindActiveKey(store, scope.head, scope.sequence->length);
    if (index < 0)
        return;
    const CTextTrackKey* key = Keyframe_FirstPayload(store->keyframes[index]);
    if (key == nullptr || key->text == nullptr)
        return;

    const SavedTextState saved;
    GR_Text_SetFont(key->fontIndex);
    GR_SetColour(SequenceDraw_Colour(scope.element, node));
    GR_SetAlpha(SequenceDraw_Alpha(scope.element, node));
    const bool framed = (node->presentMask & SequenceParameterBit(SEQUENCE_PARAM_FRAME_SIZE)) != 0;
    const int32_t frameWidth = framed ? static_cast<int32_t>(node->kind.reals[EVAL_NODE_FRAME_SIZE_X]) : -1;
    const int32_t frameHeight = framed ? static_cast<int32_t>(node->kind.reals[EVAL_NODE_FRAME_SIZE_Y]) : -1;
    const float characterSpacing = NodeMetric(node, SEQUENCE_PARAM_CHARACTER_SPACING, EVAL_NODE_CHARACTER_SPACING);
    const float lineSpacing = NodeMetric(node, SEQUENCE_PARAM_LINE_SPACING, EVAL_NODE_LINE_SPACING);
    const float paragraphSpacing = NodeMetric(node, SEQUENCE_PARAM_PARAGRAPH_SPACING, EVAL_NODE_PARAGRAPH_SPACING);

    GR_Profile_BeginMarker(PROFILE_TEXT_COLOUR, "Text");
    GR_Text_SelectFont();
    // The layout converts its text in place: the key keeps its own.
    std::string text = key->text;
    TStringList lines;
    float width = 0.0f, height = 0.0f;
    Text_LayoutElement(text.data(), lines, frameWidth, frameHeight, static_cast<int32_t>(key->alignment), key->wrap,
                       characterSpacing, lineSpacing, paragraphSpacing, &width, &height);
    const bool fits =
        width <= static_cast<float>(frameWidth) + 2.0f && height <= static_cast<float>(frameHeight) + 2.0f;
    if (!key->wrap || fits)
        Text_DrawLines(0, 0, lines, characterSpacing);
    else
        DrawLinesClipped(lines, frameWidth, frameHeight, characterSpacing);
    GR_Profile_EndMarker();
}
