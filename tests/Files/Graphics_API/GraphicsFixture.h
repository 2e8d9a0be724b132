#pragma once
// The engine's graphics side started on a recording device or on a headless OpenGL device, and
// stopped again after each test; helpers that write vertices of the built-in formats.

#include "Files/Graphics/Graphics_Support_States.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Host/Gpu/GlContext.h"
#include "Host/Gpu/GlDevice.h"
#include "Host/Gpu/RecordingDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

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
