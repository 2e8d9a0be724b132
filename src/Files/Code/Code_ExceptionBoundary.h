#pragma once
// Carries exceptions across native code that must never be unwound: C callbacks such as a qsort
// comparator or a json-c callback, and the crash filter. A callback runs its body through Run,
// which catches whatever is thrown at the callback's edge and keeps it; once the C code has
// returned, Rethrow throws it again on the engine's side.

#include "Files/Code/Code_Exception.h"

#include <exception>
#include <utility>

class KKExceptionBoundary {
public:
    // True once something was caught here or a script throw is unwinding the interpreter: the
    // callback should then return its neutral result at once without running script code.
    bool Failed() const { return m_caught != nullptr || JS_IsUnwinding(); }

    // Runs the body unless the boundary has failed; its result, or neutral when it threw or was
    // skipped.
    template <typename Body, typename Result> Result Run(Body&& body, Result neutral) noexcept
    {
        if (Failed())
            return neutral;
        try {
            return std::forward<Body>(body)();
        } catch (...) {
            m_caught = std::current_exception();
            return neutral;
        }
    }

    template <typename Body> void Run(Body&& body) noexcept
    {
        if (Failed())
            return;
        try {
            std::forward<Body>(body)();
        } catch (...) {
            m_caught = std::current_exception();
        }
    }

    // Throws what was caught, if anything, and forgets it.
    void Rethrow()
    {
        if (m_caught != nullptr) {
            std::exception_ptr caught = std::move(m_caught);
            m_caught = nullptr;
            std::rethrow_exception(caught);
        }
    }

private:
    std::exception_ptr m_caught;
};
