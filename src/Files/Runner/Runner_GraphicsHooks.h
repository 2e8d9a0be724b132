#pragma once
// The frame loop's side of what drawing asks of it: the frame count, the quit request, the frame
// rate and the freeing of pooled objects while pacing waits. Part of Runner_InstallServices.

// Fills every entry of the drawing's frame-loop hooks.
void Runner_InstallGraphicsHooks();
// True when every entry is the frame loop's own.
bool Runner_GraphicsHooksInstalled();

// The device's frame points: the debug overlay's set-up, the frame profile's start and the overlay.
void Runner_InstallDeviceFrameHooks();
bool Runner_DeviceFrameHooksInstalled();

// The debug overlay's audio panels, and the overlay's text and boxes that they draw with.
void Runner_InstallAudioOverlays();
bool Runner_AudioOverlaysInstalled();

// Room drawing's particle entries: the particle systems' own drawing.
void Runner_InstallParticleDrawHooks();
bool Runner_ParticleDrawHooksInstalled();
