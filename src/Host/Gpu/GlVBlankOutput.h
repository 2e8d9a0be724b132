#pragma once
// The vertical-blank waits a windowed OpenGL context can make, found for the context current on the
// calling thread: the GLX video-sync extension where the GLX driver offers it, else the kernel's
// vertical-blank wait on the DRM device under an EGL display. Null where neither exists (a virtual
// X server, a software rasteriser's display).

#include "Host/Gpu/GpuOutput.h"

#include <memory>

namespace host {
std::unique_ptr<GpuOutput> MakeGlxVideoSyncOutput();
std::unique_ptr<GpuOutput> MakeDrmVBlankOutput();
} // namespace host
