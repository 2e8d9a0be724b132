#pragma once
// A colour of the skeletal runtime: four channels from 0 to 1.

namespace skel {

struct Color {
    float r = 1, g = 1, b = 1, a = 1;

    void Set(float red, float green, float blue, float alpha)
    {
        r = red;
        g = green;
        b = blue;
        a = alpha;
    }
    // Each channel clamped to 0..1.
    void SetClamped(float red, float green, float blue, float alpha);
};

} // namespace skel
