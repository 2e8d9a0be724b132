#pragma once
// The element writers of the vertex builder, shared by the script functions and the engine-side
// writers: the validating set finds each element by usage or type and completes a vertex when all
// its elements are written; the fast set appends elements in the format's declaration order.

#include "Files/Code/Code_Function.h"

#include <cstdint>

struct Buffer_Vertex;

// One writer: the element it fills, how it finds it and its registered argument count.
struct VertexWriter {
    const char* name;
    uint32_t usage; // 0: any usage (found by type alone)
    uint32_t type;
    int32_t argc;
};

enum class VertexWriteResult {
    Done,
    NoBuffer,    // no such buffer, or it is frozen
    NotBuilding, // vertex_begin was not called
    BadFormat,   // the building format was deleted
    Mismatch,    // fast set: the format's next element is of another type
    TooLarge,    // the block cannot grow any further
};

// Appends one element of the type (value of its size in bytes) in declaration order.
VertexWriteResult VertexBuffer_AppendElement(Buffer_Vertex* record, uint32_t type, const void* value);
// Raises the run-time error of a fast or engine write that failed.
void VertexBuilder_ReportFastFailure(VertexWriteResult result);

// The writers' script functions, validating and fast, in registration order; count entries each.
struct VertexWriterBinding {
    const char* name;
    BuiltinFunction checked;
    BuiltinFunction fast;
    int32_t argc;
};
const VertexWriterBinding* VertexBuilder_Writers(int32_t* count);

// The colour element of a colour and an alpha from 0 to 1: alpha x 255 truncated, then held to 0..255.
uint32_t VertexBuilder_ColourValue(uint32_t colour, double alpha);
