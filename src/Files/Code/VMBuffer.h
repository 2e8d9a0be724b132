#pragma once
// A buffer over 32-bit words: the instructions of one piece of code, or another word table such as
// a code entry's line table. Before the fast interpreter loop runs code for the first time the
// buffer is prepared: one handler per instruction and a map from word position to instruction
// ordinal, shared by every buffer over the same words.

#include "Files/Code/VM_Handlers.h"

#include <cstdint>

// Prepared tables of one code address, shared by reference count. The cache names the record
// while a buffer uses it; the last buffer's release frees the record and takes it out of the
// cache, so code made at run time at ever new addresses (watch expressions) leaves nothing behind.
struct VMCodeTables {
    int32_t references; // buffers using the tables
    int32_t size;       // code bytes the tables describe
    int32_t count;      // instructions
    bool cached;        // the code cache names this record under address
    const uint32_t* address;
    VMHandler* handlers;
    int32_t* ordinals;
    uint8_t* fastOps; // one VMFastOp per word plus a spare (VM_FAST_NONE where no instruction starts)
    int32_t* fused;   // the fused forms' records (VM_FusedSites.h); null when the code has none
    int32_t localSlots; // VMBuffer::localSlots
};

class VMBuffer {
public:
    VMBuffer() = default;
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;
    // Releases the tables; frees the words only when the buffer owns them.
    virtual ~VMBuffer();

    // Makes (or borrows) the handler and ordinal tables when they are missing.
    void Prepare();
    // Gives the tables back; the last buffer using them frees them.
    void Release();

    int32_t size = 0;                    // length in bytes
    uint32_t* words = nullptr;           // the words, 4-byte aligned
    VMHandler* handlerTable = nullptr;   // one per instruction plus a spare; null until prepared
    int32_t* ordinalTable = nullptr;     // one per word plus a spare: ordinal or -1; null until prepared
    uint8_t* fastOpTable = nullptr;      // one VMFastOp per word plus a spare; null until prepared
    const int32_t* fusedTable = nullptr; // the fused forms' records; null until prepared or without any
    int32_t locals = 0;                  // the code entry's locals count
    // Once prepared: the inline slots that cover every named local the words read or write through
    // the running level's locals object (the highest such slot plus one), or -1 when no
    // instruction reaches that object at all.
    int32_t localSlots = -1;
    int32_t arguments = 0;               // the code entry's 16-bit argument word
    bool ownsWords = false;              // words come from the tracked allocator and die with the buffer
    VMCodeTables* tables = nullptr;
};

// The handler that the pre-decoding picks for the instruction word w (with its operand, when it
// has one): a fast handler for the four frequent forms, else the handler table's entry.
VMHandler VM_SelectHandler(uint32_t word, const uint32_t* operand);

// Frees a table record and its tables, and takes it out of the code cache.
void VMBuffer_FreeTables(VMCodeTables* tables);

// Number of distinct code addresses in the code cache (for tests and diagnostics).
int32_t VMBuffer_CacheCount();
