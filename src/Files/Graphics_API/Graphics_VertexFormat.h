#pragma once
// Vertex formats: the built-in formats named by their stride (16, 24, 36) and the custom formats
// that scripts build, with ids 0x1000000 | n, their elements, strides and usage masks.

#include <cstdint>
#include <vector>

constexpr uint32_t VERTEX_FORMAT_CUSTOM_BIT = 0x1000000;

enum VertexUsage : uint32_t {
    VU_INVALID = 0,
    VU_POSITION = 1,
    VU_COLOR = 2,
    VU_NORMAL = 3,
    VU_TEXCOORD = 4,
};

struct VertexElement {
    uint32_t offset;
    uint32_t type;
    uint32_t usage;
    uint32_t bit;
};

struct VertexInputElement {
    uint32_t usage;
    uint32_t semanticIndex;
    uint32_t type;
    uint32_t offset;
};

struct VertexFormat {
    uint32_t id = 0;
    int32_t elementCount = 0;
    std::vector<VertexElement> elements;
    std::vector<VertexInputElement> inputElements;
    uint32_t elementMask = 0;
    uint32_t stride = 0;
    uint32_t usageMask = 0;
};

// Bytes of an element type (1..6); 0 for any other code.
uint32_t VertexFormat_TypeSize(uint32_t type);
// The semantic name of a usage code ("INVALID" for codes outside the table).
const char* VertexFormat_UsageName(uint32_t usage);

VertexFormat* VertexFormat_Find(int32_t id);
bool VertexFormat_Exists(int32_t id);
void VertexFormat_AddElement(VertexFormat* format, uint32_t type, uint32_t usage, uint32_t bit);
// Gives the format the next id and enters it in the table; the table owns it from then on.
VertexFormat* VertexFormat_Register(VertexFormat* format);
void VertexFormat_BuildInputElements(VertexFormat* format);
void VertexFormat_FreeInputElements(VertexFormat* format);
// Removes the format from the table and frees it.
void VertexFormat_Free(VertexFormat* format);
// Frees every format; the current format is cleared with them.
void VertexFormat_Shutdown();
// The format last made current; kept for the device's use and cleared only by VertexFormat_Shutdown.
void VertexFormat_SetCurrent(VertexFormat* format);
VertexFormat* VertexFormat_GetCurrent();
bool VertexFormat_HasPositionColour(uint32_t usageMask);

// Bytes per vertex of a format id: the id itself for a built-in one, the stride of a custom one.
// A custom id that names no format prints "Invalid vertex format: 0x%x\n" and gives 1.
uint32_t VertexFormat_Stride(uint32_t id);
