#pragma once
// Benchmarks that time two programs side by side (the engine in this process, a reference program
// in a child it starts, or both in this process) keep to the processor they start on, and so do
// the children they start: on a machine whose processors run at different speeds at the same time
// (a virtual machine whose host shares its cores with others), the two are then timed on the same
// one, and a ratio does not depend on where the system placed each.

#include <sched.h>

inline void KeepToOneProcessor()
{
    const int processor = sched_getcpu();
    if (processor < 0)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(processor, &set);
    sched_setaffinity(0, sizeof set, &set);
}
