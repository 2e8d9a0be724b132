#include "Files/Code/VM_StackGuard.h"

#include "Files/Code/VM_Error.h"

#include <cstdint>
#include <pthread.h>

namespace {
thread_local int t_frames = 0;
thread_local uintptr_t t_stackLow = 0;

// Lowest usable address of the calling thread's machine stack; 0 when the system does not say.
uintptr_t StackLow()
{
    if (t_stackLow == 0) {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void* address = nullptr;
            size_t size = 0;
            if (pthread_attr_getstack(&attr, &address, &size) == 0)
                t_stackLow = reinterpret_cast<uintptr_t>(address);
            pthread_attr_destroy(&attr);
        }
    }
    return t_stackLow;
}
} // namespace

bool VM_StackGuard_Enter(VMExec* current, const char* name)
{
    const char here = 0;
    const uintptr_t low = StackLow();
    const auto position = reinterpret_cast<uintptr_t>(&here);
    if (t_frames >= VM_MAX_NESTED_FRAMES || (low != 0 && position - low < VM_MACHINE_STACK_RESERVE)) {
        VM_StackOverflow(current, name);
        return false;
    }
    ++t_frames;
    return true;
}

void VM_StackGuard_Leave()
{
    --t_frames;
}
