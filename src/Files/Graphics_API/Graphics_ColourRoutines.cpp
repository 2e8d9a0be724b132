/*
 * Converts colours through two shared helpers, ChannelsToHSV and HSVToChannels, which work on
 * separate red, green and blue values; the public functions around them only differ in how those
 * channels are packed. Blending likewise goes through MergeChannel for both integer colours and
 * byte records. Nothing here keeps state, and functions taking an out pointer write to it and
 * return it so that calls can be nested.
 */
#include "Files/Graphics_API/Graphics_ColourRoutines.h"

#include <algorithm>
#include <cmath>

namespace {

float Clamp255(float value)
{
    return std::clamp(value, 0.0f, 255.0f);
}

HSVColour* ChannelsToHSV(HSVColour* out, uint32_t red, uint32_t green, uint32_t blue)
{
    const float r = static_cast<float>(red) / 255.0f;
    const float g = static_cast<float>(green) / 255.0f;
    const float b = static_cast<float>(blue) / 255.0f;
    const float max = std::max({r, g, b});
    const float delta = max - std::min({r, g, b});
    float h = 0.0f, s = 0.0f;
    // Black has no saturation and grey no hue, so both divisions are skipped where max or delta
    // would be 0.
    if (max != 0.0f) {
        s = delta / max;
        if (s != 0.0f) {
            if (r == max)
                h = (g - b) * 60.0f / delta;
            else if (g == max)
                h = (b - r) * 60.0f / delta + 120.0f;
            else
                h = (r - g) * 60.0f / delta + 240.0f;
            // Magenta (255, 0, 255) gives -60 here, which becomes 300 degrees and is stored as
            // 212.5, since the full circle is scaled to 255.
            if (h < 0.0f)
                h += 360.0f;
        }
    }
    out->v = Clamp255(max * 255.0f);
    out->s = Clamp255(s * 255.0f);
    out->h = Clamp255(h * 255.0f / 360.0f);
    return out;
}

struct Channels {
    uint32_t red, green, blue;
};

uint32_t ToByte(float channel)
{
    // Adding a half before truncating rounds to nearest: 0.5 gives 128.
    const float scaled = std::trunc(channel * 255.0f + 0.5f);
    return static_cast<uint32_t>(Clamp255(scaled));
}

Channels HSVToChannels(const HSVColour* hsv)
{
    float hue = hsv->h * 360.0f / 255.0f;
    // A stored hue of 255 is 360 degrees, the same as 0. Left alone it would make i = 6 and take
    // the last row, turning red into magenta.
    if (hue == 360.0f)
        hue = 0.0f;
    const float s = hsv->s / 255.0f, v = hsv->v / 255.0f;
    float r = v, g = v, b = v;
    if (s != 0.0f) {
        hue /= 60.0f;
        // The whole part picks the sixth of the circle and f is the position within it. A stored
        // hue of 170 is 240 degrees, so i = 4 and f = 0; at full saturation and value that gives
        // pure blue.
        const auto i = static_cast<int32_t>(hue);
        const float f = hue - static_cast<float>(i);
        const float p = (1.0f - s) * v, q = (1.0f - f * s) * v, t = (1.0f - (1.0f - f) * s) * v;
        // Which of v, p, q, t each channel takes, per sixth of the hue circle; any hue outside
        // the first five sixths takes the last.
        enum Pick : uint8_t { V, P, Q, T };
        static constexpr Pick kSectorPicks[6][3] = {
            {V, T, P}, {Q, V, P}, {P, V, T}, {P, Q, V}, {T, P, V}, {V, P, Q},
        };
        // The order must match the Pick enumerators, which serve as indexes into this array.
        const float values[4] = {v, p, q, t};
        const Pick* picks = kSectorPicks[i >= 0 && i < 5 ? i : 5];
        r = values[picks[0]], g = values[picks[1]], b = values[picks[2]];
    }
    return {ToByte(r), ToByte(g), ToByte(b)};
}

// A t outside 0..1 can leave the byte range, and the result then wraps instead of saturating: 200
// to 250 with t = 2 is 300, which gives 44.
uint32_t MergeChannel(uint32_t a, uint32_t b, float t)
{
    const float mixed = static_cast<float>(a) * (1.0f - t) + static_cast<float>(b) * t;
    // A float this large is a multiple of 256 (and a NaN has no channel): the low byte is 0.
    if (!(std::fabs(mixed) < 2147483648.0f))
        return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(std::nearbyint(static_cast<double>(mixed)))) & 0xFF;
}

} // namespace

HSVColour* RGBToHSV(HSVColour* out, uint32_t colour)
{
    return ChannelsToHSV(out, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

HSVColour* RGBBytesToHSV(HSVColour* out, const RGBBytes* record)
{
    return ChannelsToHSV(out, record->bytes[2], record->bytes[1], record->bytes[0]);
}

// Hue is clamped, not wrapped: 300 becomes 255, which HSVToChannels reads as hue 0.
HSVColour* HSV_Set(HSVColour* out, float h, float s, float v)
{
    out->h = Clamp255(h);
    out->s = Clamp255(s);
    out->v = Clamp255(v);
    return out;
}

uint32_t HSVToRGB(const HSVColour* hsv)
{
    const Channels c = HSVToChannels(hsv);
    return c.red | c.green << 8 | c.blue << 16;
}

RGBBytes* HSVToRGBBytes(RGBBytes* out, const HSVColour* hsv)
{
    const Channels c = HSVToChannels(hsv);
    return RGBBytes_Set(out, static_cast<uint8_t>(c.red), static_cast<uint8_t>(c.green), static_cast<uint8_t>(c.blue));
}

uint32_t Colour_Merge(uint32_t c1, uint32_t c2, float t)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= MergeChannel((c1 >> shift) & 0xFF, (c2 >> shift) & 0xFF, t) << shift;
    return out;
}

// The result is built in a local record, so out may be the same record as r1 or r2.
RGBBytes* RGBBytes_Merge(RGBBytes* out, const RGBBytes* r1, const RGBBytes* r2, float t)
{
    RGBBytes mixed;
    for (int i = 0; i < 3; i++)
        mixed.bytes[i] = static_cast<uint8_t>(MergeChannel(r1->bytes[i], r2->bytes[i], t));
    *out = mixed;
    return out;
}

RGBBytes* RGBBytes_Set(RGBBytes* out, uint8_t red, uint8_t green, uint8_t blue)
{
    out->bytes[0] = blue;
    out->bytes[1] = green;
    out->bytes[2] = red;
    return out;
}

uint32_t RGBBytes_ToInt(const RGBBytes* record)
{
    return uint32_t(record->bytes[0]) << 16 | uint32_t(record->bytes[1]) << 8 | record->bytes[2];
}

RGBBytes* RGBBytes_Reverse(RGBBytes* out, const RGBBytes* record)
{
    // The copy allows out and record to be the same; otherwise the last byte would be read after
    // being overwritten.
    const RGBBytes source = *record;
    out->bytes[0] = source.bytes[2];
    out->bytes[1] = source.bytes[1];
    out->bytes[2] = source.bytes[0];
    return out;
}

uint32_t Colour_PackAlpha(uint32_t colour, float alpha)
{
    const float scaled = alpha * 255.0f;
    // The negated test sends NaN as well as negative values to 0, and both limits are checked
    // before the cast because converting an out-of-range float is undefined. An alpha of 0.5 gives
    // 127, as the fraction is dropped here, unlike in ToByte.
    const uint32_t byte = !(scaled >= 0.0f) ? 0u : scaled >= 256.0f ? 255u : static_cast<uint32_t>(scaled);
    return byte << 24 | (colour & 0xFFFFFF);
}
