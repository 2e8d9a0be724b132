/*
 * Writes curves in two passes, first the table of offsets and then the records those offsets lead
 * to. The record body has its own function, which needs nothing but an open chunk, so that it can
 * also be embedded elsewhere.
 */
#include "support/GameFileBuilder_AnimCurve.h"

namespace {
constexpr uint32_t kCurveChunkVersion = 1;
} // namespace

void WriteAnimCurveBody(GameFileBuilder& b, const AnimCurveEntry& curve)
{
    b.U32(0);
    b.I32(static_cast<int32_t>(curve.channels.size()));
    for (const CurveChannelEntry& channel : curve.channels) {
        b.OptionalStringOffset(channel.name);
        b.I32(channel.type);
        b.I32(channel.iterations);
        b.I32(static_cast<int32_t>(channel.points.size()));
        for (const CurvePointEntry& p : channel.points)
            for (float f : {p.posx, p.value, p.inHandleX, p.inHandleY, p.outHandleX, p.outHandleY})
                b.F32(f);
    }
}

void WriteAnimCurves(GameFileBuilder& b, const std::vector<std::optional<AnimCurveEntry>>& curves)
{
    b.BeginChunk("ACRV");
    b.U32(kCurveChunkVersion);
    b.U32(static_cast<uint32_t>(curves.size()));
    std::vector<GameFileBuilder::Label> labels;
    for (const auto& curve : curves) {
        // Empty curves get a label too, which keeps labels and curves on the same index. It is
        // never placed, which does no harm because no offset refers to it.
        labels.push_back(b.NewLabel());
        if (curve)
            b.Offset(labels.back());
        else
            b.U32(0);
    }
    for (size_t i = 0; i < curves.size(); ++i) {
        if (!curves[i])
            continue;
        b.Place(labels[i]);
        b.OptionalStringOffset(curves[i]->name);
        WriteAnimCurveBody(b, *curves[i]);
    }
    b.EndChunk();
}
