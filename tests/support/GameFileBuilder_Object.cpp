/*
 * Writes the object chunk as a table of offsets followed by the entries it points to. Offsets are
 * written against labels before their targets exist, and each label is placed when its target is
 * reached. Inside an entry the same pattern repeats for event types, events and actions.
 */
#include "support/GameFileBuilder_Object.h"

namespace {
// Action record: ten words, the code index in the ninth.
constexpr uint32_t kActionWords = 10;
constexpr uint32_t kActionCodeWord = 8;

void WriteEntry(GameFileBuilder& b, const ObjectEntry& o, uint32_t formatVersion)
{
    b.StringOffset(o.name);
    b.U32(o.sprite);
    b.U32(o.visible);
    b.U32(o.managed);
    b.U32(o.solid);
    b.I32(o.depth);
    b.U32(o.persistent);
    b.I32(o.parent);
    b.I32(o.mask);
    if (formatVersion >= 6) {
        b.U32(o.usesPhysics);
        b.U32(o.sensor);
        b.I32(o.shape);
        b.F32(o.density);
        b.F32(o.restitution);
        b.I32(o.group);
        b.F32(o.linearDamping);
        b.F32(o.angularDamping);
        // The vertex count comes before the fields of format 9, while the vertices themselves come
        // after them.
        b.I32(static_cast<int32_t>(o.vertices.size()));
        if (formatVersion >= 9) {
            b.F32(o.friction);
            b.U32(o.awake);
            b.U32(o.kinematic);
        }
        for (const auto& [x, y] : o.vertices) {
            b.F32(x);
            b.F32(y);
        }
    }
    // Groups the events by type and keeps their given order within a type. A type outside 0 to 14
    // makes at() throw; a negative one turns into a huge index and throws too.
    std::vector<std::vector<const ObjectEventEntry*>> byType(kObjectEventTypes);
    for (const ObjectEventEntry& event : o.events)
        byType.at(static_cast<size_t>(event.type)).push_back(&event);
    const auto lists = b.Table(kObjectEventTypes);
    // Types without events still have their label placed and a table of size 0 written.
    for (uint32_t type = 0; type < kObjectEventTypes; ++type) {
        b.Place(lists[type]);
        const auto events = b.Table(byType[type].size());
        for (size_t k = 0; k < byType[type].size(); ++k) {
            const ObjectEventEntry& event = *byType[type][k];
            b.Place(events[k]);
            b.I32(event.subtype);
            if (!event.codeIndex) {
                b.U32(0);
                continue;
            }
            const auto actions = b.Table(1);
            b.Place(actions[0]);
            // All words are 0 except the one at index 8, which takes the code index.
            for (uint32_t w = 0; w < kActionWords; ++w)
                b.U32(w == kActionCodeWord ? *event.codeIndex : 0);
        }
    }
}
} // namespace

void WriteObjects(GameFileBuilder& b, const std::vector<std::optional<ObjectEntry>>& objects, uint32_t formatVersion)
{
    b.BeginChunk("OBJT");
    b.U32(static_cast<uint32_t>(objects.size()));
    // Holds labels for present objects only, so the second pass counts with next instead of the
    // object index. For {A, none, B} the table is label 0, a zero word, label 1, and the zero
    // keeps B at index 2.
    std::vector<GameFileBuilder::Label> labels;
    for (const auto& object : objects) {
        if (!object) {
            b.U32(0);
            continue;
        }
        labels.push_back(b.NewLabel());
        b.Offset(labels.back());
    }
    size_t next = 0;
    for (const auto& object : objects) {
        if (!object)
            continue;
        b.Place(labels[next++]);
        WriteEntry(b, *object, formatVersion);
    }
    b.EndChunk();
}
