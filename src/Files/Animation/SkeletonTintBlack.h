#pragma once
// The tint-black colour of skeleton slots, for game shaders that declare the uniform
// "zv_SpineTintBlackColour": each slot's dark colour times the draw colour, with the draw alpha,
// sent only when it changes (the batch drawn so far is flushed first).

namespace skel {
struct Slot;
}

// Notes the shader drawing now; a different one than before looks its uniform up and sends again.
void SkeletonTintBlack_Begin();
// Before a slot's triangles: its values (r, g, b: the draw colour's channels, alpha the draw alpha).
void SkeletonTintBlack_Slot(const skel::Slot& slot, float r, float g, float b, float alpha);
