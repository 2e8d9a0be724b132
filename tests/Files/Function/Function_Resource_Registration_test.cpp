// The resource family's init: every topic in its place and the names kept for newer games.
#include "support/BuiltinHarness.h"
#include "support/FamilyBuiltins.h"

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Resource.h"
#include "Files/GameFile/GameFile_Version.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {
// Registers the whole resource family under one major version at a time and compares the resulting
// list of names and argument counts with a reference list. Version 2 must give the full list;
// version 1 must give the same list in the same order without the names in this set. The set is
// used only for that subtraction, so a built-in newly limited to newer games has to be added here
// and to the count checked below.
const std::set<std::string> kNewerGamesOnly = {
    "sprite_get_speed",
    "sprite_get_speed_type",
    "sprite_set_speed",
    "room_set_viewport",
    "room_get_viewport",
    "room_get_camera",
    "room_set_camera",
    "sequence_create",
    "sequence_instance_override_object",
    "animcurve_create",
    "animcurve_destroy",
    "animcurve_exists",
    "animcurve_get",
    "animcurve_get_channel",
    "animcurve_get_channel_index",
    "animcurve_channel_evaluate",
    "animcurve_channel_new",
    "animcurve_point_new",
    "sequence_destroy",
    "sequence_exists",
    "sequence_get",
    "sequence_get_name",
    "sequence_get_length",
    "sequence_get_fps",
    "sequence_get_loopmode",
    "sequence_name",
    "sequence_length",
    "sequence_fps",
    "sequence_loopmode",
    "sequence_get_tracks",
    "sequence_get_objects",
    "sequence_track_get_name",
    "sequence_track_get_type",
    "sequence_track_get_numkeyframes",
    "sequence_track_get_tracks",
    "sequence_track_get_animcurves",
    "sequence_track_get_keyframe",
    "sequence_track_new",
    "sequence_keyframe_new",
    "sequence_keyframedata_new",
    "fx_create",
    "fx_get_name",
    "fx_get_parameter_names",
    "fx_get_parameter",
    "fx_get_parameters",
    "fx_get_single_layer",
    "fx_set_parameter",
    "fx_set_parameters",
    "fx_set_single_layer",
    "layer_set_fx",
    "layer_get_fx",
    "layer_clear_fx",
    "layer_enable_fx",
    "layer_fx_is_enabled",
    "texture_prefetch",
    "texture_flush",
    "texture_is_ready",
    "texturegroup_get_textures",
    "texturegroup_get_sprites",
    "texturegroup_get_fonts",
    "texturegroup_get_tilesets",
    "texture_debug_messages",
};

RegisteredBuiltins RegisteredForMajorVersion(int32_t major)
{
    // The version must be set before the init call, because registration decides by it which names
    // to add.
    g_GameMajorVersion = major;
    Function_Free();
    InitResourceFunctions();
    // Taken as a copy before the table is emptied again, so the caller's list does not depend on
    // the table.
    RegisteredBuiltins registered = RegisteredBuiltinList();
    Function_Free();
    g_GameMajorVersion = 0;
    return registered;
}
} // namespace

TEST(ResourceFamilyRegistration, NewerGamesGetEveryTopicInOrderFromSpritesToTextureGroups)
{
    EXPECT_EQ(RegisteredForMajorVersion(2), ResourceFamilyBuiltins());
}

TEST(ResourceFamilyRegistration, OlderGamesLackTheSpeedViewportSequenceEffectAndTextureNames)
{
    const RegisteredBuiltins& newer = ResourceFamilyBuiltins();
    RegisteredBuiltins older;
    // Filtering the full list keeps its order, so a topic registered in the wrong place for older
    // games fails the comparison too.
    for (const auto& entry : newer)
        if (kNewerGamesOnly.count(entry.first) == 0)
            older.push_back(entry);
    // Guards the set itself: a misspelt name would match nothing, so 61 entries would be dropped
    // instead of 62 and the test would stop here, before the longer comparison of lists.
    ASSERT_EQ(older.size(), newer.size() - 62);
    EXPECT_EQ(RegisteredForMajorVersion(1), older);
}
