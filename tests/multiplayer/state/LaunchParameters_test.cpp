// The lookup of a launcher's "key=value" parameters on the kept command line.

#include "multiplayer/Rollback_LaunchParameters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::vector<const char*> g_parameters;

int32_t Count()
{
    return int32_t(g_parameters.size());
}

const char* Text(int32_t index)
{
    return g_parameters.at(size_t(index));
}

class RollbackLaunchParameter : public testing::Test {
protected:
    void SetUp() override { g_RollbackLaunchParameters = RollbackLaunchParameters{.count = Count, .text = Text}; }
    void TearDown() override
    {
        g_RollbackLaunchParameters = RollbackLaunchParameters{};
        g_parameters.clear();
    }
};
} // namespace

TEST_F(RollbackLaunchParameter, TheFirstParameterAfterTheProgramThatBeginsWithTheKeyAndHoldsAnEqualsGivesTheRest)
{
    struct Case {
        std::vector<const char*> parameters;
        const char* key;
        std::string value;
    };
    const Case cases[] = {
        {{"zorvane", "-game", "data.win", "game=racer", "track=3"}, "game", "racer"},
        {{"zorvane", "game=racer", "track=3"}, "track", "3"},
        {{"zorvane", "track", "track=a=b", "track=c"}, "track", "a=b"},
        {{"zorvane", "gamemode=fast", "game=racer"}, "game", "fast"},
        {{"zorvane", "game="}, "game", ""},
        {{"zorvane", "the game=racer"}, "game", ""},
        {{"game=program"}, "game", ""},
        {{"zorvane"}, "game", ""},
        {{}, "game", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " of " + std::to_string(c.parameters.size()) + " parameters");
        g_parameters = c.parameters;
        EXPECT_EQ(Rollback_GetLaunchParameter(c.key), c.value);
    }
}

TEST_F(RollbackLaunchParameter, WithoutAKeptCommandLineTheValueIsEmpty)
{
    g_RollbackLaunchParameters = RollbackLaunchParameters{};
    EXPECT_STREQ(Rollback_GetLaunchParameter("game"), "");
}
