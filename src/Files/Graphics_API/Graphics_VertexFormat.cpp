/*
 * Keeps custom vertex formats in a hash table keyed by id and works out their element offsets and
 * strides. A format gets its elements first and is then registered, which gives it an id and makes
 * it findable until it is freed. The last format found is cached, so freeing a format has to drop
 * it from the cache too.
 */
#include "Files/Graphics_API/Graphics_VertexFormat.h"

#include "Files/Base/Console.h"

#include <cstddef>

namespace {

// Must be a power of two, because id & (BUCKETS - 1) picks the bucket: id 0x1000081 falls into
// bucket 1.
constexpr uint32_t BUCKETS = 128;

std::vector<VertexFormat*> g_FormatTable[BUCKETS];
VertexFormat* g_FormatCache = nullptr;
VertexFormat* g_CurrentFormat = nullptr;
uint32_t g_FormatCounter = 0;

const char* const USAGE_NAMES[] = {"INVALID",     "POSITION",     "COLOR", "NORMAL",  "TEXCOORD",
                                   "BLENDWEIGHT", "BLENDINDICES", "PSIZE", "TANGENT", "BINORMAL",
                                   "TESSFACTOR",  "POSITIONT",    "FOG",   "DEPTH",   "SAMPLE"};

} // namespace

uint32_t VertexFormat_TypeSize(uint32_t type)
{
    static const uint32_t sizes[] = {0, 4, 8, 12, 16, 4, 4};
    return type < 7 ? sizes[type] : 0;
}

const char* VertexFormat_UsageName(uint32_t usage)
{
    return usage < sizeof(USAGE_NAMES) / sizeof(USAGE_NAMES[0]) ? USAGE_NAMES[usage] : USAGE_NAMES[0];
}

VertexFormat* VertexFormat_Find(int32_t id)
{
    if (g_FormatCache != nullptr && g_FormatCache->id == static_cast<uint32_t>(id))
        return g_FormatCache;
    // Cleared before the search, so an id that is not in the table gives null and not the format
    // found last.
    g_FormatCache = nullptr;
    for (VertexFormat* format : g_FormatTable[static_cast<uint32_t>(id) & (BUCKETS - 1)])
        if (format->id == static_cast<uint32_t>(id))
            g_FormatCache = format;
    return g_FormatCache;
}

bool VertexFormat_Exists(int32_t id)
{
    return VertexFormat_Find(id) != nullptr;
}

void VertexFormat_AddElement(VertexFormat* format, uint32_t type, uint32_t usage, uint32_t bit)
{
    // The new element starts where the earlier ones end: after types 3 and 5 that is 12 + 4 = 16,
    // and a type 2 placed there makes the stride 24.
    uint32_t offset = 0;
    for (const VertexElement& element : format->elements)
        offset += VertexFormat_TypeSize(element.type);
    format->elements.push_back({offset, type, usage, bit});
    format->elementCount++;
    format->elementMask |= bit;
    format->stride = offset + VertexFormat_TypeSize(type);
    // The mask keeps the shift below 32, where it is defined.
    format->usageMask |= 1u << (usage & 31);
}

VertexFormat* VertexFormat_Register(VertexFormat* format)
{
    // The counter keeps rising through frees and shutdown, so the id of a freed format is not
    // handed straight to the next one.
    format->id = VERTEX_FORMAT_CUSTOM_BIT | g_FormatCounter++;
    g_FormatTable[format->id & (BUCKETS - 1)].push_back(format);
    return format;
}

void VertexFormat_BuildInputElements(VertexFormat* format)
{
    format->inputElements.clear();
    for (std::size_t i = 0; i < format->elements.size(); i++) {
        const VertexElement& element = format->elements[i];
        // Counts the earlier elements of the same usage, so a position followed by two texture
        // coordinates gives those two the indices 0 and 1.
        uint32_t index = 0;
        for (std::size_t j = 0; j < i; j++)
            if (format->elements[j].usage == element.usage)
                index++;
        format->inputElements.push_back({element.usage, index, element.type, element.offset});
    }
}

void VertexFormat_FreeInputElements(VertexFormat* format)
{
    format->inputElements.clear();
    // Clearing alone keeps the capacity; this asks for the memory back.
    format->inputElements.shrink_to_fit();
}

void VertexFormat_Free(VertexFormat* format)
{
    if (format == nullptr)
        return;
    std::vector<VertexFormat*>& bucket = g_FormatTable[format->id & (BUCKETS - 1)];
    for (auto it = bucket.begin(); it != bucket.end(); ++it) {
        if (*it == format) {
            bucket.erase(it);
            // Leaving the loop here matters, as the erase has invalidated the iterator.
            break;
        }
    }
    // Otherwise the next VertexFormat_Find would read the id of a deleted format.
    if (g_FormatCache == format)
        g_FormatCache = nullptr;
    delete format;
}

void VertexFormat_Shutdown()
{
    for (std::vector<VertexFormat*>& bucket : g_FormatTable) {
        for (VertexFormat* format : bucket)
            delete format;
        bucket.clear();
    }
    g_FormatCache = nullptr;
    g_CurrentFormat = nullptr;
}

void VertexFormat_SetCurrent(VertexFormat* format)
{
    g_CurrentFormat = format;
}

VertexFormat* VertexFormat_GetCurrent()
{
    return g_CurrentFormat;
}

bool VertexFormat_HasPositionColour(uint32_t usageMask)
{
    return (usageMask & (1u << VU_POSITION)) != 0 && (usageMask & (1u << VU_COLOR)) != 0;
}

uint32_t VertexFormat_Stride(uint32_t id)
{
    if ((id & VERTEX_FORMAT_CUSTOM_BIT) == 0)
        return id;
    VertexFormat* format = VertexFormat_Find(static_cast<int32_t>(id));
    if (format == nullptr) {
        DebugConsole.Output("Invalid vertex format: 0x%x\n", id);
        return 1;
    }
    return format->stride;
}
