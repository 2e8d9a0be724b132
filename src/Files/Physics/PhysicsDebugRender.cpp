/*
 * Turns the physics kit's drawing callbacks into the engine's line, triangle and ellipse calls.
 * Positions and radii arrive in metres and are divided by the world's scale to give pixels.
 * Callbacks that receive a kit colour convert it and set it before drawing, while Transform uses
 * two fixed colours and Particles sets one per particle.
 */
#include "Files/Physics/PhysicsDebugRender.h"

#include "Files/Graphics_API/Graphics_Support_Colour.h"
#include "Files/Graphics_API/Graphics_Support_Primitives.h"
#include "Files/Physics/PhysicsWorld_Class.h"

#include <cmath>

namespace {
// In metres, so at a scale of 0.1 an axis is drawn 4 pixels long.
constexpr float kAxisLength = 0.4f;

int32_t Component(float value)
{
    // The fraction is dropped: 0.5 gives 128 and 0.9 gives 230.
    return static_cast<int32_t>(value * 256.0f) & 0xFF;
}
} // namespace

uint32_t CPhysicsDebugRender::Colour(const host::PhysColour& colour)
{
    return GR_MakeColour(Component(colour.r), Component(colour.g), Component(colour.b));
}

uint32_t CPhysicsDebugRender::KitFlags(uint32_t scriptFlags)
{
    // The bits are translated one by one, and script bits without a test here are ignored: 9 asks
    // for shapes and boxes.
    uint32_t flags = 0;
    if ((scriptFlags & 1) != 0)
        flags |= host::PHYS_DRAW_SHAPES;
    if ((scriptFlags & 2) != 0)
        flags |= host::PHYS_DRAW_JOINTS;
    if ((scriptFlags & 4) != 0)
        flags |= host::PHYS_DRAW_CENTRES;
    if ((scriptFlags & 8) != 0)
        flags |= host::PHYS_DRAW_AABBS;
    if ((scriptFlags & 64) != 0)
        flags |= host::PHYS_DRAW_PAIRS;
    return flags;
}

float CPhysicsDebugRender::Scale() const
{
    return m_pWorld->m_scale;
}

void CPhysicsDebugRender::Polygon(const host::PhysVec* points, int32_t count, const host::PhysColour& colour)
{
    GR_SetColour(Colour(colour));
    const float s = Scale();
    for (int32_t i = 0; i < count; ++i) {
        const host::PhysVec a = points[i];
        // The modulo closes the outline: with 4 points, the last line runs from point 3 back to
        // point 0.
        const host::PhysVec b = points[(i + 1) % count];
        GR_Draw_Line(a.x / s, a.y / s, b.x / s, b.y / s);
    }
}

void CPhysicsDebugRender::SolidPolygon(const host::PhysVec* points, int32_t count, const host::PhysColour& colour)
{
    GR_SetColour(Colour(colour));
    const float s = Scale();
    // A fan around point 0, which fills convex outlines: 4 points give the triangles 0-1-2 and
    // 0-2-3, and fewer than 3 points draw nothing.
    for (int32_t i = 1; i + 1 < count; ++i)
        GR_Draw_Triangle(points[0].x / s, points[0].y / s, points[i].x / s, points[i].y / s, points[i + 1].x / s,
                         points[i + 1].y / s, false);
}

void CPhysicsDebugRender::Circle(host::PhysVec centre, float radius, const host::PhysColour& colour)
{
    GR_SetColour(Colour(colour));
    const float s = Scale();
    // The ellipse is given by the corners of its bounding box, hence centre minus and plus radius.
    GR_Draw_Ellipse((centre.x - radius) / s, (centre.y - radius) / s, (centre.x + radius) / s, (centre.y + radius) / s,
                    true);
}

// The axis is left unused, so the drawing does not show how far the circle has turned.
void CPhysicsDebugRender::SolidCircle(host::PhysVec centre, float radius, host::PhysVec, const host::PhysColour& colour)
{
    GR_SetColour(Colour(colour));
    const float s = Scale();
    GR_Draw_Ellipse((centre.x - radius) / s, (centre.y - radius) / s, (centre.x + radius) / s, (centre.y + radius) / s,
                    false);
}

void CPhysicsDebugRender::Segment(host::PhysVec p1, host::PhysVec p2, const host::PhysColour& colour)
{
    GR_SetColour(Colour(colour));
    const float s = Scale();
    GR_Draw_Line(p1.x / s, p1.y / s, p2.x / s, p2.y / s);
}

void CPhysicsDebugRender::Transform(host::PhysVec position, float angle)
{
    const float s = Scale();
    const float c = std::cos(angle);
    const float sn = std::sin(angle);
    // Red is the low byte of an engine colour, as in Particles, so the body's x axis is red and
    // its y axis, a quarter turn on, is blue.
    GR_SetColour(0x0000FF);
    GR_Draw_Line(position.x / s, position.y / s, (position.x + kAxisLength * c) / s,
                 (position.y + kAxisLength * sn) / s);
    GR_SetColour(0xFF0000);
    GR_Draw_Line(position.x / s, position.y / s, (position.x - kAxisLength * sn) / s,
                 (position.y + kAxisLength * c) / s);
}

void CPhysicsDebugRender::Particles(const host::PhysVec* centres, float radius, const PhysParticleColour* colours,
                                    int32_t count)
{
    const float s = Scale();
    // All particles share one radius, so it is converted once, outside the loop.
    const float r = radius / s;
    for (int32_t i = 0; i < count; ++i) {
        const PhysParticleColour& c = colours[i];
        GR_SetColour(static_cast<uint32_t>(c.a) << 24 | static_cast<uint32_t>(c.b) << 16 |
                     static_cast<uint32_t>(c.g) << 8 | c.r);
        const float x = centres[i].x / s;
        const float y = centres[i].y / s;
        GR_Draw_Ellipse(x - r, y - r, x + r, y + r, true);
    }
}
