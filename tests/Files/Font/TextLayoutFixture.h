/*
 * Gives each test a fresh recording device with one font loaded and a known draw state. Drawing
 * tests call the GR_Text functions and then read the vertices back through Drawn, while Split,
 * Width and Height reach the layout code without drawing. Most of the state lives in globals of
 * the graphics layer, so SetUp sets it and TearDown puts back what a test may have changed.
 */
#pragma once
// The text tests' fixture: the test font (space 5, letters 10, "W" 20 with kerning -3 after "A",
// line height 12) loaded as font 0 and made the draw font, on the recording device.

#include "FontTestSupport.h"

#include "Files/GameFile/GameFile_Version.h"
#include "Files/Graphics/Graphics_DebugOverlay.h"
#include "Files/Graphics_API/GraphicsFixture.h"
#include "Files/Graphics_API/Graphics_ColourRoutines.h"
#include "Files/Graphics_API/Graphics_Support_Colour.h"

#include <memory>
#include <string>
#include <vector>

inline std::string Utf8(const uint32_t* text)
{
    std::string out;
    for (; *text != 0; ++text)
        out += static_cast<char>(*text); // the tests use ASCII only
    return out;
}

class TextLayout : public FontFileTest {
protected:
    void SetUp() override
    {
        FontFileTest::SetUp();
        m_device = std::make_unique<host::RecordingDevice>(64, 64);
        GR_D3D_StartOnDevice(m_device.get());
        GR_SetDepth(0);
        // With version 2 a '#' is an ordinary character; one test lowers the version to make it a
        // line break.
        g_GameMajorVersion = 2;
        ASSERT_TRUE(Load(BuildFontFile({TestFont()}))) << DebugText();
        GR_Text_SetFont(0);
        GR_Text_SetHAlign(0);
        GR_Text_SetVAlign(0);
        GR_SetColour(0xFFFFFF);
        GR_SetAlpha(1.0);
        // Flushes what is already in the batch and then forgets the recorded draws, so that the
        // first Drawn holds only the test's own quads.
        GR_D3D_Flush();
        m_device->draws.clear();
    }
    void TearDown() override
    {
        g_ShaderCornerId = false;
        FontFileTest::TearDown();
        // The graphics layer holds a plain pointer to the device, so it is stopped here, before
        // m_device is destroyed with the fixture.
        GR_D3D_StopDevice();
        g_RenderStateManager.Init();
        g_GameMajorVersion = 0;
    }
    std::vector<std::string> Split(const std::string& text, int32_t width)
    {
        // The splitter takes a writable char pointer, hence the copy; Width and Height take their
        // text by value for the same reason.
        std::string copy = text;
        TStringList list;
        Text_SplitLines(copy.data(), width, list);
        std::vector<std::string> lines;
        for (const TextLine& line : list.lines)
            lines.push_back(Utf8(line.text));
        return lines;
    }
    std::vector<Vertex24> Drawn() { return TakeDrawnVertices(*m_device); }
    // A wrap of -1 means no wrapping, and a separation of -1 stands for the font's line height.
    static int32_t Width(std::string text, int32_t wrap = -1) { return GR_Text_Width(text.data(), -1, wrap); }
    static int32_t Height(std::string text, int32_t separation = -1, int32_t wrap = -1)
    {
        return GR_Text_Height(text.data(), separation, wrap);
    }
    std::unique_ptr<host::RecordingDevice> m_device;
};
