/*
 * Lays a chunk out in layers: the offset table first, then for each present timeline its name,
 * moment count and time/offset pairs, followed by that timeline's action lists. Offsets are
 * written against labels before their targets exist, and each label is placed once the output
 * reaches its target.
 */
#include "support/GameFileBuilder_TimeLine.h"

namespace {
// Action record: ten words, the code index in the ninth.
constexpr uint32_t kActionWords = 10;
constexpr uint32_t kActionCodeWord = 8;
} // namespace

void WriteTimeLines(GameFileBuilder& b, const std::vector<std::optional<TimeLineEntry>>& timelines)
{
    b.BeginChunk("TMLN");
    b.U32(static_cast<uint32_t>(timelines.size()));
    std::vector<GameFileBuilder::Label> labels;
    for (const auto& timeline : timelines) {
        if (!timeline) {
            b.U32(0);
            continue;
        }
        labels.push_back(b.NewLabel());
        b.Offset(labels.back());
    }
    // Labels exist only for the present timelines, so this index advances apart from the list
    // position: with {A, none, B}, B takes labels[1].
    size_t next = 0;
    for (const auto& timeline : timelines) {
        if (!timeline)
            continue;
        b.Place(labels[next++]);
        b.StringOffset(timeline->name);
        b.U32(static_cast<uint32_t>(timeline->moments.size()));
        std::vector<GameFileBuilder::Label> lists;
        for (const TimeLineMomentEntry& moment : timeline->moments) {
            b.I32(moment.time);
            lists.push_back(b.NewLabel());
            b.Offset(lists.back());
        }
        for (size_t k = 0; k < timeline->moments.size(); ++k) {
            b.Place(lists[k]);
            const auto actions = b.Table(1);
            b.Place(actions[0]);
            for (uint32_t w = 0; w < kActionWords; ++w)
                b.U32(w == kActionCodeWord ? timeline->moments[k].codeIndex : 0);
        }
    }
    b.EndChunk();
}
