/*
 * Declares the calls through which the audio front end drives the mixer: a device and context come
 * first, then buffers hold sample data and sources play them to the listener. Buffers and sources
 * are named by integers, devices and contexts by pointers. Most calls return nothing, so a caller
 * that needs to know the outcome asks for the error afterwards.
 */
#pragma once
// The AL layer's entry points: the OpenAL 1.1 interface the audio front end calls, with the
// layer's own extensions. Failures are reported only through alGetError.

#include "Files/Sound/KKOpenAL/AL_Constants.h"

// Declared without their members, so callers can pass the pointers on but not look inside.
struct ALCdevice_struct;
struct ALCcontext_struct;

// Devices and contexts.
ALCdevice_struct* alcOpenDevice();
bool alcCloseDevice(ALCdevice_struct* device);
ALCcontext_struct* alcCreateContext(ALCdevice_struct* device);
void alcDestroyContext(ALCcontext_struct* context);
bool alcMakeContextCurrent(ALCcontext_struct* context);
ALCcontext_struct* alcGetCurrentContext();
ALCdevice_struct* alcGetContextsDevice(ALCcontext_struct* context);
// Device errors have a getter and a setter of their own, which take the device.
uint32_t alcGetError(ALCdevice_struct* device);
uint32_t alcSetError(ALCdevice_struct* device, uint32_t code);
void alcGetIntegerv(ALCdevice_struct* device, ALenum param, ALsizei size, ALint* out);
const char* alcGetString(ALCdevice_struct* device, ALenum param);
ALCdevice_struct* alcCaptureOpenDevice(const char* name, ALuint frequency, ALenum format, ALsizei bufferSamples);
bool alcCaptureCloseDevice(ALCdevice_struct* device);
void alcCaptureStart(ALCdevice_struct* device);
void alcCaptureStop(ALCdevice_struct* device);
void alcCaptureSamples(ALCdevice_struct* device, void* destination, ALsizei samples);

// Buffers.
void alGenBuffers(ALsizei n, ALuint* names);
void alDeleteBuffers(ALsizei n, const ALuint* names);
bool alIsBuffer(ALuint name);
void alBufferData(ALuint name, ALenum format, const void* data, ALsizei size, ALsizei frequency);
// Writes through out; the voice code sets its variables to 0 beforehand and checks the error
// before using them.
void alGetBufferi(ALuint name, ALenum param, ALint* out);
void alBufferMarkDecoded(ALuint name);
void alBufferName(ALuint name, const char* text);

// Sources.
void alGenSources(ALsizei n, ALuint* names);
void alDeleteSources(ALsizei n, const ALuint* names);
void alSourcef(ALuint name, ALenum param, ALfloat value);
void alSource3f(ALuint name, ALenum param, ALfloat x, ALfloat y, ALfloat z);
void alSourcei(ALuint name, ALenum param, ALint value);
void alGetSourcef(ALuint name, ALenum param, ALfloat* out);
void alGetSourcei(ALuint name, ALenum param, ALint* out);
void alSourcePlay(ALuint name);
void alSourcePlayv(ALsizei n, const ALuint* names);
void alSourcePause(ALuint name);
void alSourceStop(ALuint name);
void alSourceQueueBuffers(ALuint name, ALsizei n, const ALuint* names);
void alSourceUnqueueBuffers(ALuint name, ALsizei n, ALuint* names);
void alSourceListenerMask(ALuint name, uint32_t mask);
// Takes no source, unlike alSourceListenerMask, so the voice code calls it directly before
// alSourcePlay.
void alSetPlayListenerMask(uint32_t mask);

// The listener.
void alListenerf(ALenum param, ALfloat value);
void alListener3f(ALenum param, ALfloat x, ALfloat y, ALfloat z);
void alListenerfv(ALenum param, const ALfloat* values);
void alDistanceModel(ALenum model);
// Reading the error also clears it, so a second call in a row does not report it again.
ALenum alGetError();
