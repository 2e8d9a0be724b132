// A track's tag queries and its built-in parameter by name.

#include "Files/TimeLine/Sequence_Parameters.h"
#include "Files/TimeLine/Sequence_Tags.h"
#include "Files/TimeLine/Sequence_Track.h"

#include <cstring>

namespace {
// One accepted spelling and the parameter it stands for. Several rows may carry the same id.
struct ParameterName {
    const char* name;
    int32_t id;
};

// Older and newer spellings sit side by side and give one id: "image_angle" and "rotation" both
// yield SEQUENCE_PARAM_ROTATION. No name occurs twice, so the order of the rows does not affect
// the result.
constexpr ParameterName kParameterNames[] = {
    {"gain", SEQUENCE_PARAM_GAIN},
    {"pitch", SEQUENCE_PARAM_PITCH},
    {"falloff", SEQUENCE_PARAM_FALLOFF},
    {"rotation", SEQUENCE_PARAM_ROTATION},
    {"image_angle", SEQUENCE_PARAM_ROTATION},
    {"blend_add", SEQUENCE_PARAM_BLEND_ADD},
    {"blend_multiply", SEQUENCE_PARAM_BLEND_MULTIPLY},
    {"image_blend", SEQUENCE_PARAM_BLEND_MULTIPLY},
    {"mask", SEQUENCE_PARAM_MASK},
    {"subject", SEQUENCE_PARAM_SUBJECT},
    {"position", SEQUENCE_PARAM_POSITION},
    {"scale", SEQUENCE_PARAM_SCALE},
    {"origin", SEQUENCE_PARAM_ORIGIN},
    {"image_speed", SEQUENCE_PARAM_IMAGE_SPEED},
    {"image_index", SEQUENCE_PARAM_IMAGE_INDEX},
    {"frameSize", SEQUENCE_PARAM_FRAME_SIZE},
    {"frame_size", SEQUENCE_PARAM_FRAME_SIZE},
    {"characterSpacing", SEQUENCE_PARAM_CHARACTER_SPACING},
    {"character_spacing", SEQUENCE_PARAM_CHARACTER_SPACING},
    {"lineSpacing", SEQUENCE_PARAM_LINE_SPACING},
    {"line_spacing", SEQUENCE_PARAM_LINE_SPACING},
    {"paragraphSpacing", SEQUENCE_PARAM_PARAGRAPH_SPACING},
    {"paragraph_spacing", SEQUENCE_PARAM_PARAGRAPH_SPACING},
};

// Adds a fresh tag of the type for `present` (the track makes its tag map on the first), removes
// the held one otherwise.
template <typename Tag> void SetTag(CSequenceBaseTrack* track, int32_t type, bool present)
{
    // Returns when the held state already equals the wanted one. Past this point the tag is either
    // missing and wanted, or held and unwanted, so the removal below has a tag to remove.
    if ((track->FindTag(type) != nullptr) == present)
        return;
    if (present) {
        track->AddTag(new Tag());
        return;
    }
    // The pointer is taken before the map entry goes, and the tag is deleted after it, so the map
    // does not refer to a deleted tag.
    TrackTag* held = track->FindTag(type);
    track->tags->Remove(type);
    delete held;
}
} // namespace

int32_t SequenceParameter_FromName(const char* name)
{
    if (name == nullptr)
        return SEQUENCE_PARAM_NONE;
    for (const ParameterName& entry : kParameterNames) {
        // The comparison is exact and case-sensitive: "gain" matches, "Gain" falls through to
        // SEQUENCE_PARAM_NONE.
        if (std::strcmp(entry.name, name) == 0)
            return entry.id;
    }
    return SEQUENCE_PARAM_NONE;
}

bool CSequenceBaseTrack::IsEnabled() const
{
    return FindTag(TRACK_TAG_DISABLE) == nullptr;
}

bool CSequenceBaseTrack::IsVisible() const
{
    return FindTag(TRACK_TAG_INVISIBLE) == nullptr;
}

void CSequenceBaseTrack::SetEnabled(bool enabled)
{
    // The tag records the negative state, hence the inversion: enabling asks for the tag to be
    // absent.
    SetTag<TagDisable>(this, TRACK_TAG_DISABLE, !enabled);
}

void CSequenceBaseTrack::SetVisible(bool visible)
{
    SetTag<TagInvisible>(this, TRACK_TAG_INVISIBLE, !visible);
}

void CSequenceBaseTrack::SetBuiltinParameterFromName()
{
    // The former subType is overwritten even when the name matches nothing.
    subType = SequenceParameter_FromName(name);
}
