/*
 * Builds a std::recursive_mutex in malloc storage by placement new, so Destroy must run its
 * destructor by hand before freeing.
 */
#include "Platform/Mutex.h"

#include <cstdlib>
#include <new>

void Mutex::Init(const char* /*name*/)
{
    void* storage = std::malloc(sizeof(std::recursive_mutex));
    if (storage == nullptr)
        throw std::bad_alloc();
    m_lock = new (storage) std::recursive_mutex();
}

bool Mutex::Lock()
{
    m_lock->lock();
    return true;
}

void Mutex::Unlock()
{
    m_lock->unlock();
}

void Mutex::Destroy()
{
    if (m_lock == nullptr)
        return;
    m_lock->~recursive_mutex();
    std::free(m_lock);
    // Null makes a second Destroy do nothing.
    m_lock = nullptr;
}
