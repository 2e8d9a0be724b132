/*
 * Hands out one process-wide audio system, kept in an atomic pointer in which null stands for the
 * SDL one, so callers never see null.
 */
#include "Files/Sound/KKOpenAL/AL_Endpoint.h"

#include "Host/Audio/AudioEndpoint_Sdl.h"

#include <atomic>

namespace {
std::atomic<AudioSystem*> g_system{nullptr};
} // namespace

AudioSystem& GetAudioSystem()
{
    AudioSystem* system = g_system.load();
    return system != nullptr ? *system : host::SdlAudioSystem();
}

AudioSystem* SetAudioSystem(AudioSystem* system)
{
    AudioSystem* previous = g_system.exchange(system);
    return previous != nullptr ? previous : &host::SdlAudioSystem();
}
