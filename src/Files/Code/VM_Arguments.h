#pragma once
// Built-ins take their arguments as an array of RValue records on the value stack. The stack also
// holds 4-byte slots, which can leave those records off the 8-byte alignment that RValue needs;
// then the built-in works on an aligned copy, written back to the stack when the call is over
// (also when it throws), so the slots hold whatever the built-in left in them.

#include "Files/Code/VM_Value.h"

#include <cstdint>
#include <cstring>
#include <memory>

class VMArguments {
public:
    VMArguments(uint8_t* sp, int32_t n) : m_sp(sp), m_bytes(16 * static_cast<size_t>(n > 0 ? n : 0))
    {
        if (VM_AtValueAlignment(sp)) {
            m_values = reinterpret_cast<RValue*>(sp);
            return;
        }
        if (m_bytes > sizeof m_inline) {
            m_heap = std::make_unique<RValue[]>(static_cast<size_t>(n));
            m_values = m_heap.get();
        } else {
            m_values = m_inline;
        }
        std::memcpy(static_cast<void*>(m_values), sp, m_bytes);
        m_copied = true;
    }
    ~VMArguments()
    {
        if (m_copied)
            std::memcpy(m_sp, static_cast<const void*>(m_values), m_bytes);
    }
    VMArguments(const VMArguments&) = delete;
    VMArguments& operator=(const VMArguments&) = delete;

    RValue* Values() const { return m_values; }

private:
    uint8_t* m_sp;
    size_t m_bytes;
    RValue* m_values = nullptr;
    bool m_copied = false;
    RValue m_inline[8];
    std::unique_ptr<RValue[]> m_heap;
};
