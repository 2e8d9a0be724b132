#pragma once
// A full disk without filling one: code run in a child process whose files cannot grow past a
// limit (RLIMIT_FSIZE). SIGXFSZ is ignored there, so a write past the limit fails with EFBIG as a
// write to a full disk fails, instead of ending the process.

#include <functional>
#include <sys/resource.h>

// Runs body in a forked child with the limit and gives its answer (0 to 255), or -1 when the child
// did not end normally.
int RunWithFileSizeLimit(rlim_t bytes, const std::function<int()>& body);
