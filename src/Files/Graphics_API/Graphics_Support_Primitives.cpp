/*
 * Turns shape calls into vertices written straight into the current batch. The plain calls pass on
 * g_DrawColour, the Colour calls run their colours through GR_WithDrawAlpha, and both end in a
 * shared routine that computes corners, asks for room and fills it. When no room is given (a null
 * pointer) the shape is skipped. Health bars and buttons are built from the rectangle and triangle
 * calls, so their parts are submitted back to front. The texture id kept here is the one the
 * vertex allocators look up through GR_WhiteTexture, so it has to be created before shapes are
 * drawn.
 */
#include "Files/Graphics_API/Graphics_Support_Primitives.h"

#include "Files/Graphics_API/Graphics_Support.h"
#include "Files/Graphics_API/Graphics_Support_Colour.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Support_Vertices.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Files/Graphics_API/Graphics_ColourRoutines.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Added to the coordinates of the built-in shapes so that they cover the pixels they name.
constexpr float PRIMITIVE_OFFSET = 1.0f;
// Added to a far edge that is a whole number: 20 becomes 20.01, while 20.5 stays as it is.
constexpr float WHOLE_NUMBER_NUDGE = 0.01f;
// These three carry no alpha; they get it from GR_WithDrawAlpha inside the rectangle and triangle
// calls.
constexpr uint32_t BLACK = 0x000000u;
constexpr uint32_t WHITE = 0xFFFFFFu;
constexpr uint32_t GREY = 0x808080u;
// The percentage at which a health bar's colour passes from the low-mid blend to the mid-high
// blend.
constexpr float DEFAULT_HEALTH_BAR_SPLIT = 50.0f;

// Texture table id of the white texture; -1 while there is none.
int32_t s_whiteTexture = -1;

// Orders the box and nudges a whole-numbered far corner, so that its last row and column are drawn.
void OrderAndNudge(float& x1, float& y1, float& x2, float& y2)
{
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    // Tested after the swaps, so that the nudge lands on the larger coordinate whichever way round
    // the caller gave the box.
    if (x2 == std::floor(x2))
        x2 += WHOLE_NUMBER_NUDGE;
    if (y2 == std::floor(y2))
        y2 += WHOLE_NUMBER_NUDGE;
}

// Expects finished colours: callers have already applied the draw alpha where it is wanted.
void Line(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2)
{
    ColourVertex* v = AllocColourVertices(PR_LINELIST, 2);
    if (v == nullptr)
        return;
    v[0] = {x1 + PRIMITIVE_OFFSET, y1 + PRIMITIVE_OFFSET, GR_GetDepth(), c1};
    v[1] = {x2 + PRIMITIVE_OFFSET, y2 + PRIMITIVE_OFFSET, GR_GetDepth(), c2};
}

// Fits the ellipse to the box by scaling the unit circle of g_CircleTable. Box 0,0 to 10,10
// becomes 1,1 to 11,11 with the offset, so the centre is 6,6 and both radii are 5. The radii are
// absolute values, so a reversed box gives the same ellipse.
void Ellipse(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline)
{
    x1 += PRIMITIVE_OFFSET, y1 += PRIMITIVE_OFFSET, x2 += PRIMITIVE_OFFSET, y2 += PRIMITIVE_OFFSET;
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    const float rx = std::fabs(x1 - x2) / 2, ry = std::fabs(y1 - y2) / 2;
    const int32_t p = g_CircleTable.precision;
    const float z = GR_GetDepth();
    // Called with i from 0 to p inclusive, so the table must hold p + 1 entries, the last one
    // closing the circle.
    auto edgePoint = [&](int32_t i) {
        return ColourVertex{cx + rx * static_cast<float>(g_CircleTable.cosine[i]),
                            cy + ry * static_cast<float>(g_CircleTable.sine[i]), z, edge};
    };
    if (outline) {
        // p segments need p + 1 points in a strip; with p = 24 that is 25 vertices, against 72 for
        // the filled form.
        ColourVertex* v = AllocColourVertices(PR_LINESTRIP, p + 1);
        if (v != nullptr)
            for (int32_t i = 0; i <= p; i++)
                v[i] = edgePoint(i);
        return;
    }
    ColourVertex* v = AllocColourVertices(PR_TRIANGLELIST, 3 * p);
    if (v == nullptr)
        return;
    // One triangle per step, from the centre to two neighbouring edge points. The centre colour is
    // repeated in each, which gives the gradient from centre to edge.
    for (int32_t i = 0; i < p; i++) {
        v[3 * i] = {cx, cy, z, centre};
        v[3 * i + 1] = edgePoint(i);
        v[3 * i + 2] = edgePoint(i + 1);
    }
}

// Builds one vertex run that serves as a fan when filled and as a closed strip when outlined. rx
// and ry are the full width and height of the corner ellipses, not their radii, which is why they
// are halved below.
void RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre, uint32_t edge, bool outline)
{
    OrderAndNudge(x1, y1, x2, y2);
    x1 += PRIMITIVE_OFFSET, y1 += PRIMITIVE_OFFSET, x2 += PRIMITIVE_OFFSET, y2 += PRIMITIVE_OFFSET;
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    const float w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
    // Limited to the box size, so that opposite arc centres meet in the middle at most and do not
    // cross. With w = 100 and rx = 20 the arc centres lie 40 from cx and the arcs reach 10
    // further, to the edge at 50.
    const float a = std::min(w, rx), b = std::min(h, ry);
    const float hx = w / 2 - a / 2, hy = h / 2 - b / 2;
    const int32_t p = g_CircleTable.precision;
    // Each quarter includes both its end steps, so the arcs take p + 4 vertices; the fan centre
    // and the closing vertex make p + 6. With p = 24: 4 x 7 + 2 = 30. A change to the loops below
    // must keep this count exact.
    const int32_t count = p + 6;
    TexturedVertex* v = AllocTexturedVertices(outline ? PR_LINESTRIP : PR_TRIANGLEFAN, count);
    if (v == nullptr)
        return;
    const float z = GR_GetDepth();
    int32_t n = 0;
    // The fan's centre; an outline replaces it at the end.
    v[n++] = {0, 0, centre, cx, cy, z};
    // The four quarter arcs, each around its corner's centre.
    const float corners[4][2] = {{cx + hx, cy + hy}, {cx - hx, cy + hy}, {cx - hx, cy - hy}, {cx + hx, cy - hy}};
    // Neighbouring quarters share a table step but use different corner centres, so the join
    // between them forms the straight side. The corner order has to match the signs of cosine and
    // sine in each quarter.
    for (int32_t quarter = 0; quarter < 4; quarter++)
        for (int32_t i = quarter * p / 4; i <= (quarter + 1) * p / 4; i++)
            v[n++] = {0,
                      0,
                      edge,
                      corners[quarter][0] + a * static_cast<float>(g_CircleTable.cosine[i]) / 2,
                      corners[quarter][1] + b * static_cast<float>(g_CircleTable.sine[i]) / 2,
                      z};
    // Repeats the first arc point to close the shape.
    v[n] = v[1];
    // A strip must not start at the centre, so slot 0 becomes a copy of the first arc point. This
    // adds a zero-length segment and keeps the vertex count the same for both forms.
    if (outline)
        v[0] = v[1];
}

} // namespace

void GR_CreateWhiteTexture()
{
    const uint8_t white[4] = {255, 255, 255, 255};
    // Releases an earlier texture first, so that a repeated call does not leave its id behind.
    GR_FreeWhiteTexture();
    s_whiteTexture = GR_Texture_CreateFromData(1, 1, white, sizeof white);
}

void GR_FreeWhiteTexture()
{
    GR_Texture_Free(s_whiteTexture);
    // Forgotten at once, so that a later lookup cannot use an id the table may have given to
    // another texture.
    s_whiteTexture = -1;
}

TexturePage* GR_WhiteTexture()
{
    return GR_Texture_GetTexture(s_whiteTexture);
}

void GR_Draw_Point(float x, float y)
{
    GR_Draw_PointColour(x, y, g_DrawColour);
}

void GR_Draw_PointColour(float x, float y, uint32_t colour)
{
    colour = GR_WithDrawAlpha(colour);
    ColourVertex* v = AllocColourVertices(PR_POINTLIST, 1);
    if (v != nullptr)
        v[0] = {x + PRIMITIVE_OFFSET, y + PRIMITIVE_OFFSET, GR_GetDepth(), colour};
}

void GR_Draw_Line(float x1, float y1, float x2, float y2)
{
    Line(x1, y1, x2, y2, g_DrawColour, g_DrawColour);
}

void GR_Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2)
{
    Line(x1, y1, x2, y2, GR_WithDrawAlpha(c1), GR_WithDrawAlpha(c2));
}

void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width)
{
    GR_Draw_LineWidthColour(x1, y1, x2, y2, width, g_DrawColour, g_DrawColour);
}

// Draws the line as a four-cornered fan. (nx, ny) is the line's direction scaled to half the
// width, and (-ny, nx) is that turned by a right angle. A line from 0,0 to 10,0 of width 4 gives
// nx = 2, ny = 0 and the corners 1,3 11,3 11,-1 and 1,-1.
void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2)
{
    c1 = GR_WithDrawAlpha(c1), c2 = GR_WithDrawAlpha(c2);
    x1 += PRIMITIVE_OFFSET, y1 += PRIMITIVE_OFFSET, x2 += PRIMITIVE_OFFSET, y2 += PRIMITIVE_OFFSET;
    const float length = std::hypot(x2 - x1, y2 - y1);
    // A line without length has no direction, and the division below would be by zero.
    if (length == 0)
        return;
    const float half = width / 2;
    const float nx = (x2 - x1) * half / length, ny = (y2 - y1) * half / length;
    ColourVertex* v = AllocColourVertices(PR_TRIANGLEFAN, 4);
    if (v == nullptr)
        return;
    const float z = GR_GetDepth();
    v[0] = {x1 - ny, y1 + nx, z, c1};
    v[1] = {x2 - ny, y2 + nx, z, c2};
    v[2] = {x2 + ny, y2 - nx, z, c2};
    v[3] = {x1 + ny, y1 - nx, z, c1};
}

// The head is a triangle with its tip on the end point, s long and two thirds of s wide. From 0,0
// to 30,0 with size 12 the tip is at 31,1 and the base corners are at 19,5 and 19,-3.
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size)
{
    const float length = std::hypot(x2 - x1, y2 - y1);
    if (length == 0)
        return;
    // The head is never longer than the line itself.
    const float s = std::min(length, size);
    const float dx = (x2 - x1) * s / length, dy = (y2 - y1) * s / length;
    Line(x1, y1, x2, y2, g_DrawColour, g_DrawColour);
    TexturedVertex* v = AllocTexturedVertices(PR_TRIANGLELIST, 3);
    if (v == nullptr)
        return;
    const float ox = x2 + PRIMITIVE_OFFSET, oy = y2 + PRIMITIVE_OFFSET, z = GR_GetDepth();
    v[0] = {0, 0, g_DrawColour, ox - dx - dy / 3, oy - dy + dx / 3, z};
    v[1] = {0, 0, g_DrawColour, ox, oy, z};
    v[2] = {0, 0, g_DrawColour, ox - dx + dy / 3, oy - dy - dx / 3, z};
}

void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline)
{
    const uint32_t c = g_DrawColour;
    GR_Draw_RectangleColour(x1, y1, x2, y2, c, c, c, c, outline);
}

void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                             bool outline)
{
    c1 = GR_WithDrawAlpha(c1), c2 = GR_WithDrawAlpha(c2), c3 = GR_WithDrawAlpha(c3), c4 = GR_WithDrawAlpha(c4);
    // Only the far corner takes the offset, as the near one already names the first pixel: 10 to
    // 20 becomes 10 to 21, then 21.01 after the nudge.
    x2 += PRIMITIVE_OFFSET, y2 += PRIMITIVE_OFFSET;
    OrderAndNudge(x1, y1, x2, y2);
    const float z = GR_GetDepth();
    // Colours go to the corners after ordering, so c1 belongs to the smallest x and y even if the
    // caller gave the box reversed.
    const TexturedVertex quad[4] = {
        {0, 0, c1, x1, y1, z}, {0, 0, c2, x2, y1, z}, {0, 0, c3, x2, y2, z}, {0, 0, c4, x1, y2, z}};
    TexturedVertex* v = AllocTexturedVertices(outline ? PR_LINESTRIP : PR_TRIANGLEFAN, 5);
    if (v == nullptr)
        return;
    std::copy(quad, quad + 4, v);
    // The fifth vertex returns to the first corner, which closes the strip.
    v[4] = quad[0];
    if (!outline)
        return;
    // The outline's corners as points, so that no corner pixel is left out. (The second batch may
    // flush the first, so the corners come from the quad, not from v.)
    TexturedVertex* corners = AllocTexturedVertices(PR_POINTLIST, 4);
    if (corners == nullptr)
        return;
    std::copy(quad, quad + 4, corners);
}

void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline)
{
    const uint32_t c = g_DrawColour;
    GR_Draw_TriangleColour(x1, y1, x2, y2, x3, y3, c, c, c, outline);
}

void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                            uint32_t c3, bool outline)
{
    c1 = GR_WithDrawAlpha(c1), c2 = GR_WithDrawAlpha(c2), c3 = GR_WithDrawAlpha(c3);
    const float z = GR_GetDepth(), o = PRIMITIVE_OFFSET;
    // A strip needs the first corner again for its third side, so an outline takes four vertices.
    TexturedVertex* v = AllocTexturedVertices(outline ? PR_LINESTRIP : PR_TRIANGLELIST, outline ? 4 : 3);
    if (v == nullptr)
        return;
    v[0] = {0, 0, c1, x1 + o, y1 + o, z};
    v[1] = {0, 0, c2, x2 + o, y2 + o, z};
    v[2] = {0, 0, c3, x3 + o, y3 + o, z};
    if (outline)
        v[3] = v[0];
}

void GR_Draw_Circle(float x, float y, float r, bool outline)
{
    GR_Draw_Ellipse(x - r, y - r, x + r, y + r, outline);
}

void GR_Draw_CircleColour(float x, float y, float r, uint32_t c1, uint32_t c2, bool outline)
{
    GR_Draw_EllipseColour(x - r, y - r, x + r, y + r, c1, c2, outline);
}

void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline)
{
    Ellipse(x1, y1, x2, y2, g_DrawColour, g_DrawColour, outline);
}

void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, bool outline)
{
    Ellipse(x1, y1, x2, y2, GR_WithDrawAlpha(c1), GR_WithDrawAlpha(c2), outline);
}

void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline)
{
    RoundRect(x1, y1, x2, y2, rx, ry, g_DrawColour, g_DrawColour, outline);
}

void GR_Draw_RoundRectColour(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t c1, uint32_t c2,
                             bool outline)
{
    RoundRect(x1, y1, x2, y2, rx, ry, GR_WithDrawAlpha(c1), GR_WithDrawAlpha(c2), outline);
}

// The back covers the whole box; the bar is then drawn over it with one side pulled in to match
// the amount. A border is put round each of the two that is drawn.
void GR_Draw_HealthBar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t low, uint32_t mid,
                       uint32_t high, int32_t direction, bool showBack, bool showBorder)
{
    auto rectangle = [](float ax, float ay, float bx, float by, uint32_t c, bool outline) {
        GR_Draw_RectangleColour(ax, ay, bx, by, c, c, c, c, outline);
    };
    if (showBack) {
        // Drawn before the amount is tested, so an empty bar still shows its back.
        rectangle(x1, y1, x2, y2, back, false);
        if (showBorder)
            rectangle(x1, y1, x2, y2, BLACK, true);
    }
    if (!(amount > 0)) // none, or not a number
        return;
    amount = std::min(amount, 100.0f);
    // The side that the bar grows from stays fixed. For x from 10 to 110 and amount 25, direction
    // 0 moves x2 to 35 and direction 1 moves x1 to 85.
    switch (direction) {
    case 1:
        x1 = x2 - (x2 - x1) * amount / 100;
        break;
    case 2:
        y2 = y1 + (y2 - y1) * amount / 100;
        break;
    case 3:
        y1 = y2 - (y2 - y1) * amount / 100;
        break;
    default:
        x2 = x1 + (x2 - x1) * amount / 100;
        break;
    }
    // Each half of the range is stretched to a fraction from 0 to 1: amount 25 gives 0.5 between
    // low and mid, 75 gives 0.5 between mid and high. At exactly 50 the first blend is at its end,
    // mid, so the colour does not jump.
    const uint32_t colour =
        amount <= DEFAULT_HEALTH_BAR_SPLIT
            ? Colour_Merge(low, mid, amount / DEFAULT_HEALTH_BAR_SPLIT)
            : Colour_Merge(mid, high, (amount - DEFAULT_HEALTH_BAR_SPLIT) / DEFAULT_HEALTH_BAR_SPLIT);
    rectangle(x1, y1, x2, y2, colour, false);
    if (showBorder)
        rectangle(x1, y1, x2, y2, BLACK, true);
}

// Two triangles split the box along one diagonal into a light and a dark half, and a face in the
// draw colour covers all but a 2 wide rim. The face must come last; a pressed button only swaps
// the two shades.
void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up)
{
    const uint32_t light = up ? WHITE : GREY, dark = up ? GREY : WHITE;
    GR_Draw_TriangleColour(x1, y1, x2, y1, x1, y2, light, light, light, false);
    GR_Draw_TriangleColour(x1, y2, x2, y1, x2, y2, dark, dark, dark, false);
    GR_Draw_Rectangle(x1 + 2, y1 + 2, x2 - 2, y2 - 2, false);
}
