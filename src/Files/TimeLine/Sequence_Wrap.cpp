#include "Files/TimeLine/Sequence_Wrap.h"

#include "Files/Sprite/Sprite_Class.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_KeyframeSearch.h"

#include <cmath>

namespace {
// Whether a reflected head passed an odd number of whole lengths. Computed in double so that no
// head (however far out, or not a number) makes an integer conversion overflow.
bool OddLengths(float head, float length)
{
    if (!(length > 0.0f))
        return false;
    const double lengths = std::trunc(static_cast<double>(head) / static_cast<double>(length));
    return std::isfinite(lengths) && std::fmod(lengths, 2.0) != 0.0;
}
} // namespace

void Sequence_WrapPosition(int32_t loopmode, float length, float* head, float* direction, bool* finished, bool* wrapped)
{
    *finished = false;
    float h = *head;
    switch (loopmode) {
    case SEQUENCE_PLAY_ONCE:
        if (h <= 0.0f) {
            h = 0.0f;
            if (*direction < 0.0f)
                *finished = *wrapped = true;
        } else if (h >= length) {
            h = length;
            if (*direction > 0.0f)
                *finished = *wrapped = true;
        }
        break;
    case SEQUENCE_LOOP:
        if (h < 0.0f || h >= length) {
            *wrapped = true;
            h = WrapFloat(h, length);
        }
        break;
    case SEQUENCE_PINGPONG:
        if (h < 0.0f || h >= length) {
            if (h < 0.0f)
                h = -h;
            const float within = WrapFloat(h, length);
            if (OddLengths(h, length)) {
                h = length - within;
                *direction = -1.0f;
            } else {
                h = within;
                *direction = 1.0f;
            }
            *wrapped = true;
        }
        break;
    default:
        break;
    }
    *head = h;
}

void CSequence_WrapHeadPosition(const CSequence* sequence, float* head, float* direction, bool* finished, bool* wrapped)
{
    if (sequence == nullptr)
        return;
    Sequence_WrapPosition(sequence->loopmode, sequence->length, head, direction, finished, wrapped);
}
