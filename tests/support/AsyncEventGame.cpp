#include "support/AsyncEventGame.h"

#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Room/Room_Class.h"

#include <gtest/gtest.h>

namespace {
constexpr int32_t kFirstAsync = 60;
constexpr int32_t kLastAsync = 75;
} // namespace

AsyncEventGame::AsyncEventGame() : game(".code async\n" + ZasmCall("test_log_async") + "    exit.i\n")
{
    AsyncLog().clear();
    ObjectEntry listener;
    listener.name = "Listener";
    for (int32_t subtype = kFirstAsync; subtype <= kLastAsync; ++subtype)
        listener.events.push_back(game.Event(EVENT_OTHER, subtype, "async"));
    game.objects = {listener};
    EXPECT_TRUE(game.Load());
    Create_Object_Lists();
    game.room->CreateInstance(0.0f, 0.0f, 0);
}

AsyncEventGame::~AsyncEventGame()
{
    AsyncLog().clear();
}
