/*
 * Checks two decisions about OpenGL frames: whether drawing may go straight into the window
 * instead of a separate back buffer, and whether a program's text depends on which way up the
 * picture is. The first is tested by changing single facts of a setup that qualifies, the second
 * by looking at short shader texts. The second answers the kind of question that the first takes
 * as its fact orientationSensitivePrograms.
 */
#include "Host/Gpu/GlBackBufferPlacement.h"

#include <gtest/gtest.h>

namespace {

// The starting point of every case is a setup that may draw into the window, so a case that
// expects false is refused because of what it changes.
host::GlBackBufferFacts WindowOfItsSize()
{
    host::GlBackBufferFacts facts;
    facts.hasWindow = true;
    facts.windowWidth = facts.width = 640;
    facts.windowHeight = facts.height = 480;
    facts.windowFormatMatches = true;
    facts.framesKept = false;
    facts.orientationSensitivePrograms = false;
    return facts;
}

TEST(GlBackBufferPlacement, OnlyAWholeFreshFrameOfTheWindowsSizeGoesStraightIntoIt)
{
    struct Case {
        const char* name;
        // Lambdas without captures convert to a plain function pointer, so the table needs no
        // std::function.
        void (*change)(host::GlBackBufferFacts&);
        bool intoWindow;
    };
    const Case cases[] = {
        {"a window of the back buffer's size", [](host::GlBackBufferFacts&) {}, true},
        {"headless", [](host::GlBackBufferFacts& f) { f.hasWindow = false; }, false},
        {"a wider window (stretched)", [](host::GlBackBufferFacts& f) { f.windowWidth = 800; }, false},
        {"a shorter window (stretched)", [](host::GlBackBufferFacts& f) { f.windowHeight = 240; }, false},
        {"a minimised window", [](host::GlBackBufferFacts& f) { f.windowWidth = f.windowHeight = 0; }, false},
        {"an empty back buffer",
         [](host::GlBackBufferFacts& f) { f.width = f.height = f.windowWidth = f.windowHeight = 0; }, false},
        {"a window framebuffer of another layout", [](host::GlBackBufferFacts& f) { f.windowFormatMatches = false; },
         false},
        {"frames drawn over the last", [](host::GlBackBufferFacts& f) { f.framesKept = true; }, false},
        {"frames drawn over the last in a window whose swap keeps them",
         [](host::GlBackBufferFacts& f) {
             // Kept frames alone rule the window out, as the case before shows. A swap that keeps
             // the pixels lifts that one objection.
             f.framesKept = true;
             f.swapKeepsPixels = true;
         },
         true},
        {"a window of another size, however its swap keeps frames",
         [](host::GlBackBufferFacts& f) {
             f.framesKept = true;
             f.swapKeepsPixels = true;
             // The size still decides: 240 rows against 480 would need stretching, whatever the
             // swap does.
             f.windowHeight = 240;
         },
         false},
        {"programs that see the pixel's position",
         [](host::GlBackBufferFacts& f) { f.orientationSensitivePrograms = true; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The facts are made anew for each case, so changes do not add up.
        host::GlBackBufferFacts facts = WindowOfItsSize();
        c.change(facts);
        EXPECT_EQ(host::GlDrawsIntoWindow(facts), c.intoWindow);
    }
}

TEST(GlBackBufferPlacement, ProgramsReadingPositionOrVerticalChangeAreNoticed)
{
    struct Case {
        const char* text;
        bool sees;
    };
    // Turning the picture upside down reverses dFdy but not dFdx, and fwidth adds absolute values,
    // so the sign does not matter to it. Positions within the window, point or pixel do change
    // with the direction of the rows. A missing text counts as seeing nothing.
    const Case cases[] = {
        {"void main() { colour = texture(t, uv) * tint; }", false},
        {"void main() { colour = vec4(fwidth(uv), 0.0, 1.0); }", false},
        {"void main() { colour = vec4(dFdx(uv), 0.0, 1.0); }", false},
        {"void main() { colour = vec4(gl_FragCoord.xy / size, 0.0, 1.0); }", true},
        {"void main() { colour = vec4(dFdy(uv), 0.0, 1.0); }", true},
        {"void main() { colour = vec4(dFdyFine(uv), 0.0, 1.0); }", true},
        {"void main() { colour = texture(t, gl_PointCoord); }", true},
        {"void main() { colour = vec4(gl_SamplePosition, 0.0, 1.0); }", true},
        {"void main() { colour = vec4(interpolateAtOffset(uv, vec2(0.0, 0.5)), 0.0, 1.0); }", true},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        // A null pointer must not be passed on as the trace text, so the last case gets a name
        // here.
        SCOPED_TRACE(c.text != nullptr ? c.text : "(none)");
        EXPECT_EQ(host::GlProgramSeesOrientation(c.text), c.sees);
    }
}

} // namespace
