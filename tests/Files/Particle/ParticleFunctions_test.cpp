// The part_* and effect_* built-ins: their registration (with the layer variants only in a game
// with room layers) and a few calls through the calling convention.

#include "ParticleFixture.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Particle.h"
#include "support/BuiltinHarness.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {
// The names registered by one registration in a game of the major version.
std::vector<std::string> RegisteredNames(int32_t major)
{
    // The version global is changed just around the registration and put back before anything else
    // reads it. Without the restore, later tests in the process would run as a game of this
    // version.
    const int32_t saved = g_GameMajorVersion;
    g_GameMajorVersion = major;
    // Registration appends to a shared table, so the count taken beforehand marks where the new
    // records begin. That lets a second call return its own names and leave out those of the
    // first.
    const int32_t before = g_BuiltinFunctions.count;
    Particles_RegisterFunctions();
    g_GameMajorVersion = saved;
    std::vector<std::string> names;
    for (int32_t i = before; i < g_BuiltinFunctions.count; ++i)
        names.emplace_back(g_BuiltinFunctions.records[i].name);
    return names;
}
} // namespace

TEST_F(ParticleTest, TheBuiltInsAreRegisteredInTheirOrderWithLayerVariantsOnlyInLayerGames)
{
    const std::vector<std::string> older = RegisteredNames(1);
    const std::vector<std::string> layers = RegisteredNames(2);
    EXPECT_EQ(older.size(), 58u);
    // An ASSERT, because the indexed reads below would run past the end of a shorter list.
    ASSERT_EQ(layers.size(), 61u);
    EXPECT_EQ(layers.front(), "part_type_create");
    EXPECT_EQ(layers[15], "part_type_color_mix");
    EXPECT_EQ(layers[21], "part_type_colour_mix");
    EXPECT_EQ(layers[42], "part_system_create_layer");
    EXPECT_EQ(layers[45], "part_particles_create");
    EXPECT_EQ(layers[50], "part_emitter_create");
    EXPECT_EQ(layers.back(), "effect_clear");
    // These three names account for the whole difference between 58 and 61.
    for (const char* name : {"part_system_create_layer", "part_system_get_layer", "part_system_layer"})
        EXPECT_EQ(std::find(older.begin(), older.end(), name), older.end()) << name;
}

TEST_F(ParticleTest, BuiltInsPassTheirArgumentsAndAnswerNumbers)
{
    // The returned names are dropped. The call is made for its effect on the table.
    RegisteredNames(1);
    EXPECT_EQ(CallBuiltin("part_type_create").Number(), 0);
    EXPECT_EQ(CallBuiltin("part_system_create").Number(), 0);
    EXPECT_EQ(CallBuiltin("part_type_exists", {-1}).Number(), 0);
    EXPECT_EQ(CallBuiltin("part_system_exists", {100000}).Number(), 0);
    CallBuiltin("part_type_size", {0, 0.5, 0.75, 0.01, 0.2});
    EXPECT_EQ(ParticleType_Get(0)->sizeMax, 0.75f);
    // The last argument is a real standing for a flag: 0.7 must count as true, not be truncated to
    // 0.
    CallBuiltin("part_type_orientation", {0, 1, 2, 3, 4, 0.7});
    EXPECT_TRUE(ParticleType_Get(0)->angRelative);
    CallBuiltin("part_particles_create_colour", {0, 3.5, 4.5, 0, 255, 4});
    EXPECT_EQ(CallBuiltin("part_particles_count", {0}).Number(), 4);
    // Index 3 is the last of the four created, and its colour is the call's argument, not the
    // type's own.
    EXPECT_EQ(Particle(0, 3).colour, 255);
    EXPECT_EQ(CallBuiltin("part_emitter_create", {0}).Number(), 0);
    EXPECT_EQ(CallBuiltin("part_emitter_exists", {0, 0}).Number(), 1);
    CallBuiltin("part_system_destroy", {0});
    // Once the system is gone, its count reads as 0 and an emitter asked of it gets the id -1.
    EXPECT_EQ(CallBuiltin("part_particles_count", {0}).Number(), 0);
    EXPECT_EQ(CallBuiltin("part_emitter_create", {0}).Number(), -1);
    // A wrong kind of argument is the getter's run-time error.
    EXPECT_FALSE(CallBuiltin("part_type_life", {0, "long", 3}).errors.empty());
}
