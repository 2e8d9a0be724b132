#pragma once
// The system's sound endpoints on SDL2 audio: the back end of the sound devices' endpoints.

#include "Host/Audio/AudioEndpoint.h"

namespace host {

// SDL2's audio system, which the sound devices use unless another was installed.
AudioSystem& SdlAudioSystem();

} // namespace host
