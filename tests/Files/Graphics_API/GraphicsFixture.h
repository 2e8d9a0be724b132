#pragma once
// The engine's graphics side started on a recording device or on a headless OpenGL device, and
// stopped again after each test; helpers that write vertices of the built-in formats.

#include "Files/Graphics_API/Graphics_Support_States.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Host/Gpu/GlContext.h"
#include "Host/Gpu/GlDevice.h"
#include "support/GoldenImage.h"
#include "support/RecordingDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

struct Vertex16 {
    float x, y, z;
    uint32_t colour; // 0xAABBGGRR
};

struct Vertex24 {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

inline void Submit16(int32_t type, std::initializer_list<Vertex16> vertices)
{
    uint8_t* out = GR_D3D_AllocVerts(type, nullptr, 16, static_cast<int32_t>(vertices.size()));
    std::memcpy(out, vertices.begin(), vertices.size() * sizeof(Vertex16));
}

// An axis-aligned rectangle of one colour as two triangles.
inline void Quad(float x0, float y0, float x1, float y1, uint32_t colour, float z = 0)
{
    Submit16(PR_TRIANGLELIST, {{x0, y0, z, colour},
                               {x1, y0, z, colour},
                               {x0, y1, z, colour},
                               {x1, y0, z, colour},
                               {x1, y1, z, colour},
                               {x0, y1, z, colour}});
}

// The textured vertices of the draws the device has recorded, flushed first; the record is emptied.
inline std::vector<Vertex24> TakeDrawnVertices(host::RecordingDevice& device)
{
    GR_D3D_Flush();
    std::vector<Vertex24> out;
    for (const host::RecordedDraw& draw : device.draws) {
        const auto* v = reinterpret_cast<const Vertex24*>(draw.vertices.data());
        out.insert(out.end(), v, v + draw.vertices.size() / sizeof(Vertex24));
    }
    device.draws.clear();
    return out;
}

class RecordingGraphics : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_device = std::make_unique<host::RecordingDevice>(64, 64);
        GR_D3D_StartOnDevice(m_device.get());
        // Staging room for the tests' batches, so that only keys and states decide the draws.
        GR_D3D_AllocVerts(PR_POINTLIST, nullptr, 16, 4096);
        GR_D3D_UnallocVerts(4096);
        GR_D3D_Flush();
        m_device->calls.clear();
        m_device->draws.clear();
    }
    void TearDown() override
    {
        GR_D3D_StopDevice();
        g_RenderStateManager.Init();
    }
    host::RecordingDevice& Device() { return *m_device; }
    // The textured vertices drawn since the last call.
    std::vector<Vertex24> Drawn() { return TakeDrawnVertices(*m_device); }
    size_t Calls(const std::string& name) const
    {
        size_t n = 0;
        for (const std::string& call : m_device->calls)
            n += call == name;
        return n;
    }

private:
    std::unique_ptr<host::RecordingDevice> m_device;
};

class GlGraphics : public ::testing::Test {
protected:
    static constexpr uint32_t kSize = 64;
    void SetUp() override
    {
        std::string error;
        std::unique_ptr<host::GlContext> context = host::CreateHeadlessGlContext(error);
        if (context != nullptr)
            m_device = host::CreateGlDevice(std::move(context), kSize, kSize, error);
        ASSERT_NE(m_device, nullptr) << error;
        GR_D3D_StartOnDevice(m_device.get());
    }
    void TearDown() override
    {
        GR_D3D_StopDevice();
        m_device.reset();
        g_RenderStateManager.Init();
    }
    host::GpuDevice& Device() { return *m_device; }

private:
    std::unique_ptr<host::GpuDevice> m_device;
};

// The headless OpenGL device with a pixel-aligned view over the whole target, cleared to a colour
// (0xAARRGGBB) first, and the read-backs that the drawing tests compare.
template <uint32_t ClearColour> class GlScreen : public GlGraphics {
protected:
    void SetUp() override
    {
        GlGraphics::SetUp();
        if (HasFatalFailure())
            return;
        GR_SetOrthoView(0, 0, kSize, kSize, 0);
        GR_D3D_Clear(ClearColour, 1.0f, 0, 3);
    }
    zvtest::RgbaImage Screen()
    {
        zvtest::RgbaImage image{kSize, kSize, {}};
        uint8_t* pixels = GR_D3D_ReadScreenPixels(0, 0, kSize, kSize);
        image.pixels.assign(pixels, pixels + kSize * kSize * 4);
        delete[] pixels;
        return image;
    }
    uint32_t Pixel(int32_t x, int32_t y)
    {
        uint8_t* p = GR_D3D_ReadScreenPixels(x, y, 1, 1);
        uint32_t value = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
        delete[] p;
        return value;
    }
    static std::string GoldenPath(const char* name)
    {
        return std::string(ZV_GRAPHICS_GOLDEN_DIR) + "/" + name + ".png";
    }
};
