// The camera_* and view_* built-ins: their counts and messages, ids that no camera has, the
// matrices they read and write, and the target and script values they hand back.

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_BuiltInVariables.h"
#include "Files/Function/Function_Camera.h"
#include "Files/Graphics/Graphics_Support_Camera.h"
#include "Files/Graphics/Graphics_Support_CameraManager.h"
#include "Files/Graphics_API/GraphicsFixture.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Main.h"
#include "support/BuiltinHarness.h"
#include "support/TestValues.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
class CameraFunctions : public RecordingGraphics {
protected:
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        int32_t id = -1;
        if (!Function_Find("camera_create", &id))
            InitCameraFunctions();
        g_CameraManager.Reset();
        g_DefaultCameraId = -1;
    }
    void TearDown() override
    {
        g_CameraManager.Reset();
        g_DefaultCameraId = -1;
        RecordingGraphics::TearDown();
    }
    // Calls a built-in that must not fail and gives its number.
    static double Number(const char* name, const std::vector<BuiltinArg>& args = {})
    {
        const BuiltinCall call = CallBuiltin(name, args);
        EXPECT_TRUE(call.called) << name;
        EXPECT_TRUE(call.errors.empty()) << name << ": " << (call.errors.empty() ? "" : call.errors[0]);
        return call.Number();
    }
    static double Element(const char* name, int32_t camera, int32_t index)
    {
        const BuiltinCall call = CallBuiltin(name, {camera});
        EXPECT_EQ(call.Kind(), KIND_ARRAY) << name;
        if (call.Kind() != KIND_ARRAY || call.result.pArray->GetLength() != 16)
            return std::nan("");
        return call.result.pArray->GetItem(index)->val;
    }
    static RValue Entries(int32_t count, double value)
    {
        std::vector<RValue> items;
        for (int32_t i = 0; i < count; ++i)
            items.push_back(::Number(i == 0 ? value : 0));
        return ArrayOf(items);
    }
};

TEST_F(CameraFunctions, WrongCountsAndBadArgumentsRaiseTheirMessages)
{
    const int32_t camera = static_cast<int32_t>(Number("camera_create_view", {0, 0, 100, 50}));
    RValue short15 = Entries(15, 3);
    RValue text = Text("not a script");
    struct Case {
        const char* name;
        std::vector<BuiltinArg> args;
        const char* message;
    };
    const Case cases[] = {
        {"camera_apply", {}, "camera_apply() - wrong number of arguments"},
        {"camera_destroy", {camera, 1}, "camera_destroy() - wrong number of arguments"},
        {"camera_get_view_x", {}, "camera_get_view_x() - wrong number of arguments"},
        {"camera_set_view_pos", {camera, 1}, "camera_set_view_pos() - wrong number of arguments"},
        {"camera_get_proj_mat", {camera, 2}, "camera_get_proj_mat() - wrong number of arguments"},
        {"camera_create", {1}, "camera_create() - doesn't take any arguments"},
        {"camera_create_view", {1, 2, 3}, "camera_create_view() - must have at least 4 arguments"},
        {"camera_set_view_mat", {camera, 5}, "camera_set_view_mat() - array invalid (has it been created properly?)"},
        {"camera_set_proj_mat", {camera, short15}, "camera_set_proj_mat() - must be 16 entries in array"},
        {"camera_set_view_mat", {camera, short15}, "camera_set_view_mat() - must be 16 entries in array"},
        {"camera_set_update_script", {camera, text}, "camera_set_update_script :: invalid script reference"},
        {"camera_set_begin_script",
         {camera, BuiltinArg::Raw(KIND_UNDEFINED)},
         "camera_set_begin_script :: invalid script reference"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BuiltinCall call = CallBuiltin(c.name, c.args);
        ASSERT_EQ(call.errors.size(), 1u);
        EXPECT_EQ(call.errors[0], c.message);
    }
    // The refused matrix left the camera as it was.
    EXPECT_FLOAT_EQ(Element("camera_get_proj_mat", camera, 5), -2.0f / 50);
    EXPECT_FLOAT_EQ(Element("camera_get_view_mat", camera, 12), -50);
    EXPECT_EQ(g_CameraManager.GetCamera(camera)->m_updateScript.val, -1);
    RValue_Free(&short15);
    RValue_Free(&text);
}

TEST_F(CameraFunctions, DefaultsOfTheTwoWaysToMakeACamera)
{
    const double made = Number("camera_create");
    EXPECT_EQ(Number("camera_get_view_speed_x", {made}), 0);
    EXPECT_EQ(Number("camera_get_view_width", {made}), 0);
    const double view = Number("camera_create_view", {10, 20, 320, 240});
    EXPECT_EQ(view, made + 1);
    struct Case {
        const char* getter;
        double value;
    };
    const Case cases[] = {
        {"camera_get_view_x", 10},       {"camera_get_view_y", 20},       {"camera_get_view_width", 320},
        {"camera_get_view_height", 240}, {"camera_get_view_angle", 0},    {"camera_get_view_speed_x", -1},
        {"camera_get_view_speed_y", -1}, {"camera_get_view_border_x", 0}, {"camera_get_view_border_y", 0},
        {"camera_get_view_target", -1},  {"camera_get_begin_script", -1}, {"camera_get_update_script", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.getter);
        EXPECT_EQ(Number(c.getter, {view}), c.value);
    }
    const double full = Number("camera_create_view", {0, 0, 100, 80, 45, 3, 4, 5, 6, 7});
    EXPECT_EQ(Number("camera_get_view_angle", {full}), 45);
    EXPECT_EQ(Number("camera_get_view_speed_y", {full}), 5);
    EXPECT_EQ(Number("camera_get_view_border_y", {full}), 7);
    EXPECT_FLOAT_EQ(Element("camera_get_proj_mat", static_cast<int32_t>(full), 5), -2.0f / 80);
}

TEST_F(CameraFunctions, IdsThatNoCameraHasAnswerMinusOneAndChangeNothing)
{
    for (const char* getter : {"camera_get_view_x", "camera_get_view_angle", "camera_get_view_mat",
                               "camera_get_proj_mat", "camera_get_end_script", "camera_get_view_target"}) {
        SCOPED_TRACE(getter);
        EXPECT_EQ(Number(getter, {42}), -1);
    }
    Number("camera_set_view_pos", {42, 1, 2});
    Number("camera_destroy", {42});
    Number("camera_apply", {42});
    EXPECT_EQ(Number("camera_get_active"), -1);
    EXPECT_EQ(Number("camera_get_default"), -1);
    const BuiltinCall unset = CallBuiltin("camera_set_default", {42});
    EXPECT_EQ(unset.Kind(), KIND_UNDEFINED);
    EXPECT_EQ(g_DefaultCameraId, -1);
}

TEST_F(CameraFunctions, SettersOfTheRectangleRebuildTheMatricesAtTheNextRead)
{
    const double camera = Number("camera_create_view", {0, 0, 100, 50});
    Number("camera_set_view_pos", {camera, 200, 100});
    EXPECT_TRUE(g_CameraManager.GetCamera(static_cast<int32_t>(camera))->m_dirty);
    EXPECT_FLOAT_EQ(Element("camera_get_view_mat", static_cast<int32_t>(camera), 12), -250);
    Number("camera_set_view_size", {camera, 400, 300});
    EXPECT_FLOAT_EQ(Element("camera_get_proj_mat", static_cast<int32_t>(camera), 0), 2.0f / 400);
    // Speeds, borders and targets do not dirty the camera.
    Number("camera_set_view_speed", {camera, 3, 4});
    Number("camera_set_view_border", {camera, 5, 6});
    Number("camera_set_view_target", {camera, 100007});
    EXPECT_FALSE(g_CameraManager.GetCamera(static_cast<int32_t>(camera))->m_dirty);
    EXPECT_EQ(Number("camera_get_view_speed_y", {camera}), 4);
    EXPECT_EQ(Number("camera_get_view_border_x", {camera}), 5);
    // A view matrix given whole replaces the built one.
    RValue scale = Entries(16, 9);
    Number("camera_set_view_mat", {camera, scale});
    EXPECT_EQ(Element("camera_get_view_mat", static_cast<int32_t>(camera), 0), 9);
    RValue_Free(&scale);
}

TEST_F(CameraFunctions, TargetsComeBackAsReferencesAndScriptsAsTheyWereGiven)
{
    const double camera = Number("camera_create");
    Number("camera_set_view_target", {camera, 3});
    const BuiltinCall target = CallBuiltin("camera_get_view_target", {camera});
    EXPECT_EQ(target.Kind(), KIND_REF);
    EXPECT_EQ(static_cast<uint64_t>(target.result.v64), 0x7FF8000000000003ull);
    Number("camera_set_update_script", {camera, 100004});
    EXPECT_EQ(Number("camera_get_update_script", {camera}), 100004);
}

TEST_F(CameraFunctions, ApplyingAndDestroyingTheActiveCamera)
{
    const double camera = Number("camera_create_view", {0, 0, 64, 32});
    Number("camera_apply", {camera});
    Matrix projection;
    GR_D3D_GetMatrix(MATRIX_PROJECTION, projection);
    EXPECT_FLOAT_EQ(projection.m[5], -2.0f / 32);
    g_CameraManager.SetActiveCamera(static_cast<int32_t>(camera));
    EXPECT_EQ(Number("camera_get_active"), camera);
    Number("camera_set_default", {camera});
    EXPECT_EQ(Number("camera_get_default"), camera);
    Number("camera_destroy", {camera});
    EXPECT_EQ(Number("camera_get_active"), -1);
    EXPECT_EQ(Number("camera_get_default"), -1);
}

TEST_F(CameraFunctions, ViewFunctionsReadAndWriteTheRoomsViews)
{
    const bool variables = Variable_BuiltIn_Find("view_camera") >= 0;
    if (!variables)
        Variable_BuiltIn_Init();
    CRoom room;
    CRoom* saved = Run_CurrentRoom;
    Run_CurrentRoom = &room;
    Number("view_set_camera", {2, 17});
    Number("view_set_visible", {2, 1});
    Number("view_set_wport", {2, 320});
    EXPECT_EQ(room.m_views[2].cameraId, 17);
    EXPECT_TRUE(room.m_views[2].visible);
    EXPECT_EQ(Number("view_get_camera", {2}), 17);
    EXPECT_EQ(Number("view_get_wport", {2}), 320);
    EXPECT_EQ(Number("view_get_surface_id", {2}), -1);
    Run_CurrentRoom = saved;
    if (!variables)
        Variable_BuiltIn_Shutdown();
}
} // namespace
