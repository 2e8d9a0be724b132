/*
 * Keeps the current context and the shared error code, and carries the alc calls that manage
 * contexts and devices. CurrentContextLock covers switching the current context, while each
 * context's own mutex covers its sources and buffers; where both are held, the first is taken
 * first. Device calls accept null and otherwise pass on to the device's virtual methods.
 */
#include "Files/Base/Console.h"
#include "Files/Sound/KKOpenAL/AL_Api.h"
#include "Files/Sound/KKOpenAL/AL_Capture.h"
#include "Files/Sound/KKOpenAL/AL_ContextLock.h"

// One code for all contexts and threads; a newer error replaces one not yet read.
std::atomic<ALenum> g_ALError{AL_NO_ERROR};
ALCcontext_struct* g_ALCurrentContext = nullptr;

namespace {
Mutex& CurrentContextLock()
{
    static Mutex lock("ALCurrentContext");
    return lock;
}
} // namespace

// The context's mutex is taken while the pointer is still guarded; otherwise alcDestroyContext
// could delete the context between the read and the Lock. The mutex is still held on return, and
// ALContextLock releases it.
ALCcontext_struct* AL_LockCurrentContext()
{
    MutexGuard guard(CurrentContextLock());
    ALCcontext_struct* context = g_ALCurrentContext;
    if (context != nullptr)
        context->mutex.Lock();
    return context;
}

// The caller must hold the context's mutex. Sources in sourceFreeList are not searched, and 0 is
// no source's name.
ALsource_struct* AL_FindSource(ALCcontext_struct* context, ALuint name)
{
    if (name == 0)
        return nullptr;
    for (ALsource_struct* source = context->sourceHead; source != nullptr; source = source->next)
        if (source->name == name)
            return source;
    return nullptr;
}

ALbuffer_struct* AL_FindBuffer(ALCcontext_struct* context, ALuint name)
{
    if (name == 0)
        return nullptr;
    for (ALbuffer_struct* buffer = context->bufferHead; buffer != nullptr; buffer = buffer->next)
        if (buffer->name == name)
            return buffer;
    return nullptr;
}

bool alcCloseDevice(ALCdevice_struct* device)
{
    if (device == nullptr)
        return true;
    device->Stop();
    device->Close();
    delete device;
    return true;
}

// The new context is not current until alcMakeContextCurrent, and destroying it does not close the
// device.
ALCcontext_struct* alcCreateContext(ALCdevice_struct* device)
{
    auto* context = new ALCcontext_struct;
    context->device = device;
    return context;
}

// Besides the record, the sources and buffers it still holds are freed: nothing else can reach
// them once the context is gone. A mix in progress is waited for.
void alcDestroyContext(ALCcontext_struct* context)
{
    if (context == nullptr)
        return;
    {
        // Clearing the pointer first keeps new callers out, so the Lock below waits just for those
        // already inside.
        MutexGuard switching(CurrentContextLock());
        if (g_ALCurrentContext == context)
            g_ALCurrentContext = nullptr;
    }
    context->mutex.Lock();
    // Sources go before the buffers they point to, which is why AL_FreeBuffer needs no detaching
    // here.
    for (ALsource_struct* lists[] = {context->sourceHead, context->sourceFreeList}; ALsource_struct* head : lists)
        while (head != nullptr) {
            ALsource_struct* next = head->next;
            delete head;
            head = next;
        }
    while (context->bufferHead != nullptr) {
        ALbuffer_struct* next = context->bufferHead->next;
        AL_FreeBuffer(context->bufferHead);
        context->bufferHead = next;
    }
    context->mutex.Unlock();
    context->mutex.Destroy();
    delete context;
}

// Null is allowed and leaves no current context; the previous one is not destroyed.
bool alcMakeContextCurrent(ALCcontext_struct* context)
{
    MutexGuard switching(CurrentContextLock());
    g_ALCurrentContext = context;
    return true;
}

ALCcontext_struct* alcGetCurrentContext()
{
    return g_ALCurrentContext;
}

ALCdevice_struct* alcGetContextsDevice(ALCcontext_struct* context)
{
    return context != nullptr ? context->device : nullptr;
}

// Reading leaves the device's code in place, unlike alGetError.
uint32_t alcGetError(ALCdevice_struct* device)
{
    return device != nullptr ? device->error : AL_NO_ERROR;
}

// Sets both the device's code and the one alGetError reads, and returns the device's old code, or
// 0 without a device.
uint32_t alcSetError(ALCdevice_struct* device, uint32_t code)
{
    uint32_t previous = 0;
    if (device != nullptr) {
        previous = device->error;
        device->error = code;
    }
    g_ALError = static_cast<ALenum>(code);
    return previous;
}

void alcGetIntegerv(ALCdevice_struct* device, ALenum param, ALsizei size, ALint* out)
{
    if (param != ALC_CAPTURE_SAMPLES) {
        DebugConsole.Output("KKOpenAl alcGetIntegerv currently does not support parameter %d\n", param);
        return;
    }
    if (out != nullptr && size >= 1 && device != nullptr)
        *out = static_cast<ALint>(device->AvailableSamples());
}

const char* alcGetString(ALCdevice_struct* device, ALenum param)
{
    switch (param) {
    case ALC_CAPTURE_DEVICE_SPECIFIER:
        if (device == nullptr)
            return CaptureDeviceList();
        DebugConsole.Output("KKOpenAl alcGetString currently does not support getting the name of a device\n");
        return nullptr;
    case ALC_DEVICE_SPECIFIER:
        return device != nullptr ? "KKOpenAL Device" : nullptr;
    default:
        DebugConsole.Output("KKOpenAl alcGetIntegerv currently does not support parameter %d\n", param);
        return nullptr;
    }
}

bool alcCaptureCloseDevice(ALCdevice_struct* device)
{
    if (device == nullptr)
        return true;
    // The recording flag is cleared and the thread joined before the device it works on is
    // deleted.
    device->CaptureStop();
    device->CaptureClose();
    delete device;
    return true;
}

void alcCaptureStart(ALCdevice_struct* device)
{
    if (device != nullptr)
        device->CaptureStart();
}

void alcCaptureStop(ALCdevice_struct* device)
{
    if (device != nullptr)
        device->CaptureStop();
}

void alcCaptureSamples(ALCdevice_struct* device, void* destination, ALsizei samples)
{
    if (device != nullptr && destination != nullptr && samples > 0)
        device->CaptureSamples(destination, static_cast<uint32_t>(samples));
}

ALenum alGetError()
{
    // Reading and clearing in one atomic step means an error set by another thread in between
    // isn't lost.
    return g_ALError.exchange(AL_NO_ERROR);
}
