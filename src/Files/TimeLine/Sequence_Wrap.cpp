/*
 * Brings a play head that has run past an end of its range back inside, and reports the event
 * through flags. The sequence version only supplies loop mode and length; the rule itself works on
 * plain values and returns everything through its references.
 */
#include "Files/TimeLine/Sequence_Wrap.h"

#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_KeyframeSearch.h"
#include "Platform/WrapFloat.h"

#include <cmath>

void Sequence_WrapPosition(int32_t loopmode, float length, float& head, float& direction, bool& finished, bool& wrapped)
{
    finished = false;
    switch (loopmode) {
    case SEQUENCE_PLAY_ONCE:
        if (head <= 0.0f) {
            head = 0.0f;
            // A head resting at 0 while moving forwards is not finished, so a sequence can start
            // there.
            if (direction < 0.0f)
                finished = wrapped = true;
        } else if (head >= length) {
            head = length;
            if (direction > 0.0f)
                finished = wrapped = true;
        }
        break;
    case SEQUENCE_LOOP:
        // The range excludes its end: with length 10, a head of exactly 10 wraps.
        if (head < 0.0f || head >= length) {
            wrapped = true;
            head = WrapFloat(head, length);
        }
        break;
    case SEQUENCE_PINGPONG:
        if (head < 0.0f || head >= length) {
            if (head < 0.0f)
                head = -head;
            const float within = WrapFloat(head, length);
            // An odd number of whole lengths travelled leaves the head moving backwards (counted in
            // double so that an empty or short sequence cannot overflow the count).
            const double lengths = length > 0.0f ? std::trunc(static_cast<double>(head) / length) : 0.0;
            // With length 10, a head of 13 has passed one length and becomes 7 moving backwards;
            // 23 has passed two and becomes 3 moving forwards. A head of -3 was mirrored to 3
            // first and moves forwards.
            if (std::fmod(lengths, 2.0) != 0.0) {
                head = length - within;
                direction = -1.0f;
            } else {
                head = within;
                direction = 1.0f;
            }
            wrapped = true;
        }
        break;
    default:
        break;
    }
}

void CSequence_WrapHeadPosition(const CSequence* sequence, float& head, float& direction, bool& finished, bool& wrapped)
{
    if (sequence != nullptr)
        Sequence_WrapPosition(sequence->loopmode, sequence->length, head, direction, finished, wrapped);
}
