#pragma once
// A loaded game in the layer format (major version 2) with a current room and the layer pools ready.
// The derived fixture gives the game its code and its object types before SetUp loads it.

#include "Files/Room/Room_LayersInternal.h"
#include "Files/GameFile/GameFile_Version.h"
#include "support/InstanceGame.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

// The game reads and keeps rooms in the layer format (major version 2) while this lives.
struct LayerFormatScope {
    int32_t saved = g_GameMajorVersion;
    LayerFormatScope() { g_GameMajorVersion = 2; }
    ~LayerFormatScope() { g_GameMajorVersion = saved; }
};

// The layer's elements, first to last.
inline std::vector<const CLayerElementBase*> LayerElements(const CLayer* layer)
{
    std::vector<const CLayerElementBase*> list;
    for (const CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
        list.push_back(e);
    return list;
}

class LayerFormatRoom : public ::testing::Test {
protected:
    explicit LayerFormatRoom(std::string_view zasm = "") : game(zasm) {}

    void SetUp() override
    {
        m_major = g_GameMajorVersion;
        g_GameMajorVersion = 2;
        ASSERT_TRUE(game.Load());
        room = game.room;
        if (!CLayerManager::PoolsReady())
            CLayerManager::InitPools();
    }
    void TearDown() override { g_GameMajorVersion = m_major; }

    InstanceGame game;
    CRoom* room = nullptr;

private:
    int32_t m_major = 0;
};
