#include "Files/Code/VM_StackGuard.h"

#include "Files/Code/VM_Error.h"

#include <cstdint>
#include <cstring>
#include <pthread.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {
thread_local int t_frames = 0;
thread_local uintptr_t t_stackLow = 0;

// The main thread's stack ends at the top of its mapping, where the system put the program's file
// name last of the strings it passes (the auxiliary vector's AT_EXECFN points at it); it may grow
// down to the stack size limit below that end. 0 when the name or a finite limit is missing, or
// when the stack in use (at position) does not lie between the two.
uintptr_t MainThreadStackLow(uintptr_t position)
{
    const auto* fileName = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    rlimit limit{};
    if (fileName == nullptr || getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t top = (reinterpret_cast<uintptr_t>(fileName) + std::strlen(fileName) + page) & ~(page - 1);
    if (limit.rlim_cur >= top || position >= top || position <= top - limit.rlim_cur)
        return 0;
    return top - limit.rlim_cur;
}

// What the thread library says of the calling thread's stack; for the main thread it reads the
// process's whole memory map, which is why the main thread works it out first.
uintptr_t ThreadLibraryStackLow()
{
    uintptr_t low = 0;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* address = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attr, &address, &size) == 0)
            low = reinterpret_cast<uintptr_t>(address);
        pthread_attr_destroy(&attr);
    }
    return low;
}
} // namespace

uintptr_t VM_MachineStackLow()
{
    if (t_stackLow == 0) {
        const char here = 0;
        if (getpid() == gettid())
            t_stackLow = MainThreadStackLow(reinterpret_cast<uintptr_t>(&here));
        if (t_stackLow == 0)
            t_stackLow = ThreadLibraryStackLow();
    }
    return t_stackLow;
}

bool VM_StackGuard_Enter(VMExec* current, const char* name)
{
    const char here = 0;
    const uintptr_t low = VM_MachineStackLow();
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
