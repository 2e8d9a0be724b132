// The bounding box of a sprite for a scale, relative to its origin: with enabled nine-slice
// settings the corners keep their size while the middle stretches, so the box edges move through
// the slices rather than with the scale.

#include "Files/GameFile/GameFile_Options.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Asset/Sprite_NineSliceData.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
// An edge at x of a frame side of size w with guides near and far, on a destination of size d.
float MapEdge(float x, float w, float nearGuide, float farGuide, float d)
{
    const float destNear = std::min(nearGuide, d);
    const float destCentre = nearGuide > d || nearGuide + farGuide > d ? 0.0f : d - nearGuide - farGuide;
    const float sourceCentre = w - nearGuide - farGuide;
    float mapped;
    if (x <= nearGuide)
        mapped = x;
    else if (x >= w - farGuide)
        mapped = x - (w - farGuide) + destNear + destCentre;
    else
        mapped = (x - nearGuide) / sourceCentre * destCentre + destNear;
    return std::min(mapped, d);
}
} // namespace

bool CSprite::HasOwnBounds() const
{
    return m_nineSlice != nullptr && m_nineSlice->m_enabled;
}

void CSprite::ComputeScaledBBox(float box[4], float xscale, float yscale) const
{
    const float c = g_Options.collisionCompatibility ? 1.0f : 0.0f;
    const float ax = std::fabs(xscale), ay = std::fabs(yscale);
    const float ox = static_cast<float>(m_xOrigin), oy = static_cast<float>(m_yOrigin);
    const float w = static_cast<float>(m_width), h = static_cast<float>(m_height);
    float left, top, right, bottom;
    if (!HasOwnBounds()) {
        left = (m_bboxLeft - ox) * ax;
        right = (m_bboxRight + 1.0f - ox) * ax;
        top = (m_bboxTop - oy) * ay;
        bottom = (m_bboxBottom + 1.0f - oy) * ay;
    } else {
        const CNineSliceData& n = *m_nineSlice;
        if (m_bboxLeft == 0.0f && m_bboxTop == 0.0f && std::trunc(m_bboxRight + 1.0f) == std::trunc(w - 1.0f + c) &&
            std::trunc(m_bboxBottom + 1.0f) == std::trunc(h - 1.0f + c)) {
            left = top = 0.0f;
            right = (m_bboxRight + 1.0f) * ax;
            bottom = (m_bboxBottom + 1.0f) * ay;
        } else {
            const float dw = w * ax, dh = h * ay;
            const auto l = static_cast<float>(n.m_left), r = static_cast<float>(n.m_right);
            const auto t = static_cast<float>(n.m_top), b = static_cast<float>(n.m_bottom);
            left = MapEdge(m_bboxLeft, w, l, r, dw);
            right = MapEdge(m_bboxRight + 1.0f, w, l, r, dw);
            top = MapEdge(m_bboxTop, h, t, b, dh);
            bottom = MapEdge(m_bboxBottom + 1.0f, h, t, b, dh);
        }
        left -= ox * ax;
        right -= ox * ax;
        top -= oy * ay;
        bottom -= oy * ay;
    }
    if (xscale < 0.0f) {
        left = -left;
        right = -right;
    }
    if (yscale < 0.0f) {
        top = -top;
        bottom = -bottom;
    }
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    box[0] = left;
    box[1] = top;
    box[2] = right - c;
    box[3] = bottom - c;
}
