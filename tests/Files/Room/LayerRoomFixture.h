#pragma once
// A loaded game in the layer format (major version 2) with a current room and the layer pools ready.
// The derived fixture gives the game its code and its object types before SetUp loads it.

#include "Files/Room/Room_LayersInternal.h"
#include "Files/GameFile/GameFile_Version.h"
#include "support/InstanceGame.h"

#include <gtest/gtest.h>

#include <string_view>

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
