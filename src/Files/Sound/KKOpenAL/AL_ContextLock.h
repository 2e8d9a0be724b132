#pragma once
// Holds the current context's mutex for an entry point's whole call; without a current context
// it holds nothing and reads as false. The current context is read under the lock that
// alcMakeContextCurrent takes, so a mixing thread never locks a context that is being destroyed.

#include "Files/Sound/KKOpenAL/AL_Records.h"

// The current context with its mutex taken, or null (nothing taken).
ALCcontext_struct* AL_LockCurrentContext();

class ALContextLock {
public:
    ALContextLock() : m_context(AL_LockCurrentContext()) {}
    ~ALContextLock()
    {
        if (m_context != nullptr)
            m_context->mutex.Unlock();
    }
    ALContextLock(const ALContextLock&) = delete;
    ALContextLock& operator=(const ALContextLock&) = delete;

    explicit operator bool() const { return m_context != nullptr; }
    ALCcontext_struct* operator->() const { return m_context; }
    ALCcontext_struct* Get() const { return m_context; }

private:
    ALCcontext_struct* m_context;
};
