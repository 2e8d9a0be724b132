/*
 * Writes the path chunk in two passes over the same list: first the count and one offset per path,
 * then the records in the same order. An absent path gets a zero offset and no record, so the
 * later paths keep their index.
 */
#include "support/GameFileBuilder_Path.h"

void WritePaths(GameFileBuilder& b, const std::vector<std::optional<PathEntry>>& paths)
{
    b.BeginChunk("PATH");
    b.U32(static_cast<uint32_t>(paths.size()));
    std::vector<GameFileBuilder::Label> labels;
    for (const auto& path : paths) {
        if (!path) {
            b.U32(0);
            continue;
        }
        labels.push_back(b.NewLabel());
        b.Offset(labels.back());
    }
    // Counts present paths only, in step with how the labels were made above.
    size_t next = 0;
    for (const auto& path : paths) {
        if (!path)
            continue;
        b.Place(labels[next++]);
        b.StringOffset(path->name);
        b.U32(path->kind);
        b.U32(path->closed ? 1 : 0);
        b.U32(path->precision);
        b.U32(static_cast<uint32_t>(path->points.size()));
        for (const PathPointEntry& point : path->points) {
            b.F32(point.x);
            b.F32(point.y);
            b.F32(point.speed);
        }
    }
    b.EndChunk();
}
