#pragma once
// A read buffer over 32-bit words: the instructions of one piece of code, or another word table
// such as a code entry's line table. The words stay where they are (usually inside the loaded
// game file); the buffer does not own them.

#include <cstdint>

class VMBuffer {
public:
    VMBuffer() = default;
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;
    virtual ~VMBuffer();

    int32_t size = 0;          // length in bytes
    uint32_t* words = nullptr; // the words, 4-byte aligned
    int32_t locals = 0;        // the code entry's locals count
    int32_t arguments = 0;     // the code entry's 16-bit argument word
};
