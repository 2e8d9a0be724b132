// The script properties of evaluation nodes: the values the evaluation left for a track, which a
// script may read and partly override; what a script sets is marked for the evaluation.

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_EvalNode.h"
#include "Files/TimeLine/Sequence_Evaluate.h"
#include "Files/TimeLine/Sequence_Parameters.h"
#include "Files/TimeLine/Sequence_ScriptAccess.h"
#include "Files/TimeLine/Sequence_ScriptProperties.h"
#include "Files/TimeLine/Sequence_Track.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {
using Node = TrackEvalNode;

// Binding the shared templates to Node means their dynamic_cast turns away an object of another
// class before a property body runs.
template <auto Get> constexpr PropertyAccessor NodeGetter = ScriptGetter<Node, Get>;
template <auto Set> constexpr PropertyAccessor NodeSetter = ScriptSetter<Node, Set>;

void RebuildMatrix(Node& n)
{
    static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The matrix is reset first so that no earlier entry, such as one a script wrote through the
    // matrix property, is still there when the build begins.
    std::copy(std::begin(kIdentity), std::end(kIdentity), n.matrix);
    TrackEvalNode_BuildLocalMatrix(n.matrix, n.posx, n.posy, n.scalex, n.scaley, n.rotation, n.xorigin, n.yorigin);
}

template <float Node::*Field> void GetReal(Node& n, RValue* result, const ScriptIndex& index)
{
    if (ScriptAccess_Unindexed(index))
        ScriptAccess_SetReal(result, n.*Field);
}

// A value stored as f32, then what the property implies: override flags set and the matrix rebuilt.
template <float Node::*Field, uint8_t OverrideFlag, bool Transform>
void SetReal(Node& n, const RValue& value, const ScriptIndex& index)
{
    if (!ScriptAccess_Unindexed(index))
        return;
    // The script's double is narrowed here, so a value such as 0.1 reads back as the nearest
    // float, about 0.10000000149.
    n.*Field = static_cast<float>(RValue_ToReal(&value));
    // For a field whose flag is 0, such as posx, this changes nothing, and the write leaves no
    // mark in overrideFlags.
    n.overrideFlags |= OverrideFlag;
    // The rebuild starts over from the seven transform fields, so entries set earlier through the
    // matrix property are lost. A script that sets both has to write the matrix last.
    if (Transform)
        RebuildMatrix(n);
}

void GetMatrix(Node& n, RValue* result, const ScriptIndex& index)
{
    if (index.given) {
        if (index.value < 0 || index.value > 15) {
            KKError("trying to access index %d from an array with 16 elements", static_cast<int32_t>(index.value));
            return;
        }
        ScriptAccess_SetReal(result, n.matrix[index.value]);
        return;
    }
    // The floats are widened into a local copy because ScriptAccess_SetRealArray takes doubles.
    // The script receives a new array, so changing that array later does not reach the node.
    double entries[16];
    std::copy(std::begin(n.matrix), std::end(n.matrix), entries);
    ScriptAccess_SetRealArray(result, entries, 16);
}

// A matrix stands for rotation, position and scale together, so a write to it marks all three as
// present at once.
constexpr uint32_t kTransformBits = SequenceParameterBit(SEQUENCE_PARAM_ROTATION) |
                                    SequenceParameterBit(SEQUENCE_PARAM_POSITION) |
                                    SequenceParameterBit(SEQUENCE_PARAM_SCALE);

void SetMatrix(Node& n, const RValue& value, const ScriptIndex& index)
{
    if (index.given) {
        const int32_t at = static_cast<int32_t>(index.value);
        if (at < 0 || at > 15) {
            KKError("Trying to access index %d from an array with 16 elements", at);
            return;
        }
        // One entry is replaced and the other fifteen stay. The fields posx, rotation and the like
        // are not worked back from the matrix, so they keep their values, and the next write to
        // one of them rebuilds over this entry.
        n.matrix[at] = static_cast<float>(RValue_ToReal(&value));
        n.presentMask |= kTransformBits;
        return;
    }
    RefDynamicArrayOfRValue* array = RValue_Kind(value) == KIND_ARRAY ? value.pArray : nullptr;
    // The length must be exactly 16. The checks come before the first write, so a refused array
    // leaves the matrix as it was.
    if (array == nullptr || array->GetLength() != 16 || array->m_pItems == nullptr) {
        KKError("Invalid array passed to matrix property");
        return;
    }
    for (int32_t i = 0; i < 16; ++i)
        n.matrix[i] = static_cast<float>(RValue_ToReal(array->GetItem(i)));
    n.presentMask |= kTransformBits;
}

// Node colours are stored red, green, blue, alpha; a whole read or write goes alpha first.
template <float (Node::*Colour)[4]> void GetColour(Node& n, RValue* result, const ScriptIndex& index)
{
    const float* colour = n.*Colour;
    if (index.given) {
        if (index.value < 0 || index.value > 3) {
            KKError("trying to access index %d from an array with 4 elements", static_cast<int32_t>(index.value));
            return;
        }
        // An index follows the stored order and not that of the whole read. For a stored 0.1, 0.2,
        // 0.3, 1.0, index 0 gives the red 0.1, while the whole array comes out as 1.0, 0.1, 0.2,
        // 0.3.
        ScriptAccess_SetReal(result, colour[index.value]);
        return;
    }
    const double ordered[4] = {colour[3], colour[0], colour[1], colour[2]};
    ScriptAccess_SetRealArray(result, ordered, 4);
}

template <float (Node::*Colour)[4], int32_t Parameter>
void SetColour(Node& n, const RValue& value, const ScriptIndex& index)
{
    float* colour = n.*Colour;
    if (index.given) {
        const int32_t at = static_cast<int32_t>(index.value);
        if (at < 0 || at > 3) {
            KKError("Trying to access index %d from an array with 4 elements", at);
            return;
        }
        colour[at] = static_cast<float>(RValue_ToReal(&value));
        return;
    }
    if (RValue_Kind(value) == KIND_ARRAY) {
        RefDynamicArrayOfRValue* array = value.pArray;
        if (array == nullptr || array->GetLength() != 4 || array->m_pItems == nullptr) {
            // The parameter also chooses the name in the message. Whatever is not the multiply
            // parameter is called colorAdd, so a third colour property would need its own name
            // here.
            KKError("Invalid array passed to %s property",
                    Parameter == SEQUENCE_PARAM_BLEND_MULTIPLY ? "colorMultiply" : "colorAdd");
            return;
        }
        // Rotates the alpha-first array into the stored order: stored 0, 1 and 2 take items 1, 2
        // and 3, and stored 3 takes item (3 + 1) % 4 = 0, the alpha.
        for (int32_t stored = 0; stored < 4; ++stored)
            colour[stored] = static_cast<float>(RValue_ToReal(array->GetItem((stored + 1) % 4)));
    } else {
        // A value that is not an array is read as a packed colour, with red in the lowest byte and
        // alpha in the highest. For 0x40FF0000 red and green become 0, blue 255 / 255 = 1, and
        // alpha 64 / 255, about 0.25.
        const auto packed = static_cast<uint32_t>(RValue_ToInt32(&value));
        for (int32_t stored = 0; stored < 4; ++stored)
            colour[stored] = static_cast<float>((packed >> (8 * stored)) & 0xFFu) / 255.0f;
    }
    // The array form and the packed form meet here, so either one marks the parameter as present.
    n.presentMask |= SequenceParameterBit(Parameter);
}

bool TrackIs(const Node& n, int32_t type)
{
    // A node without a track matches no type, so the properties that depend on the type give their
    // fallback value for it.
    return n.track != nullptr && n.track->type == type;
}

// A kind word of the node, read only for a node of that track kind.
template <int32_t Type, int32_t Word, int32_t Default>
void GetKindWord(Node& n, RValue* result, const ScriptIndex& index)
{
    // The word is read only once the track type has matched. On a node of another type the script
    // gets Default, which is -4 for instanceID and -1 for the other rows.
    if (ScriptAccess_Unindexed(index))
        ScriptAccess_SetReal(result, TrackIs(n, Type) ? n.kind.words[Word] : Default);
}

void GetSequenceID(Node& n, RValue* result, const ScriptIndex& index)
{
    if (ScriptAccess_Unindexed(index))
        ScriptAccess_SetReal(result, TrackIs(n, SEQUENCE_TRACK_SEQUENCE) ? n.kind.nested.index : -1);
}

void GetSequence(Node& n, RValue* result, const ScriptIndex& index)
{
    // On a node of another track type the null becomes the real -1 in ScriptAccess_SetObject, the
    // same answer that sequenceID gives.
    if (ScriptAccess_Unindexed(index))
        ScriptAccess_SetObject(result, TrackIs(n, SEQUENCE_TRACK_SEQUENCE) ? n.kind.nested.sequence : nullptr);
}

// A text track's metric: read and written only on a text track's node.
template <int32_t Word> void GetTextMetric(Node& n, RValue* result, const ScriptIndex& index)
{
    if (ScriptAccess_Unindexed(index))
        ScriptAccess_SetReal(result, TrackIs(n, SEQUENCE_TRACK_TEXT) ? n.kind.reals[Word] : -1.0);
}

template <int32_t Word, int32_t Parameter> void SetTextMetric(Node& n, const RValue& value, const ScriptIndex& index)
{
    // The index test stands first, so a named index raises its error on any node. After that, a
    // node that does not belong to a text track ignores the value without an error.
    if (!ScriptAccess_Unindexed(index) || !TrackIs(n, SEQUENCE_TRACK_TEXT))
        return;
    n.kind.reals[Word] = static_cast<float>(RValue_ToReal(&value));
    // The rows frameSizeX and frameSizeY share one parameter, so writing either marks the frame
    // size as a whole as present, including the axis that was not written.
    n.presentMask |= SequenceParameterBit(Parameter);
}

void GetTrack(Node& n, RValue* result, const ScriptIndex& index)
{
    // A null track reads as the real -1, and so does a null parent in GetParent.
    if (ScriptAccess_Unindexed(index))
        ScriptAccess_SetObject(result, n.track);
}

void GetParent(Node& n, RValue* result, const ScriptIndex& index)
{
    if (ScriptAccess_Unindexed(index))
        ScriptAccess_SetObject(result, n.parent);
}

void GetChildren(Node& n, RValue* result, const ScriptIndex& index)
{
    // Lists direct children only, since the walk follows next and does not descend. A grandchild
    // is reached through the activeTracks of its own parent. The list is gathered anew on each
    // read, so an array taken earlier does not follow later changes to the node.
    std::vector<KKObjectBase*> children;
    for (Node* child = n.firstChild; child != nullptr; child = child->next)
        children.push_back(child);
    ScriptAccess_SetObjects(result, children.data(), static_cast<int32_t>(children.size()), index);
}

// The defaults describe a plain field such as gain, whose write sets no override flag and leaves
// the matrix alone.
template <float Node::*Field, uint8_t Flag = 0, bool Transform = false>
constexpr NativePropertyEntry RealRow(const char* name)
{
    return {name, NodeGetter<GetReal<Field>>, NodeSetter<SetReal<Field, Flag, Transform>>};
}

// Kept as named constants so that the table can list the color and colour spellings with the same
// getter and setter.
constexpr NativePropertyEntry kMultiply = {"colormultiply", NodeGetter<GetColour<&Node::colormultiply>>,
                                           NodeSetter<SetColour<&Node::colormultiply, SEQUENCE_PARAM_BLEND_MULTIPLY>>};
constexpr NativePropertyEntry kAdd = {"coloradd", NodeGetter<GetColour<&Node::coloradd>>,
                                      NodeSetter<SetColour<&Node::coloradd, SEQUENCE_PARAM_BLEND_ADD>>};

template <int32_t Word, int32_t Parameter> constexpr NativePropertyEntry TextRow(const char* name)
{
    return {name, NodeGetter<GetTextMetric<Word>>, NodeSetter<SetTextMetric<Word, Parameter>>};
}
} // namespace

// A row holds a name, a getter and a setter, with a null setter where no write function is
// supplied. Transform is true for the seven fields that RebuildMatrix passes on; another field
// that feeds the matrix would need it too, or the matrix would go stale after a write. The row
// count is fixed by EVAL_NODE_PROPERTY_COUNT: extra rows do not compile, and a count above the
// rows leaves empty entries at the end.
const NativePropertyEntry g_EvalNodeProperties[EVAL_NODE_PROPERTY_COUNT] = {
    RealRow<&Node::posx, 0, true>("posx"),
    RealRow<&Node::posy, 0, true>("posy"),
    RealRow<&Node::rotation, 0, true>("rotation"),
    RealRow<&Node::scalex, 0, true>("scalex"),
    RealRow<&Node::scaley, 0, true>("scaley"),
    RealRow<&Node::xorigin, EVAL_NODE_OVERRIDE_XORIGIN, true>("xorigin"),
    RealRow<&Node::yorigin, EVAL_NODE_OVERRIDE_YORIGIN, true>("yorigin"),
    RealRow<&Node::gain>("gain"),
    RealRow<&Node::pitch>("pitch"),
    RealRow<&Node::falloff>("falloff"),
    RealRow<&Node::imageindex, EVAL_NODE_OVERRIDE_IMAGEINDEX>("imageindex"),
    RealRow<&Node::imagespeed, EVAL_NODE_OVERRIDE_IMAGESPEED>("imagespeed"),
    {"matrix", NodeGetter<GetMatrix>, NodeSetter<SetMatrix>},
    kMultiply,
    {"colourmultiply", kMultiply.getter, kMultiply.setter},
    kAdd,
    {"colouradd", kAdd.getter, kAdd.setter},
    {"spriteIndex", NodeGetter<GetKindWord<SEQUENCE_TRACK_GRAPHIC, EVAL_NODE_SPRITE_INDEX, -1>>, nullptr},
    {"emitterIndex", NodeGetter<GetKindWord<SEQUENCE_TRACK_AUDIO, EVAL_NODE_EMITTER_INDEX, -1>>, nullptr},
    {"soundIndex", NodeGetter<GetKindWord<SEQUENCE_TRACK_AUDIO, EVAL_NODE_SOUND_INDEX, -1>>, nullptr},
    {"instanceID", NodeGetter<GetKindWord<SEQUENCE_TRACK_INSTANCE, EVAL_NODE_INSTANCE_ID, -4>>, nullptr},
    {"sequenceID", NodeGetter<GetSequenceID>, nullptr},
    {"sequence", NodeGetter<GetSequence>, nullptr},
    TextRow<EVAL_NODE_FRAME_SIZE_X, SEQUENCE_PARAM_FRAME_SIZE>("frameSizeX"),
    TextRow<EVAL_NODE_FRAME_SIZE_Y, SEQUENCE_PARAM_FRAME_SIZE>("frameSizeY"),
    TextRow<EVAL_NODE_CHARACTER_SPACING, SEQUENCE_PARAM_CHARACTER_SPACING>("characterSpacing"),
    TextRow<EVAL_NODE_LINE_SPACING, SEQUENCE_PARAM_LINE_SPACING>("lineSpacing"),
    TextRow<EVAL_NODE_PARAGRAPH_SPACING, SEQUENCE_PARAM_PARAGRAPH_SPACING>("paragraphSpacing"),
    {"track", NodeGetter<GetTrack>, nullptr},
    {"parent", NodeGetter<GetParent>, nullptr},
    {"activeTracks", NodeGetter<GetChildren>, nullptr},
};
