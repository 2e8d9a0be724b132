#pragma once
// Sound rendered in step with the game (the null device's render file): each frame tick mixes the
// samples that belong to one game step, after the decoders that feed the mix have caught up with
// it, so that what is rendered depends on game time alone.

#include <cstdint>

// Brings a decoder's output up to what the next frames of mix need, waiting for it when it is
// behind; the runner installs those of the media players (music files, video).
using AudioRenderFeeder = void (*)(uint32_t frames);
void Audio_SetRenderFeeders(AudioRenderFeeder music, AudioRenderFeeder video);
bool Audio_RenderFeedersInstalled();

// Mixes one game step's share of the output rate (800 frames at 48,000 Hz and 60 steps a second;
// the remainder carries over to the next step); nothing unless the output renders in step.
void Audio_RenderStep(int32_t stepsPerSecond);
