/*
 * Sets the listener's gain, position, velocity and orientation and the distance model on the
 * context that ALContextLock yields. Without a context a call does nothing. A bad parameter or
 * value is reported through g_ALError and leaves the context unchanged.
 */
#include "Files/Sound/KKOpenAL/AL_Api.h"
#include "Files/Sound/KKOpenAL/AL_ContextLock.h"

void alListenerf(ALenum param, ALfloat value)
{
    ALContextLock context;
    if (!context)
        return;
    if (param != AL_GAIN) {
        g_ALError = AL_INVALID_ENUM;
        return;
    }
    // Written as a negated comparison so that NaN is refused along with negative gains.
    if (!(value >= 0.0f)) {
        g_ALError = AL_INVALID_VALUE;
        return;
    }
    context->listenerGain = value;
}

void alListener3f(ALenum param, ALfloat x, ALfloat y, ALfloat z)
{
    ALContextLock context;
    if (!context)
        return;
    float* target = nullptr;
    if (param == AL_POSITION)
        target = context->listenerPosition;
    else if (param == AL_VELOCITY)
        target = context->listenerVelocity;
    if (target == nullptr) {
        g_ALError = AL_INVALID_ENUM;
        return;
    }
    target[0] = x;
    target[1] = y;
    target[2] = z;
}

void alListenerfv(ALenum param, const ALfloat* values)
{
    if (values == nullptr)
        return;
    // The single-value forms take the context lock themselves: taking it here first would lock
    // the context before the current-context lock, against the order every other entry keeps.
    if (param == AL_POSITION || param == AL_VELOCITY) {
        alListener3f(param, values[0], values[1], values[2]);
        return;
    }
    if (param == AL_GAIN) {
        alListenerf(param, values[0]);
        return;
    }
    ALContextLock context;
    if (!context)
        return;
    switch (param) {
    case AL_ORIENTATION:
        // The six values are two vectors in a row: 0 to 2 go to listenerAt, 3 to 5 to listenerUp.
        for (int i = 0; i < 3; ++i) {
            context->listenerAt[i] = values[i];
            context->listenerUp[i] = values[3 + i];
        }
        return;
    default:
        g_ALError = AL_INVALID_ENUM;
        return;
    }
}

void alDistanceModel(ALenum model)
{
    ALContextLock context;
    if (!context)
        return;
    // AL_NONE lies outside the range of the other models, so it is let through by its own test; a
    // refused value keeps the current model.
    if (model != AL_NONE && (model < AL_INVERSE_DISTANCE || model > AL_EXPONENT_DISTANCE_SCALED)) {
        g_ALError = AL_INVALID_VALUE;
        return;
    }
    context->distanceModel = model;
}
