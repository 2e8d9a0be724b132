// 50,000 live particles: the per-step update (ageing, motion with gravity, appearance) in
// milliseconds per step, and the drawing of the system through the batcher into a 1024 x 768
// off-screen target, in milliseconds and batch flushes (device draw calls) per frame. The fastest
// of several rounds counts, so that other work on the machine weighs as little as it can.

#include "common/FrameTiming.h"

#include "Files/Graphics_API/Graphics_EmbeddedImage.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Files/Particle/Particle_Draw.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Particle/Particle_Particle.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Particle/Particle_Type.h"
#include "Platform/Random.h"

#include <chrono>
#include <cstdio>

namespace {
constexpr uint32_t kWidth = 1024, kHeight = 768;
constexpr int32_t kParticles = 50000;
constexpr int kRounds = 5, kSteps = 100, kWarmUpFrames = 3, kFrames = 20;

// Sparks flying out and falling: speed, direction and angle increments, gravity, size change, a
// colour blend and fading alpha; they outlive the benchmark so the count stays.
int32_t SparkType(bool wiggle)
{
    const int32_t t = ParticleType_Create();
    ParticleType_Shape(t, 1);
    ParticleType_Size(t, 0.05f, 0.15f, -0.0001f, 0);
    ParticleType_Speed(t, 0.5f, 3, -0.001f, wiggle ? 0.3f : 0);
    ParticleType_Direction(t, 0, 360, 0, wiggle ? 8 : 0);
    ParticleType_Orientation(t, 0, 360, 2, 0, false);
    ParticleType_Gravity(t, 0.02f, 270);
    ParticleType_Colour2(t, 0x40C0FF, 0x2020FF);
    ParticleType_Alpha2(t, 1, 0.2f);
    ParticleType_Life(t, 1000000, 1000000);
    return t;
}

double UpdateMilliseconds(int32_t system)
{
    double best = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kSteps; ++i)
            ParticleSystem_Update(system);
        const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
        best = std::min(best, spent.count() / kSteps);
    }
    return best;
}
} // namespace

int main()
{
    const std::unique_ptr<host::GpuDevice> device = zvbench::StartHeadlessDevice("particle", kWidth, kHeight);
    if (device == nullptr)
        return 1;
    Particles_Init();
    GR_RegisterEmbeddedImageSource(GR_BuiltInImageBlock);
    Particles_CreateTextures();
    Random_SetSeed(1);

    std::printf("%-28s %10s %10s %10s\n", "50,000 particles", "update ms", "draw ms", "flushes");
    for (bool wiggle : {false, true}) {
        const int32_t system = ParticleSystem_Create(-1, true);
        ParticleSystem_CreateParticles(system, kWidth / 2.0f, kHeight / 2.0f, SparkType(wiggle), kParticles);
        const double update = UpdateMilliseconds(system);

        uint64_t draws = 0;
        auto frame = [&] {
            GR_D3D_Clear(0xFF000000, 1.0f, 0, 3);
            const uint64_t before = g_BatchStatistics.drawCalls;
            ParticleSystem_Draw(system);
            GR_D3D_Flush();
            draws = g_BatchStatistics.drawCalls - before;
            GR_D3D_BatchNewFrame();
        };
        zvbench::FrameCost drawing;
        for (int round = 0; round < kRounds; ++round)
            drawing.KeepBest(zvbench::CostPerFrame(frame, kWarmUpFrames, kFrames));
        std::printf("%-28s %10.3f %10.3f %10llu\n", wiggle ? "with direction/speed wiggle" : "gravity, no wiggle",
                    update, drawing.wall, static_cast<unsigned long long>(draws));
        ParticleSystem_Destroy(system);
    }
    Particles_Shutdown();
    GR_D3D_StopDevice();
    return 0;
}
