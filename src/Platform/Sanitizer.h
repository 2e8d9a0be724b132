#pragma once
// What the sanitizer build needs to know: whether a sanitizer watches the process, and marking
// memory that the engine's own pools hold but nobody may touch (free elements, page slack), so
// that the address sanitizer reports a stray access inside a pool page.

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define ZV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZV_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(ZV_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#endif

// True in a build made with ZV_SANITIZE (or any build the address sanitizer watches): such a
// build leaves faults to the sanitizer's own report.
constexpr bool kSanitizedBuild =
#if defined(ZV_SANITIZE_BUILD) || defined(ZV_ADDRESS_SANITIZER)
    true;
#else
    false;
#endif

inline void Sanitizer_Poison([[maybe_unused]] const void* p, [[maybe_unused]] size_t size)
{
#if defined(ZV_ADDRESS_SANITIZER)
    ASAN_POISON_MEMORY_REGION(p, size);
#endif
}

inline void Sanitizer_Unpoison([[maybe_unused]] const void* p, [[maybe_unused]] size_t size)
{
#if defined(ZV_ADDRESS_SANITIZER)
    ASAN_UNPOISON_MEMORY_REGION(p, size);
#endif
}
