#pragma once
// The sound endpoints that the output and capture devices use (the host's interface), and the
// system they come from: the host's back end (SDL2 audio) unless a test put its own in.

#include "Host/Audio/AudioEndpoint.h"

using host::AudioCaptureEndpoint;
using host::AudioEndpoint;
using host::AudioFormat;
using host::AudioSystem;

// The audio system in use: the host's unless one was installed.
AudioSystem& GetAudioSystem();
// Installs a system; null puts the host's back. Returns the one that was in use.
AudioSystem* SetAudioSystem(AudioSystem* system);
