#pragma once
// Chunk writer for sequences: "SEQN". Everything inside a sequence record follows inline: the
// message keyframes, the track tree (each track with its tags, owned curves, sub-tracks and
// keyframes), the event functions and the moment keyframes.

#include "support/GameFileBuilder.h"
#include "support/GameFileBuilder_AnimCurve.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// Key payloads, one per key kind; every payload of a keyframe also has its channel number.
struct GraphicKeyEntry {
    int32_t sprite = -1;
};
struct AudioKeyEntry {
    int32_t sound = -1;
    int32_t emitter = -1; // -1 none
    int32_t mode = 0;
};
struct InstanceKeyEntry {
    int32_t object = -1;
};
struct SequenceKeyEntry {
    int32_t sequence = -1;
};
struct SpriteFramesKeyEntry {
    int32_t imageIndex = 0;
};
struct BoolKeyEntry {
    int32_t value = 0; // the word as written: only its low byte counts
};
struct StringKeyEntry {
    std::optional<std::string> value;
};
struct TextKeyEntry {
    std::optional<std::string> text;
    int32_t wrap = 0; // 1 wraps
    int32_t alignmentH = 0;
    int32_t alignmentV = 0;
    int32_t font = -1;
};
// A real or colour key: its value shaped by the curve of the curve table at curveIndex, or by a
// curve of its own (written after the payload, with the embedded flag set).
struct RealKeyEntry {
    float value = 0.0f;
    int32_t curveIndex = -1;
    std::optional<AnimCurveEntry> embeddedCurve;
};
struct ColourKeyEntry {
    uint32_t value = 0xFFFFFFFFu; // 0xAABBGGRR
    int32_t curveIndex = -1;
    std::optional<AnimCurveEntry> embeddedCurve;
};
struct MessageKeyEntry {
    std::vector<std::optional<std::string>> messages;
};
// The count word is 1 with an event name and 0 without, unless given; a positive count is followed
// by exactly one name.
struct MomentKeyEntry {
    std::optional<std::string> event;
    std::optional<int32_t> count;
};

using SequenceKeyPayload =
    std::variant<GraphicKeyEntry, AudioKeyEntry, InstanceKeyEntry, SequenceKeyEntry, SpriteFramesKeyEntry, BoolKeyEntry,
                 StringKeyEntry, TextKeyEntry, RealKeyEntry, ColourKeyEntry, MessageKeyEntry, MomentKeyEntry>;

struct SequenceKeyChannel {
    int32_t channel = 0;
    SequenceKeyPayload payload;
};

struct SequenceKeyframeEntry {
    float frame = 0.0f;
    float length = 1.0f;
    bool stretch = false;
    bool disabled = false;
    std::vector<SequenceKeyChannel> keys;
};

// Track kinds by their type code.
enum class SequenceTrackKind : int32_t {
    Graphic = 1,
    Audio = 2,
    Real = 3,
    Colour = 4,
    Bool = 5,
    String = 6,
    Sequence = 7,
    ClipMask = 8,
    ClipMaskMask = 9,
    ClipMaskSubject = 10,
    Group = 11,
    SpriteFrames = 13,
    Instance = 14,
    Text = 17,
};

// The kind's type name as written ("ZV" and the kind name, "ZVGraphicTrack").
std::string SequenceTrackTypeName(SequenceTrackKind kind);
// The SequenceKeyPayload alternative of the kind's keys; none for kinds without a keyframe section.
std::optional<size_t> SequenceTrackKeyIndex(SequenceTrackKind kind);

// Tag types: 0 link (followed by the linked track's id), 1 invisible, 2 disabled; other types are
// written as the bare type word.
struct SequenceTrackTag {
    int32_t type = 0;
    uint32_t linkedTrackId = 0;
};

// An owned resource: a curve follows when the type name is "ZVAnimCurve".
struct SequenceOwnedResource {
    std::optional<std::string> type = "ZVAnimCurve";
    AnimCurveEntry curve;
};

struct SequenceTrackEntry {
    SequenceTrackKind kind = SequenceTrackKind::Group;
    std::optional<std::string> typeName; // written instead of the kind's own (for broken files)
    std::optional<std::string> name;
    int32_t subType = 0; // built-in parameter id
    int32_t traits = 0;
    bool trackFlag = false;
    std::vector<SequenceTrackTag> tags;
    std::vector<SequenceOwnedResource> ownedResources;
    std::vector<SequenceTrackEntry> subTracks;
    uint32_t interpolation = 0; // real and colour tracks
    std::vector<SequenceKeyframeEntry> keyframes;
};

struct SequenceEventFunction {
    int32_t event = 0; // 0 create .. 6 async system
    std::optional<std::string> function;
};

struct SequenceEntry {
    std::optional<std::string> name;
    int32_t loopmode = 0; // 0 once, 1 loop, 2 ping-pong
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedType = 0; // 0 frames per second, otherwise frames per game frame
    float length = 0.0f;
    int32_t xorigin = 0, yorigin = 0;
    float volume = 1.0f;
    std::vector<SequenceKeyframeEntry> messages; // MessageKeyEntry keys
    std::vector<SequenceTrackEntry> tracks;
    std::vector<SequenceEventFunction> eventFunctions;
    std::vector<SequenceKeyframeEntry> moments; // MomentKeyEntry keys
};

// One sequence record, inline (as the chunk's entries and a sprite's own sequence are written).
void WriteSequenceRecord(GameFileBuilder& builder, const SequenceEntry& sequence);

// u32 version (1), u32 count, count entry offsets (0 for an empty optional), then the records.
// Throws std::logic_error for a key whose kind does not belong where it stands (a track's kind, the
// message or moment list) and for keyframes on a track kind without keys.
void WriteSequences(GameFileBuilder& builder, const std::vector<std::optional<SequenceEntry>>& sequences);
