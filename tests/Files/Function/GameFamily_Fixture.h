#pragma once
// A loaded game for the Game family's built-ins, with a current room:
//   0 "Block"  16 x 16 sprite; logs Create 11, Destroy 12, Clean Up 13
//   1 "Wall"   16 x 16 sprite, solid
//   2 "Child"  child of Block, 16 x 16 sprite
//   3 "Ghost"  no sprite
//   4 "Loner"  never has instances

#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Game.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_CollisionTree.h"
#include "Files/Object/Object_Commands.h"
#include "Files/Room/Room_CreateInstance.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Pending.h"
#include "Files/Run/Run_Main.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "support/BuiltinHarness.h"
#include "support/InstanceGame.h"
#include "support/TestSprites.h"

#include <gtest/gtest.h>

#include <memory>

class GameFamilyTest : public testing::Test {
protected:
    void SetUp() override
    {
        RegisterGameFunctionsOnce();
        game = std::make_unique<InstanceGame>(ZasmLogEntry("block_create", 11) + ZasmLogEntry("block_destroy", 12) +
                                              ZasmLogEntry("block_cleanup", 13));
        game->sprites = {SquareSpriteEntry()};
        game->objects = {NamedObject("Block", 0), NamedObject("Wall", 0), NamedObject("Child", 0),
                         NamedObject("Ghost", -1), NamedObject("Loner", 0)};
        game->objects[0]->events = {game->Event(EVENT_CREATE, 0, "block_create"),
                                    game->Event(EVENT_DESTROY, 0, "block_destroy"),
                                    game->Event(EVENT_CLEANUP, 0, "block_cleanup")};
        game->objects[1]->solid = true;
        game->objects[2]->parent = 0;
        ASSERT_TRUE(game->Load());
        Create_Object_Lists();
        Collision_RebuildTree(true);
        g_DestroyedCount = 0;
    }
    void TearDown() override
    {
        game.reset();
        Object_FreeLists();
        g_DestroyedCount = 0;
    }
    CInstance* Make(int32_t object, float x, float y) { return Command_CreateInstanceDepth(object, x, y, 0); }
    // An instance reference to the instance, as the built-ins return one.
    static int64_t Reference(const CInstance* instance)
    {
        return static_cast<int64_t>(0x7FF8000000000000ull | static_cast<uint64_t>(instance->m_id));
    }
    static bool IsReferenceTo(const BuiltinCall& call, const CInstance* instance)
    {
        return call.Kind() == KIND_REF && call.result.v64 == Reference(instance);
    }

    std::unique_ptr<InstanceGame> game;
};
