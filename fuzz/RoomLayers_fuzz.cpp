// Feeds arbitrary bytes to the room-layer reader as the game data, with the layer list at the
// offset the first word names, and to the TAGS reader. Every element read is then copied into a
// live room and walked whole (tilemap cells included), so a count the reader failed to check
// shows as an overflow.

#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_LayersInternal.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Files/Tags/TagManager.h"
#include "Platform/MemoryManager.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {
volatile uint32_t s_sink;

void Walk(CRoom* room)
{
    uint32_t sum = 0;
    for (const CLayer* l = CLayerManager::FirstLayer(room); l != nullptr; l = l->m_pNext) {
        if (l->m_pName != nullptr)
            sum += static_cast<uint32_t>(std::strlen(l->m_pName));
        for (const CLayerElementBase* e = l->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) {
            if (e->m_pName != nullptr)
                sum += static_cast<uint32_t>(std::strlen(e->m_pName));
            if (e->m_type == LAYER_ELEMENT_TILEMAP) {
                const auto* map = static_cast<const CLayerTilemapElement*>(e);
                if (map->m_pTiles != nullptr)
                    for (int64_t c = 0; c < int64_t{map->m_mapWidth} * map->m_mapHeight; ++c)
                        sum += map->m_pTiles[c];
            }
        }
    }
    s_sink = sum;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > (1u << 20))
        return 0;
    auto* file = static_cast<uint8_t*>(MemoryManager::Alloc(size + 1, __FILE__, __LINE__, true));
    std::memcpy(file, data, size);
    uint32_t listAt = 0;
    std::memcpy(&listAt, file, 4);
    Form_BeginLoad(file, static_cast<uint32_t>(size));
    {
        CRoom stored;
        CRoom live;
        if (CLayerManager::LoadRoomLayers(ByteReader(file, size), &stored, listAt % static_cast<uint32_t>(size))) {
            CLayerManager::BuildRoomLayers(&live, &stored);
            Walk(&live);
        }
        Walk(&stored);
    }
    CTagManager::LoadFromChunk({file, static_cast<uint32_t>(size), file + 4, static_cast<uint32_t>(size - 4)});
    const char* probe[] = {"a", ""};
    int32_t count = 0;
    MemoryManager::Free(CTagManager::GetAssetIDsByTags(probe, -1, 2, &count));
    CTagManager::Release();
    Form_BeginLoad(nullptr, 0);
    MemoryManager::Free(file);
    return 0;
}
