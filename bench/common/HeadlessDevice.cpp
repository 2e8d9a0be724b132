/*
 * Makes a headless GL context, builds a device on it and starts the run-time's drawing on that
 * device, handing over a raw pointer while the caller gets ownership.
 */
#include "HeadlessDevice.h"

#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Host/Gpu/GlContext.h"
#include "Host/Gpu/GlDevice.h"

#include <cstdio>
#include <string>

namespace zvbench {
std::unique_ptr<host::GpuDevice> StartHeadlessDevice(const char* program, uint32_t width, uint32_t height)
{
    std::string error;
    std::unique_ptr<host::GlContext> context = host::CreateHeadlessGlContext(error);
    // Skipped when the context failed, so error still holds that first reason for the message
    // below.
    std::unique_ptr<host::GpuDevice> device =
        context != nullptr ? host::CreateGlDevice(std::move(context), width, height, error) : nullptr;
    if (device == nullptr) {
        std::fprintf(stderr, "%s: no graphics device: %s\n", program, error.c_str());
        return nullptr;
    }
    GR_D3D_StartOnDevice(device.get());
    GR_SetOrthoView(0, 0, static_cast<float>(width), static_cast<float>(height), 0);
    return device;
}

void WaitForDevice()
{
    // The read-back returns an array that this caller must free.
    delete[] GR_D3D_ReadScreenPixels(0, 0, 1, 1);
}
} // namespace zvbench
